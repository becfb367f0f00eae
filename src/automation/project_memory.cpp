/*
 * Keeps the project memory: one list of facts per key, where a key stands for a repository's path
 * or for the facts shared by all repositories. A list is read from its JSON file on first use and
 * then served from a cache; an edit copies the cached list, changes the copy and hands it to set,
 * which writes the file, replaces the cache entry and signals the change. Scans and checks go
 * through the m_runner functions and answer by callback. Scan results stay proposals until they
 * are accepted, while a check's answer is applied to the stored fact directly.
 */
#include "automation/project_memory.h"

#include "common/paths.h"
#include "board/board_ops.h"
#include "board/board_store.h"
#include "common/clock.h"
#include "common/std/atomic_file.h"
#include "common/std/log.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vesk {

namespace {

// Counts characters as a reader sees them, so a letter and its combining accent count once. The
// finder starts at 0 and each successful step passes one cluster; at the end it returns -1, so an
// empty string gives 0.
int graphemes(const QString& s)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString repoPathOf(const std::optional<QUrl>& repo) { return repo ? BoardOps::repoPath(*repo) : QString(); }

} // namespace

MemoryStore& MemoryStore::shared()
{
    // Created on first use and not deleted. Its folder lies beside the boards folder: /data/Boards
    // gives /data/Memory.
    static MemoryStore* store = [] {
        QDir boards(BoardStore::dir());
        return new MemoryStore(QDir::cleanPath(boards.absoluteFilePath(QStringLiteral("../Memory"))));
    }();
    return *store;
}

MemoryStore::MemoryStore(QString dir, QObject* parent) : QObject(parent), m_dir(std::move(dir))
{
    // Passing this as the context drops a result that arrives after the store is gone; the
    // callbacks made in scan and check capture this and depend on it.
    m_runner.scan = [this](const QString& repo, MemoryScan::Effort effort, std::function<void(MemoryScan::ScanResult)> done) {
        MemoryScan::run(repo, effort, this, std::move(done));
    };
    m_runner.check = [this](const Fact& fact, const QString& repo, std::function<void(MemoryScan::CheckResult)> done) {
        MemoryScan::refresh(fact, repo, this, std::move(done));
    };
}

QString MemoryStore::key(const std::optional<QUrl>& repo)
{
    if (!repo)
        return QStringLiteral("all");
    // The path as the URL names it: "." and ".." resolved by text, links left alone, no
    // trailing "/" (the repository path every other part of the board uses).
    const QString path = QDir::cleanPath(repo->toLocalFile());
    // A URL that names no local file has an empty path and so shares the key "all".
    if (path.isEmpty())
        return QStringLiteral("all");
    // The first 12 of the 32 hash bytes, in hex, give a 24-character file name without separators.
    // Changing the way the path is cleaned or hashed would change the keys, and existing files
    // would no longer be found.
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(12).toHex());
}

QString MemoryStore::briefing(const std::vector<Fact>& facts, const QString& repoName, int limit)
{
    const QString header = QStringLiteral("Background context about the ") + repoName +
                           QStringLiteral(" project \u2014 not a task. Keep it in mind and reply only \"OK\".\n");
    const int headerLength = graphemes(header);
    QString body;
    int bodyLength = 0;
    int omitted = 0;
    for (const Fact& f : facts) {
        const QString line = QStringLiteral("- [") + FactKinds::rawValue(f.kind) + QStringLiteral("] ") + f.text +
                             QLatin1Char('\n');
        const int lineLength = graphemes(line);
        // 60 characters are held back for the tail. With a limit of 3400, a header of 100 and 3200
        // already used, a line of 40 still fits and one of 41 is left out. Later, shorter facts
        // can still be taken after one was omitted.
        if (headerLength + bodyLength + lineLength + 60 <= limit) {
            body += line;
            bodyLength += lineLength;
        } else {
            ++omitted;
        }
    }
    const QString tail = omitted > 0 ? QStringLiteral("(%1 more facts omitted for length)").arg(omitted) : QString();
    return header + body + tail;
}

QString MemoryStore::file(const QString& key) const { return QDir(m_dir).filePath(key + QStringLiteral(".json")); }

const std::vector<Fact>& MemoryStore::facts(const QString& key)
{
    if (auto it = m_cache.find(key); it != m_cache.end())
        return *it;
    std::vector<Fact> facts;
    const QString path = file(key);
    // exists() follows links and is false for a dangling one; the second test sends such a link to
    // the read, so it is marked unreadable instead of passing for a memory not yet written.
    if (QFileInfo::exists(path) || QFileInfo(path).isSymLink()) {
        const auto bytes = readFile(path.toStdString());
        auto decoded = bytes ? FactJson::decode(*bytes) : std::nullopt;
        if (decoded) {
            facts = std::move(*decoded);
        } else {
            // Kept as it is until the next write moves it aside.
            m_unreadable.insert(key);
            log("the memory file " + path.toStdString() + " could not be read; it starts empty");
        }
    }
    // An empty list is cached too, so the file is not tried again. The reference points into the
    // cache, where set replaces the entry, which is why the editing methods work on a copy.
    return *m_cache.insert(key, std::move(facts));
}

std::optional<QString> MemoryStore::saveError(const QString& key) const
{
    if (auto it = m_saveError.find(key); it != m_saveError.end())
        return *it;
    return std::nullopt;
}

bool MemoryStore::write(const QString& key, const std::vector<Fact>& facts, QString* why)
{
    if (!Paths::makeDataDir(m_dir)) {
        *why = QStringLiteral("the folder %1 could not be made").arg(m_dir);
        return false;
    }
    const QString path = file(key);
    // Has to come before the write, which would replace the unreadable content. If the move fails,
    // the write is given up and the key stays marked, so the next save tries again; no new name
    // and no error is not taken as a failure. The mark is set by facts(), which the editing
    // methods call before set.
    if (m_unreadable.contains(key)) {
        std::string error;
        const auto aside = moveAside(path.toStdString(), Clock::system().now().toSecsSinceEpoch(), &error);
        if (!aside && !error.empty()) {
            *why = QStringLiteral("the unreadable file %1 could not be moved aside (%2)")
                       .arg(path, QString::fromStdString(error));
            return false;
        }
        if (aside)
            log("the unreadable memory file was kept as " + *aside);
        m_unreadable.remove(key);
    }
    std::string error;
    if (!writeFileAtomic(path.toStdString(), FactJson::encode(facts), &error, privateFile())) {
        *why = QString::fromStdString(error);
        return false;
    }
    return true;
}

bool MemoryStore::set(std::vector<Fact> facts, const QString& key)
{
    QString why;
    // Written before the next line moves the list away.
    const bool saved = write(key, facts, &why);
    // The cache takes the new list even when the write failed, so the edit stays visible and the
    // next successful save of this key includes it.
    m_cache.insert(key, std::move(facts));
    ++m_version;
    // Read before the entry changes, so that saveError is signalled when an error appears, is
    // replaced or clears, but not for an ordinary save.
    const bool hadError = m_saveError.contains(key);
    if (saved)
        m_saveError.remove(key);
    else {
        log("could not save the project memory: " + why.toStdString());
        m_saveError.insert(key, why);
    }
    if (hadError || !saved)
        Q_EMIT changed(Field::saveError);
    Q_EMIT changed(Field::version);
    return saved;
}

QUuid MemoryStore::addFact(const QString& key, Fact::Kind kind)
{
    std::vector<Fact> list = facts(key);
    // The id comes from Fact's own initializer and is returned so that the caller can address the
    // new, still empty fact.
    Fact fact;
    fact.kind = kind;
    list.push_back(fact);
    set(std::move(list), key);
    return fact.id;
}

void MemoryStore::setText(const QString& key, const QUuid& id, const QString& text)
{
    // An unknown id changes nothing in the list, but the list is still saved and signalled.
    std::vector<Fact> list = facts(key);
    for (Fact& f : list)
        if (f.id == id)
            f.text = text;
    set(std::move(list), key);
}

void MemoryStore::removeFact(const QString& key, const QUuid& id)
{
    std::vector<Fact> list = facts(key);
    std::erase_if(list, [&](const Fact& f) { return f.id == id; });
    set(std::move(list), key);
}

void MemoryStore::setScanError(const QString& key, const std::optional<QString>& message)
{
    // Returns when nothing would change. value() gives an empty string for a missing key, so
    // contains is needed to tell an empty message from none.
    if (message ? m_scanError.value(key) == *message && m_scanError.contains(key) : !m_scanError.contains(key))
        return;
    if (message)
        m_scanError.insert(key, *message);
    else
        m_scanError.remove(key);
    Q_EMIT changed(Field::scanError);
}

void MemoryStore::setRefreshing(const QUuid& id, bool on)
{
    if (m_refreshing.contains(id) == on)
        return;
    if (on)
        m_refreshing.insert(id);
    else
        m_refreshing.remove(id);
    Q_EMIT changed(Field::refreshing);
}

void MemoryStore::scan(const std::optional<QUrl>& repo, MemoryScan::Effort effort)
{
    if (!repo)
        return;
    const QString repoKey = key(repo);
    // One scan per key at a time: a further request is ignored while one runs. The mark is set
    // before the runner is called, so that even an immediate answer finds it and can remove it.
    if (m_scanning.contains(repoKey))
        return;
    m_scanning.insert(repoKey);
    Q_EMIT changed(Field::scanning);
    setScanError(repoKey, std::nullopt);
    m_runner.scan(repoPathOf(repo), effort, [this, repoKey](MemoryScan::ScanResult result) {
        m_scanning.remove(repoKey);
        Q_EMIT changed(Field::scanning);
        // Replaces the earlier proposals for this repository, also after a failed scan, whose list
        // is empty.
        m_proposals.insert(repoKey, std::move(result.facts));
        Q_EMIT changed(Field::proposals);
        if (result.error)
            setScanError(repoKey, QStringLiteral("Scan failed: ") + *result.error);
    });
}

void MemoryStore::check(const Fact& checked, const std::optional<QUrl>& repo, const QString& viewKey, RepoOf messageRepo)
{
    // A copy: `checked` may live in a list that observers of the changes below replace.
    const Fact fact = checked;
    // repo is the folder the check runs in, while viewKey names the list that holds the fact; they
    // can differ, as when a shared fact is checked against one repository.
    if (!repo || m_refreshing.contains(fact.id))
        return;
    setRefreshing(fact.id, true);
    const std::optional<QUrl> ranIn = repo;
    m_runner.check(fact, repoPathOf(repo), [this, fact, viewKey, ranIn, messageRepo = std::move(messageRepo)](MemoryScan::CheckResult result) {
        setRefreshing(fact.id, false);
        // messageRepo is asked when the answer arrives, not when the check starts, so the message
        // goes to the repository it names by then; without the function it goes to the one the
        // check ran in.
        const QString messageKey = key(messageRepo ? messageRepo() : ranIn);
        if (result.error) {
            setScanError(messageKey, QStringLiteral("Check failed: ") + *result.error);
            return;
        }
        // Fetched again because the list may have changed during the run; the captured fact still
        // holds the text that was checked, for the comparison below.
        std::vector<Fact> list = facts(viewKey);
        const auto it = std::find_if(list.begin(), list.end(), [&](const Fact& f) { return f.id == fact.id; });
        if (it == list.end())
            return;  // deleted meanwhile: nothing to correct or remove
        if (it->text != fact.text) {
            setScanError(messageKey, QStringLiteral("The fact was edited during its check; the check's answer was not applied."));
            return;
        }
        if (result.text) {
            it->text = *result.text;
            set(std::move(list), viewKey);
            return;
        }
        list.erase(it);
        set(std::move(list), viewKey);
        // The message carries the removed text, which is no longer in the list.
        setScanError(messageKey, QStringLiteral("The fact didn't hold up and was removed: ") + fact.text);
    });
}

void MemoryStore::addProposals(const QString& repoKey, const QSet<QUuid>& accepted)
{
    std::vector<Fact> list = facts(repoKey);
    // Goes through the proposals, not the accepted ids, so their order is kept and an id that
    // matches no proposal is ignored.
    for (const Fact& p : m_proposals.value(repoKey))
        if (accepted.contains(p.id))
            list.push_back(p);
    set(std::move(list), repoKey);
    // Drops the proposals that were not accepted along with those just added.
    discardProposals(repoKey);
}

void MemoryStore::discardProposals(const QString& repoKey)
{
    // remove tells whether there was an entry, so discarding twice signals once.
    if (m_proposals.remove(repoKey))
        Q_EMIT changed(Field::proposals);
}

} // namespace vesk

#include "moc_project_memory.cpp"
