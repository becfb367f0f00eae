#pragma once
// Project memory: short facts about a repository that agents working in it should know, kept
// per repository in one JSON file each ("Memory/<key>.json" in the data root), with the facts
// for every repository under the key "all".
//
// MemoryStore holds the stored facts (read from disk at most once per key and run, written
// through on every change) and the state of scans and checks that the project-memory panel
// starts: which repositories are scanning, the proposals of the last scan, the message of the
// last failed scan or check, the facts being checked, and why the last write of a key failed.
// The panel and the memory card only show this state and call the actions below, so a scan
// or a check started from the panel completes after the panel closes. Main thread only.
#include "automation/memory_fact.h"
#include "automation/memory_scan.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vesk {

// --- The store ---------------------------------------------------------------------------

class MemoryStore : public QObject {
    Q_OBJECT
public:
    enum class Field { version, scanning, proposals, scanError, refreshing, saveError };
    Q_ENUM(Field)

    // The application's store, over the "Memory" folder beside the boards folder.
    static MemoryStore& shared();
    // A store over another folder (tests and benchmarks).
    explicit MemoryStore(QString dir, QObject* parent = nullptr);

    // The key of a repository: "all" without one; else 24 lower-case hexadecimal digits, the
    // first 12 bytes of the SHA-256 of the folder's path ("." and ".." removed, no trailing
    // "/", symbolic links not resolved).
    static QString key(const std::optional<QUrl>& repo);

    // The briefing sent to consoles: a header naming the repository, then one line per fact
    // in the given order while the whole stays at least 60 characters under `limit`; facts
    // that do not fit are counted in a closing line. Lengths in user-perceived characters.
    static QString briefing(const std::vector<Fact>& facts, const QString& repoName, int limit);

    const QString& dir() const { return m_dir; }
    QString file(const QString& key) const;

    // The stored facts of `key`, in stored order. Read from the key's file once; a missing,
    // unreadable or undecodable file gives an empty list for the rest of the run. The
    // reference holds until the next `facts` of another key or the next `set`: copy the list
    // before doing anything that may change the store (or notify its observers).
    const std::vector<Fact>& facts(const QString& key);

    // Replaces the facts of `key` and writes its file. The new list is what `facts` answers
    // from now on, saved or not; `version` rises by one either way. A file that could not be
    // read earlier is first moved aside ("<file>.bad-<time>") and never overwritten. False
    // when the list could not be written: `saveError(key)` then says why until a later write
    // of the key succeeds.
    bool set(std::vector<Fact> facts, const QString& key);

    // --- Observed state ---------------------------------------------------------------------
    // Raised by one on every `set`.
    int version() const { return m_version; }
    // Repository keys whose scan runs.
    const QSet<QString>& scanning() const { return m_scanning; }
    // Per repository key, the facts the last scan proposed and that were neither added nor
    // discarded. Never written to disk.
    const QHash<QString, std::vector<Fact>>& proposals() const { return m_proposals; }
    std::vector<Fact> proposalsOf(const QString& key) const { return m_proposals.value(key); }
    // Per repository key, the message of the last failed scan or check.
    const QHash<QString, QString>& scanError() const { return m_scanError; }
    // Ids of the facts whose check runs.
    const QSet<QUuid>& refreshing() const { return m_refreshing; }
    // Per key, why its last write failed (none once a write succeeds).
    std::optional<QString> saveError(const QString& key) const;

    // --- The panel's actions ------------------------------------------------------------------
    // Appends an empty fact of `kind` to the list of `key`; its id.
    QUuid addFact(const QString& key, Fact::Kind kind);
    // Gives the fact with `id` in the list of `key` the new text (kind and place kept).
    void setText(const QString& key, const QUuid& id, const QString& text);
    // Drops every fact with `id` from the list of `key`.
    void removeFact(const QString& key, const QUuid& id);

    // Starts a read-only scan of the repository (nothing without one, or while its key scans).
    // At its end the key's proposals become the facts it found (an empty list when it failed)
    // and a failure leaves "Scan failed: " and the reason as the key's message.
    void scan(const std::optional<QUrl>& repo, MemoryScan::Effort effort);

    // Starts the check of `fact` in the repository (nothing without one or while that fact is
    // checked). Its verdict acts on the list of `viewKey`: a corrected text replaces the
    // fact's text, a rejection removes the fact, a failure changes nothing. Messages go to the
    // key of `messageRepo()` when the check ends (the caller's open board's; unset: the
    // repository the check ran in). A fact whose text was changed while it was being checked
    // keeps the new text: the verdict is about the old one and is dropped.
    using RepoOf = std::function<std::optional<QUrl>()>;
    void check(const Fact& fact, const std::optional<QUrl>& repo, const QString& viewKey, RepoOf messageRepo = {});

    // Appends the proposals of `repoKey` whose ids are in `accepted` (in proposal order, as
    // they are: nothing merged) to that key's stored list, then drops its proposals.
    void addProposals(const QString& repoKey, const QSet<QUuid>& accepted);
    // Drops the proposals of `repoKey`.
    void discardProposals(const QString& repoKey);

    // Runs of the agent CLI (tests replace them).
    struct Runner {
        std::function<void(const QString& repo, MemoryScan::Effort, std::function<void(MemoryScan::ScanResult)>)> scan;
        std::function<void(const Fact&, const QString& repo, std::function<void(MemoryScan::CheckResult)>)> check;
    };
    Runner& runner() { return m_runner; }

Q_SIGNALS:
    void changed(vesk::MemoryStore::Field field);

private:
    void setScanError(const QString& key, const std::optional<QString>& message);
    void setRefreshing(const QUuid& id, bool on);
    bool write(const QString& key, const std::vector<Fact>& facts, QString* why);

    QString m_dir;
    QHash<QString, std::vector<Fact>> m_cache;
    QSet<QString> m_unreadable;
    int m_version = 0;
    QSet<QString> m_scanning;
    QHash<QString, std::vector<Fact>> m_proposals;
    QHash<QString, QString> m_scanError;
    QSet<QUuid> m_refreshing;
    QHash<QString, QString> m_saveError;
    Runner m_runner;
};

} // namespace vesk
