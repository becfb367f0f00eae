/*
 * Turns the flat list of saved boards into home rows, one per repository URL, and answers an
 * action on a row by emitting the board to open; replacing the open board is left to the receiver.
 * refresh() rebuilds the rows, keeps branches already known for folders still listed and hands the
 * folders to the reader. The reader runs git on worker threads and posts each answer back to the
 * main thread, where all shared state is touched, so there are no locks. Actions look their row up
 * again by URL, so a click on a row that has gone does nothing.
 */
#include "app/home_model.h"

#include "board/board_ops.h"
#include "orchestration/stamp.h"

#include "shell/overlays.h"
#include "app/saved_boards.h"
#include "board/board_document.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "board/workspace_list.h"
#include "common/std/atomic_file.h"
#include "git/git.h"
#include "orchestration/open_board.h"
#include "orders/orders.h"
#include "consoles/terminals.h"

#include <QCollator>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

namespace vesk {

BoardSource defaultBoardSource(const OpenBoard* open)
{
    // The guarded pointer lets the source outlive the open board: once that is gone the lambda
    // sees null and passes no board.
    return [open = QPointer<const OpenBoard>(open)] {
        const BoardDocument* doc = open ? open->document() : nullptr;
        return SavedBoards::shared().all(doc ? &doc->board() : nullptr);
    };
}

namespace HomeList {

namespace {

QString urlKey(const QUrl& url)
{
    // The reader and the model build their keys with the same encoding; another format in one
    // place would make equal folders miss each other.
    return url.toString(QUrl::FullyEncoded);
}

QLocale collationLocale()
{
    // The C locale has no language rules to sort by, so US English stands in for it; any other
    // locale is used as it is.
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

QString folderPath(const QUrl& repo)
{
    // Trailing slashes go so that folderName finds a last component: "/src/app/" becomes
    // "/src/app", then "app". A lone "/" is left whole, and its name is empty.
    QString path = repo.isLocalFile() ? repo.toLocalFile() : repo.path();
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

QString folderName(const QUrl& repo)
{
    const QString path = folderPath(repo);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? path : path.mid(slash + 1);
}

std::vector<HomeRow> rows(const std::vector<Board>& boards)
{
    std::vector<HomeRow> result;
    // Maps a key to a position in `result`, not to a pointer, because push_back may move the rows.
    QHash<QString, std::size_t> index;
    for (const Board& b : boards) {
        if (!b.repo)
            continue;
        const QString key = urlKey(*b.repo);
        auto it = index.constFind(key);
        if (it == index.constEnd()) {
            // The size before the push is the position the new row is about to take: 0 for the
            // first folder, 1 for the second.
            it = index.insert(key, result.size());
            result.push_back(HomeRow{*b.repo, {}});
        }
        result[*it].boards.push_back(b);
    }
    QCollator collator{collationLocale()};
    // Numeric mode puts "repo2" before "repo10".
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Stable, so folders of equal name keep the order of their first boards in the input.
    std::stable_sort(result.begin(), result.end(), [&](const HomeRow& a, const HomeRow& b) {
        return collator.compare(folderName(a.repo), folderName(b.repo)) < 0;
    });
    return result;
}

bool isCurrent(const HomeRow& row, const Board& open)
{
    return open.repo && urlKey(*open.repo) == urlKey(row.repo);
}

std::vector<Board> workspaces(const HomeRow& row, const Board& open)
{
    return BoardOps::workspaces(row.repo, row.boards, open.id);
}

std::vector<Board> archived(const HomeRow& row)
{
    std::vector<Board> result;
    // An unset flag counts as not archived.
    for (const Board& b : row.boards)
        if (b.archived.value_or(false))
            result.push_back(b);
    return result;
}

QString workspaceLine(const HomeRow& row, const Board& open)
{
    QStringList names;
    for (const Board& b : workspaces(row, open))
        names << BoardOps::displayName(b);
    return names.join(QStringLiteral(" \u00B7 "));
}

int liveCount(const Terminals& terminals, const Board& open)
{
    int count = 0;
    for (const Tile& t : open.tiles)
        if (t.kind != QLatin1String("shell") && terminals.running(t.id))
            ++count;
    return count;
}

std::optional<Board> openTarget(const HomeRow& row, const Board& open)
{
    // None means either that the row is current or that it has no boards. rows() makes no row
    // without a board, so for its rows none means current, and HomeModel::open relies on that.
    if (isCurrent(row, open))
        return std::nullopt;
    const auto spaces = workspaces(row, open);
    if (!spaces.empty())
        return spaces.front();
    if (row.boards.empty())
        return std::nullopt;
    return row.boards.front();
}

std::vector<SnapshotGroup> snapshotGroups(const HomeRow& row, const Board& open)
{
    std::vector<SnapshotGroup> groups;
    for (const Board& b : workspaces(row, open)) {
        auto entries = Snapshots::list(b.id);
        if (entries.empty())
            continue;
        // Cuts from the end, so the newest stay only because the list comes newest first: of 30
        // entries the last 6 go.
        if (entries.size() > kSnapshotsShown)
            entries.resize(kSnapshotsShown);
        groups.push_back(SnapshotGroup{b, std::move(entries)});
    }
    return groups;
}

bool hasHistory(const HomeRow& row)
{
    // The flags are already in memory and are tried for every board first; snapshots are listed
    // only when no board is archived, and only up to the first hit.
    for (const Board& b : row.boards)
        if (b.archived.value_or(false))
            return true;
    for (const Board& b : row.boards)
        if (!Snapshots::list(b.id).empty())
            return true;
    return false;
}

std::optional<Board> snapshotBoard(const QUrl& file, const QUuid& workspace)
{
    if (!file.isLocalFile())
        return std::nullopt;
    const std::string path = file.toLocalFile().toStdString();
    // Only a regular file is opened: a named pipe in its place would block the read.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    const auto bytes = readFile(path);
    if (!bytes)
        return std::nullopt;
    auto board = decodeBoard(*bytes);
    if (!board)
        return std::nullopt;
    // The workspace's id replaces the decoded one, so a snapshot of the open workspace counts as
    // the same board where the receiver compares ids.
    board->id = workspace;
    return board;
}

} // namespace HomeList

// --- BranchReader ----------------------------------------------------------------------------

namespace {

// Shared by every reader, so that two home screens together still run at most two gits.
// Owned by the application object: when it goes, the pool waits for the gits still running
// (each ends by its own deadline), so no read outlives what it uses.
QThreadPool& pool()
{
    // Turns null when the application object deletes the pool, so a later call makes a new pool
    // instead of using a dangling pointer.
    static QPointer<QThreadPool> p;
    if (!p) {
        p = new QThreadPool(QCoreApplication::instance());
        p->setMaxThreadCount(2);
    }
    return *p;
}

} // namespace

BranchReader::BranchReader(QObject* parent) : QObject(parent) {}

// Answers still on their way find no reader (the guarded pointer in startNext) and are dropped.
BranchReader::~BranchReader() = default;

void BranchReader::want(const std::vector<QUrl>& repos)
{
    // Reads already running are not stopped; finished() checks their answers against this new set.
    m_wanted.clear();
    for (const QUrl& r : repos)
        m_wanted.insert(r.toString(QUrl::FullyEncoded));
    std::erase_if(m_queue, [&](const QUrl& r) { return !m_wanted.contains(r.toString(QUrl::FullyEncoded)); });
}

void BranchReader::read(const QUrl& repo)
{
    const QString key = repo.toString(QUrl::FullyEncoded);
    if (!m_wanted.contains(key))
        return;
    // Only waiting reads are checked for duplicates. A folder whose read is running is queued once
    // more, so its last answer is no older than the latest request.
    if (std::find(m_queue.begin(), m_queue.end(), repo) == m_queue.end())
        m_queue.push_back(repo);
    startNext();
}

void BranchReader::startNext()
{
    // With two reads running and three queued this does nothing; each finished() then frees a
    // place and starts one more.
    while (m_running < maxRunning() && !m_queue.empty()) {
        const QUrl repo = m_queue.front();
        m_queue.pop_front();
        // Only finished() lowers this count, so each read started has to report back, also when
        // git fails; otherwise its place would stay taken.
        ++m_running;
        // The worker only carries this pointer along; it is tested on the main thread, where the
        // reader is deleted. The answer is posted to the application object because the reader may
        // be gone by then.
        QPointer<BranchReader> self(this);
        pool().start([self, repo] {
            // Only the name goes back: a large working tree's status lists a line per changed
            // file, which is freed here rather than on the main thread.
            std::optional<QString> branch;
            // A detached HEAD has no branch name, so the commit id is used. A failed status leaves
            // `branch` empty, and that is reported too.
            if (const auto status = Git::status(repo.toLocalFile()))
                branch = status->branch ? status->branch : status->oid;
            // Handed back on the main thread; dropped there when the reader is gone.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, repo, branch] {
                    if (self)
                        self->finished(repo, branch);
                },
                Qt::QueuedConnection);
        });
    }
}

void BranchReader::finished(const QUrl& repo, const std::optional<QString>& branch)
{
    // Lowered before the signal, so a slot that calls read() finds the place already free.
    --m_running;
    if (m_wanted.contains(repo.toString(QUrl::FullyEncoded)))
        Q_EMIT branchRead(repo, branch);
    // Runs for dropped answers too, or the queue would stall.
    startNext();
}

// --- HomeModel -------------------------------------------------------------------------------

HomeModel::HomeModel(OpenBoard& board, Overlays& overlays, BoardSource source, QObject* parent)
    : QObject(parent), m_board(board), m_overlays(overlays), m_source(std::move(source)), m_branches(this)
{
    connect(&m_branches, &BranchReader::branchRead, this,
            [this](const QUrl& repo, const std::optional<QString>& branch) {
                if (!row(repo))
                    return;
                // An empty answer is stored as well and replaces an older name, so a folder that
                // is no longer a repository loses its branch.
                m_branch.insert(repo.toString(QUrl::FullyEncoded), branch);
                Q_EMIT branchChanged(repo);
            });
}

Board HomeModel::openBoard() const
{
    if (const BoardDocument* doc = m_board.document())
        return doc->board();
    Board none;
    // Whatever id a fresh Board carries, this placeholder has the null one; without a repository
    // it makes no row current.
    none.id = QUuid();
    return none;
}

bool HomeModel::openHasRepo() const
{
    const BoardDocument* doc = m_board.document();
    return doc && doc->board().repo.has_value();
}

void HomeModel::refresh()
{
    m_rows = HomeList::rows(m_source ? m_source() : std::vector<Board>{});
    std::vector<QUrl> repos;
    repos.reserve(m_rows.size());
    // Known branches stay on show until the new reads answer; those of folders no longer listed
    // are left behind.
    QHash<QString, std::optional<QString>> kept;
    for (const HomeRow& r : m_rows) {
        repos.push_back(r.repo);
        const QString key = r.repo.toString(QUrl::FullyEncoded);
        if (m_branch.contains(key))
            kept.insert(key, m_branch.value(key));
    }
    m_branch = std::move(kept);
    // Has to come before the reads, because read() ignores a folder that is not wanted.
    m_branches.want(repos);
    for (const QUrl& r : repos)
        m_branches.read(r);
    // Answers arrive through the event loop, so branchChanged for the reads queued above follows
    // this signal.
    Q_EMIT rowsChanged();
}

// The pointer is good only until the next refresh(), which replaces the rows; don't keep it across
// a callback.
const HomeRow* HomeModel::row(const QUrl& repo) const
{
    const QString key = repo.toString(QUrl::FullyEncoded);
    for (const HomeRow& r : m_rows)
        if (r.repo.toString(QUrl::FullyEncoded) == key)
            return &r;
    return nullptr;
}

std::optional<QString> HomeModel::branch(const QUrl& repo) const
{
    // None stands both for a folder not read yet and for one read without a result.
    return m_branch.value(repo.toString(QUrl::FullyEncoded));
}

void HomeModel::open(const QUrl& repo)
{
    const HomeRow* r = row(repo);
    if (!r)
        return;
    const auto target = HomeList::openTarget(*r, openBoard());
    if (!target) {
        // The row of the open board: going back to it changes nothing and asks nothing.
        m_overlays.setOpen(Overlays::Studio::home, false);
        return;
    }
    Q_EMIT openRequested(OpenRequest{*target, {}});
}

void HomeModel::openArchived(const QUrl& repo, const QUuid& board)
{
    const HomeRow* r = row(repo);
    if (!r)
        return;
    for (const Board& b : r->boards) {
        if (b.id != board || !b.archived.value_or(false))
            continue;
        // A copy, so the row still shows the board as archived until the next refresh().
        Board target = b;
        target.archived.reset();
        Q_EMIT openRequested(OpenRequest{std::move(target), {}});
        return;
    }
}

void HomeModel::openSnapshot(const QUrl& repo, const QUuid& workspace, const QUrl& file)
{
    const HomeRow* r = row(repo);
    if (!r)
        return;
    // Only a snapshot listed for one of the row's boards is read.
    const bool ours = std::any_of(r->boards.begin(), r->boards.end(), [&](const Board& b) { return b.id == workspace; });
    if (!ours)
        return;
    // Listed afresh at the click, so an entry that has gone since the menu was built opens
    // nothing.
    const auto entries = Snapshots::list(workspace);
    if (std::none_of(entries.begin(), entries.end(), [&](const Snapshots::Entry& e) { return e.url == file; }))
        return;
    if (auto board = HomeList::snapshotBoard(file, workspace))
        Q_EMIT openRequested(OpenRequest{std::move(*board), {}});
}

void HomeModel::openWithPreset(const QUrl& repo, const Preset& preset)
{
    // May run long after this call, when the copies are ready, so it captures the URL and looks
    // the row up again. The preset is captured by value because the edit runs later still, at the
    // receiver.
    const auto request = [this, repo, preset](const Stamp::Copies& copies) {
        const HomeRow* r = row(repo);
        if (!r)
            return;
        // The row of the open board stamps onto the open board itself.
        Board target = HomeList::openTarget(*r, openBoard()).value_or(openBoard());
        Q_EMIT openRequested(OpenRequest{std::move(target), [preset, copies](BoardDocument::Edit& e) {
                                             Stamp::apply(e, preset, {}, copies);
                                         }});
    };
    if (!row(repo))
        return;
    // Without copies to make, the request goes out within this call; otherwise it follows from the
    // callback below.
    if (Stamp::wanted(preset).empty()) {
        request({});
        return;
    }
    Stamp::copiesAsync(BoardOps::repoPath(repo), preset, this, request);
}

void HomeModel::backToBoard()
{
    m_overlays.setOpen(Overlays::Studio::home, false);
}

void HomeModel::addRepo()
{
    Q_EMIT addRepoRequested();
}

} // namespace vesk

#include "moc_home_model.cpp"
