/*
 * Holds the board on screen and swaps others into the same document, with every swap going through
 * replaceWith. Requests that need the user's consent run as an action handed to leaving, which
 * passes it to confirmLeaving and reports whether it succeeded before the call returned. Before a
 * swap the old board is kept as a saved file, a snapshot or an archived copy. start() has to run
 * first, because document(), board() and saver() dereference m_open, which is null until then.
 */
#include "app/board_lifecycle.h"

#include "app/saved_boards.h"
#include "app/workspace_tabs_model.h"
#include "board/board.h"
#include "board/board_document.h"
#include "board/board_index.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "board/snapshots.h"
#include "board/workspace_list.h"
#include "common/std/atomic_file.h"
#include "common/std/log.h"
#include "orchestration/board_hold.h"

#include <QPointer>
#include <QSet>

namespace vesk {

BoardLifecycle::BoardLifecycle(OpenBoard& registry, QObject* parent, const Clock& clock)
    : QObject(parent), m_registry(registry), m_clock(clock)
{
    m_snapshots.setInterval(kSnapshotInterval);
    // Qt's default coarse timer may be off by 5 percent, which is up to three minutes on an hour.
    m_snapshots.setTimerType(Qt::PreciseTimer);
    connect(&m_snapshots, &QTimer::timeout, this, [this] { takeSnapshot(); });
}

// Defined here because the header only forward-declares BoardHold, and unique_ptr needs the
// complete type to delete it.
BoardLifecycle::~BoardLifecycle() = default;

BoardDocument& BoardLifecycle::document()
{
    return m_open->document();
}

const Board& BoardLifecycle::board() const
{
    return m_open->document().board();
}

BoardSaver& BoardLifecycle::saver()
{
    return m_open->saver();
}

Board BoardLifecycle::startupBoard()
{
    for (const BoardIndex::Entry& entry : BoardIndex::shared().entries()) {
        if (entry.archived)
            continue;
        // An entry that does not load is passed over, so an unreadable newest board falls back to
        // the next one that is not archived.
        if (auto board = BoardIndex::load(entry))
            return std::move(*board);
    }
    return emptyBoard();
}

Board BoardLifecycle::emptyBoard(std::optional<QUrl> repo)
{
    Board board = Board::make();
    board.repo = std::move(repo);
    return board;
}

void BoardLifecycle::start()
{
    // A second call would open another hold and restart the snapshot hour.
    if (m_open)
        return;
    m_open = std::make_unique<BoardHold>(m_registry, startupBoard(), this);
    connect(&m_open->saver(), &BoardSaver::failing, this, &BoardLifecycle::saveFailing);
    connect(&m_open->saver(), &BoardSaver::recovered, this, &BoardLifecycle::saveRecovered);
    connect(&m_open->saver(), &BoardSaver::saved, this, [this] {
        if (const auto note = BoardStore::takeChangedNote(board().id))
            Q_EMIT changedElsewhere(*note);
    });
    // The board on screen is written once soon after it opens, which makes it the newest file.
    m_open->saver().schedule();
    m_snapshots.start();
    // The signal goes out during start(), so a receiver connected afterwards misses it.
    tellCut();
}

void BoardLifecycle::tellCut()
{
    if (const auto note = BoardStore::takeCutNote(board().id))
        Q_EMIT cut(*note);
}

bool BoardLifecycle::saveNow() { return m_open && m_open->saver().saveNow(); }

void BoardLifecycle::replaceWith(Board next)
{
    // Copied, since board() shows the new board as soon as the document is replaced.
    const QUuid before = board().id;
    document().replace(std::move(next));
    saver().schedule();
    // Another version under the same id keeps the selection and does not emit opened.
    if (board().id != before) {
        m_selection.clear();
        Q_EMIT opened(board().id);
    }
    tellCut();
}

bool BoardLifecycle::saveBeforeLeaving()
{
    // A board whose file holds it as it is is not written again: a switch waits for no disk.
    if ((m_open && m_open->saver().upToDate()) || saveNow())
        return true;
    Q_EMIT leaveRefused(QStringLiteral("the board could not be saved"));
    return false;
}

bool BoardLifecycle::open(Board next)
{
    if (!saveBeforeLeaving())
        return false;
    replaceWith(std::move(next));
    return true;
}

void BoardLifecycle::confirmLeaving(std::function<void()> go)
{
    if (!m_leave) {
        go();
        return;
    }
    // The answer may come after this object is gone, and `go` may use it, so the QPointer is
    // checked first.
    m_leave(board(), [self = QPointer<BoardLifecycle>(this), go = std::move(go)] {
        if (self)
            go();
    });
}

bool BoardLifecycle::leaving(std::function<bool()> act, Done done)
{
    // Set once `act` ran: at once, or after the answer.
    auto ran = std::make_shared<std::optional<bool>>();
    // `ran` is shared with the callback because a late answer writes to it after leaving has
    // returned. The question must run its callback at most once: actions such as the one in
    // replace move their board out.
    confirmLeaving([act = std::move(act), done = std::move(done), ran] {
        const bool ok = act();
        *ran = ok;
        if (ok && done)
            done();
    });
    // Empty means that the question was declined or is still open, and both read as false, as does
    // an action that failed.
    return ran->value_or(false);
}

bool BoardLifecycle::openRepo(const QUrl& folder, Done done)
{
    return leaving(
        [this, folder] {
            if (!saveBeforeLeaving())
                return false;
            std::optional<Board> found;
            for (const BoardIndex::Entry& entry : BoardIndex::shared().entries()) {
                if (entry.archived || entry.repo != folder)
                    continue;
                // A failed load leaves `found` empty, and the search goes on to the next entry of
                // the folder.
                if ((found = BoardIndex::load(entry)))
                    break;
            }
            replaceWith(found ? std::move(*found) : emptyBoard(folder));
            return true;
        },
        std::move(done));
}

bool BoardLifecycle::replace(Board target, const std::function<void(BoardDocument::Edit&)>& edit, Done done)
{
    // `edit` is captured by copy, as the caller's function may be gone when a late answer arrives.
    const auto apply = [this, edit] {
        if (edit)
            document().edit(edit);
    };
    // An identical board replaces nothing, so there is no question, save or snapshot; the edit and
    // `done` still run.
    if (target == board()) {
        apply();
        if (done)
            done();
        return true;
    }
    return leaving(
        [this, target = std::move(target), apply]() mutable {
            // A different id means another board, so a failed save stops the switch. With the same
            // id only a snapshot is taken, and it must come before replaceWith, while board() is
            // still the old version.
            if (target.id != board().id) {
                if (!saveBeforeLeaving())
                    return false;
            } else {
                // Another version of the board on screen takes its place: keep this one first.
                Snapshots::take(board(), m_clock.now());
            }
            replaceWith(std::move(target));
            // Runs after the swap so that the edit lands on the target and not on the board being
            // left.
            apply();
            return true;
        },
        std::move(done));
}

bool BoardLifecycle::addWorkspace(Board workspace, Done done)
{
    // The board on screen is written whatever the answer.
    saveNow();
    return leaving(
        [this, workspace = std::move(workspace)]() mutable {
            const bool opened = open(std::move(workspace));
            // Writes whichever board is now on screen. The result is dropped, so the return value
            // tells whether the workspace opened, not whether this write worked.
            saveNow();
            return opened;
        },
        std::move(done));
}

bool BoardLifecycle::newWorkspace(Done done)
{
    const std::optional<QUrl> repo = board().repo;
    // The open board's name counts as it is now, saved or not.
    std::vector<Board> boards = SavedBoards::shared().all(&board());
    boards.push_back(board());
    return addWorkspace(Workspaces::newBoard(repo, Workspaces::newName(repo, boards)), std::move(done));
}

bool BoardLifecycle::archiveOpen(Done done)
{
    return leaving(
        [this] {
            // The flag is set on a copy, so a failed save leaves the open board unarchived and on
            // screen.
            Board archived = board();
            archived.archived = true;
            std::string error;
            if (!BoardStore::save(archived, &error)) {
                Q_EMIT leaveRefused(QString::fromStdString(error));
                return false;
            }
            // The archived copy is on disk already; the board on screen must not overwrite it.
            replaceWith(Workspaces::afterArchive(archived, SavedBoards::shared().all(&archived)));
            return true;
        },
        std::move(done));
}

bool BoardLifecycle::restoreSnapshot(const QString& file)
{
    // Read first: the snapshot of the board as it is now may take the same file (one per hour).
    const auto bytes = readFile(file.toStdString());
    std::string error;
    BoardCuts cuts;
    std::optional<Board> restored = bytes ? decodeBoard(*bytes, &error, &cuts) : std::nullopt;
    if (!restored) {
        log("could not read the snapshot " + file.toStdString() + (error.empty() ? "" : ": " + error));
        return false;
    }
    // Taken only once the file has decoded, so an unreadable snapshot changes nothing.
    Snapshots::take(board(), m_clock.now());
    // With the open board's id, replaceWith treats this as the same board, and its tellCut looks
    // for the note under that id. Hence the id is set before the note is kept, and both come
    // before the swap.
    restored->id = board().id;
    BoardStore::keepCutNote(*restored, cuts);
    replaceWith(std::move(*restored));
    return true;
}

void BoardLifecycle::takeSnapshot() { takeSnapshot(m_clock.now()); }

void BoardLifecycle::takeSnapshot(const QDateTime& at)
{
    // Does nothing before start(), when there is no board to copy.
    if (m_open)
        Snapshots::take(board(), at);
}

} // namespace vesk

#include "moc_board_lifecycle.cpp"
