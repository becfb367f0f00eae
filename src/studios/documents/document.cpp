/*
 * Supplies the fixed texts and limits for each kind of document and effort, converts documents to
 * JSON and back, and keeps them on disk, one file per document in a folder per repository. Saving
 * encodes the document and writes it to a path derived from the repository and the id; removal
 * derives the same path again, while the library reads the whole folder back through the decoder.
 * No index is kept, so the path rule and the JSON keys alone tie stored files to later reads:
 * changing either leaves existing documents unfound or rejected.
 */
#include "studios/documents/document.h"

#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/text_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <nlohmann/json.hpp>

#include <algorithm>

namespace vesk {

namespace DocKinds {

// fromRaw() searches this list, so a kind left out of it cannot be found again from its raw value.
const std::vector<DocKind>& all()
{
    static const std::vector<DocKind> kinds{DocKind::overview, DocKind::onboarding, DocKind::architecture,
                                            DocKind::readme, DocKind::api, DocKind::dataModel, DocKind::security,
                                            DocKind::testing, DocKind::releaseNotes, DocKind::custom};
    return kinds;
}

namespace {
struct Row {
    const char* raw;
    const char* title;
    const char* brief;
    const char* blurb;
};
// The kind's numeric value is the index, so the rows must stand in the order in which the
// enumerators are declared, and a new kind needs its row at the matching position.
const Row& row(DocKind kind)
{
    static const Row rows[] = {
        {"overview", "Project overview", "a project overview: purpose, main features, tech stack, how the pieces fit together",
         "Purpose, main features, tech stack and how the pieces fit together."},
        {"onboarding", "Onboarding guide", "an onboarding guide for a new developer: setup, build, run, test, where things live, first tasks",
         "For a new developer: setup, build, run, tests, where things live."},
        {"architecture", "Architecture", "an architecture document: components, data flow, key decisions and trade-offs",
         "Components, data flow, key decisions and trade-offs."},
        {"readme", "README", "a README: what it is, install, usage, configuration, development",
         "What it is, install, usage, configuration, development."},
        {"api", "API reference", "an API reference of the public interfaces/endpoints/commands with parameters and examples",
         "Public interfaces, commands or endpoints with parameters and examples."},
        {"dataModel", "Data model", "a data model document: entities, fields, relationships, persistence",
         "Entities, fields, relationships, persistence."},
        {"security", "Security overview", "a security overview: trust boundaries, secrets, input handling, risks and mitigations",
         "Trust boundaries, secrets, input handling, risks and mitigations."},
        {"testing", "Testing guide", "a testing guide: how tests are organised, how to run them, what is covered, gaps",
         "How tests are organised, how to run them, what is covered and the gaps."},
        {"releaseNotes", "Release notes", "release notes summarising recent changes (use git history files you can read, e.g. CHANGELOG)",
         "A summary of recent changes for a release."},
        {"custom", "Ask for anything", "", "Describe the document you need \u2014 Claude reads the repo and writes it."},
    };
    return rows[static_cast<int>(kind)];
}
} // namespace

QString rawValue(DocKind kind) { return QString::fromLatin1(row(kind).raw); }
QString title(DocKind kind) { return QString::fromLatin1(row(kind).title); }
QString brief(DocKind kind) { return QString::fromLatin1(row(kind).brief); }
// The last row's blurb holds U+2014, three bytes in UTF-8, which Latin-1 would turn into three
// wrong characters. The other columns are plain ASCII.
QString blurb(DocKind kind) { return QString::fromUtf8(row(kind).blurb); }

// The match is exact, letter case included; an unknown value gives nothing, not a default kind.
std::optional<DocKind> fromRaw(const QString& raw)
{
    for (DocKind k : all())
        if (rawValue(k) == raw)
            return k;
    return std::nullopt;
}

} // namespace DocKinds

namespace Efforts {
QString rawValue(Effort e)
{
    switch (e) {
    case Effort::quick: return QStringLiteral("quick");
    case Effort::balanced: return QStringLiteral("balanced");
    case Effort::thorough: return QStringLiteral("thorough");
    }
    return {};
}
QString words(Effort e)
{
    switch (e) {
    case Effort::quick: return QStringLiteral("400-700");
    case Effort::balanced: return QStringLiteral("700-1100");
    case Effort::thorough: return QStringLiteral("900-1500");
    }
    return {};
}
// The limits are 6, 12 and 25 minutes. A value outside the enumeration falls through to the
// balanced limit.
int timeoutSeconds(Effort e)
{
    switch (e) {
    case Effort::quick: return 360;
    case Effort::balanced: return 720;
    case Effort::thorough: return 1500;
    }
    return 720;
}
} // namespace Efforts

namespace DocumentJson {

namespace {
const QDateTime& reference()
{
    static const QDateTime ref(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return ref;
}
std::string utf8(const QString& s) { return s.toStdString(); }
} // namespace

// Whole milliseconds become fractional seconds: 2001-01-02 00:00 UTC gives 86400.0, and a date
// before 2001 gives a negative number.
double referenceSeconds(const QDateTime& date) { return reference().msecsTo(date) / 1000.0; }

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounding restores the exact millisecond: 1.005 * 1000.0 can land just below 1005, and
    // cutting it off would lose one.
    return reference().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
}

QByteArray encode(const VeskDocument& doc)
{
    // The ordered variant writes the keys in the order they are assigned below, not
    // alphabetically.
    nlohmann::ordered_json j;
    j["id"] = utf8(doc.id.toString(QUuid::WithoutBraces).toUpper());
    j["kind"] = utf8(doc.kind);
    j["title"] = utf8(doc.title);
    j["date"] = referenceSeconds(doc.date);
    j["effort"] = utf8(doc.effort);
    j["markdown"] = utf8(doc.markdown);
    j["complete"] = doc.complete;
    return QByteArray::fromStdString(j.dump());
}

std::optional<VeskDocument> decode(const QByteArray& bytes)
{
    // The last argument turns exceptions off, so malformed input comes back as a discarded value.
    const auto j = nlohmann::json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        return std::nullopt;
    // Presence and type are checked before any read: get() throws on a wrong type, and [] on a
    // constant object requires the key to exist.
    for (const char* key : {"id", "kind", "title", "effort", "markdown"})
        if (!j.contains(key) || !j[key].is_string())
            return std::nullopt;
    if (!j.contains("date") || !j["date"].is_number() || !j.contains("complete") || !j["complete"].is_boolean())
        return std::nullopt;
    VeskDocument doc;
    doc.id = QUuid::fromString(QString::fromStdString(j["id"].get<std::string>()));
    // Text that is no UUID parses to the null id, so this one test refuses both. The id also names
    // the document's file.
    if (doc.id.isNull())
        return std::nullopt;
    // Kind and effort stay plain strings, not checked against the known values, so a document with
    // an unfamiliar kind still loads.
    doc.kind = QString::fromStdString(j["kind"].get<std::string>());
    doc.title = QString::fromStdString(j["title"].get<std::string>());
    doc.date = fromReferenceSeconds(j["date"].get<double>());
    doc.effort = QString::fromStdString(j["effort"].get<std::string>());
    doc.markdown = QString::fromStdString(j["markdown"].get<std::string>());
    doc.complete = j["complete"].get<bool>();
    return doc;
}

} // namespace DocumentJson

namespace DocumentLibrary {

QString repoKey(const QString& repo)
{
    if (repo.isEmpty())
        return QStringLiteral("all");
    // Cleaning first gives "/a/b/" and "/a/x/../b" the same key. Links are not resolved, so a
    // repository reached through a link gets a key of its own.
    const QString clean = QDir::cleanPath(QDir(repo).absolutePath());
    const QByteArray digest = QCryptographicHash::hash(clean.toUtf8(), QCryptographicHash::Sha256);
    // 12 bytes of the digest make 24 hex digits.
    return QString::fromLatin1(digest.left(12).toHex());
}

QString root() { return QDir(Paths::dataRoot()).filePath(QStringLiteral("Documents")); }

QString folder(const QString& repo)
{
    // Without the cleaning, a trailing slash would leave the name empty. The name is there for the
    // reader, while the key keeps "/a/app" and "/b/app" apart. An empty repo gives "-all".
    const QString name = QFileInfo(QDir::cleanPath(repo)).fileName();
    return QDir(root()).filePath(name + QLatin1Char('-') + repoKey(repo));
}

namespace {
// The name depends on the id alone, so saving a document again under the same id targets the same
// file, whatever its title has become.
QString fileOf(const VeskDocument& doc, const QString& repo)
{
    return QDir(folder(repo)).filePath(doc.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
}
} // namespace

// `error` may be null and is written only when the result is false.
bool save(const VeskDocument& doc, const QString& repo, QString* error)
{
    const QString dir = folder(repo);
    if (!QDir().mkpath(dir)) {
        if (error)
            *error = QStringLiteral("The folder %1 could not be made.").arg(dir);
        return false;
    }
    std::string why;
    if (!writeFileAtomic(fileOf(doc, repo).toStdString(), DocumentJson::encode(doc).toStdString(), &why)) {
        if (error)
            *error = QString::fromStdString(why);
        return false;
    }
    return true;
}

std::vector<VeskDocument> library(const QString& repo)
{
    std::vector<VeskDocument> docs;
    const QDir dir(folder(repo));
    // A folder that does not exist yet lists no entries, so the library is simply empty.
    for (const QFileInfo& info : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        // Regular files of a document's size only: nothing else in the folder is waited for.
        const auto bytes = readUserFile(info.filePath(), 64'000'000);
        if (!bytes)
            continue;
        // The content decides, not the file name: whatever does not decode is passed over without
        // a report, and one bad file does not hide the rest.
        if (auto doc = DocumentJson::decode(*bytes))
            docs.push_back(std::move(*doc));
    }
    // Newest first; documents with equal dates keep the order of the listing, which is itself
    // unsorted.
    std::stable_sort(docs.begin(), docs.end(), [](const VeskDocument& a, const VeskDocument& b) { return a.date > b.date; });
    return docs;
}

// Only the document's id and the repository matter here; a document that was never saved, or is
// already gone, is no error.
void remove(const VeskDocument& doc, const QString& repo)
{
    const QString path = fileOf(doc, repo);
    if (!QFileInfo::exists(path))
        return;
    QFile::moveToTrash(path);  // a failure leaves the file where it was
}

} // namespace DocumentLibrary

} // namespace vesk
