#pragma once
// Documents that the claude CLI writes about a repository: the stored record, the ten kinds,
// the run efforts, and the per-repository library on disk (one compact JSON file per
// document in <data root>/Documents/<repository folder name>-<repository key>/).
//
// Main thread only; every call is synchronous.
#include "common/clock.h"

#include <QDateTime>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

enum class DocKind { overview, onboarding, architecture, readme, api, dataModel, security, testing, releaseNotes, custom };

namespace DocKinds {
const std::vector<DocKind>& all();
QString rawValue(DocKind kind);
std::optional<DocKind> fromRaw(const QString& raw);
QString title(DocKind kind);
// What the prompt puts after "Write "; empty for custom (the user's request takes its place).
QString brief(DocKind kind);
// The one-line description the studio's empty state shows.
QString blurb(DocKind kind);
} // namespace DocKinds

// The effort of a read-only run, in order.
enum class Effort { quick, balanced, thorough };

namespace Efforts {
QString rawValue(Effort effort);
QString words(Effort effort);        // "400-700", "700-1100", "900-1500"
int timeoutSeconds(Effort effort);   // 360, 720, 1500
} // namespace Efforts

struct VeskDocument {
    QUuid id = QUuid::createUuid();
    QString kind;
    QString title;
    QDateTime date = Clock::system().now();
    QString effort;
    QString markdown;
    bool complete = false;

    friend bool operator==(const VeskDocument&, const VeskDocument&) = default;
};

namespace DocumentJson {
// Compact JSON, keys in field order, the id in upper case, the date as seconds since
// 2001-01-01 00:00:00 UTC.
QByteArray encode(const VeskDocument& doc);
// Nothing unless all seven keys are present with their types.
std::optional<VeskDocument> decode(const QByteArray& bytes);
// Seconds since 2001-01-01 00:00:00 UTC and back.
double referenceSeconds(const QDateTime& date);
QDateTime fromReferenceSeconds(double seconds);
} // namespace DocumentJson

namespace DocumentLibrary {
// The per-repository key: "all" for no repository, else the first 12 bytes of the SHA-256 of
// the clean absolute path, as 24 lower-case hexadecimal digits.
QString repoKey(const QString& repo);
// <data root>/Documents
QString root();
// root()/<repository folder name>-<key>
QString folder(const QString& repo);
// Writes the document atomically (replacing one of the same id). False when the folder could
// not be made or the file not written; `error` then says why.
bool save(const VeskDocument& doc, const QString& repo, QString* error = nullptr);
// Every stored document of the repository, newest first (equal dates in listing order);
// files that are not documents are skipped and left alone.
std::vector<VeskDocument> library(const QString& repo);
// Moves the document's file to the trash; nothing when it is gone already or cannot be moved.
void remove(const VeskDocument& doc, const QString& repo);
} // namespace DocumentLibrary

} // namespace vesk
