#pragma once
// The life of the board on screen: which board the window opens on, what happens when another
// board takes its place, when it is written and when it is copied as a snapshot.
//
// - Start-up: the newest stored board that is not archived, else a new empty board without a
//   repository folder (found through BoardIndex, so only that one board is decoded).
// - Saving: the open board's saver (board/board_saver.h) writes it after changes; also once
//   after a board is opened, and synchronously before another board
//   takes its place and at termination (`saveNow`). A board without a repository folder is
//   never written. Failed saves are reported once through `saveFailing`.
// - Snapshots: every hour after start(), of the board as it is then.
// - Opening another board (`open`, `openRepo`, `newWorkspace`, `archiveOpen`) asks the leave
//   question first, saves the board it leaves and clears the selection. The document stays the
//   same object: it is replaced whole, so everything that follows it (tools, views, mirrors)
//   keeps following the board on screen. The console registry follows it too: the consoles of
//   the board left are closed then (their process groups stopped), those of tiles that the board
//   now on screen has (a restored snapshot of the same board) are kept.
// - A board that reading cut to a board's limits: `cut` says what was cut once it is on screen.
// Main thread only.
#include "board/board_fwd.h"
#include "board/board_saver.h"
#include "board/selection.h"
#include "common/clock.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

class BoardHold;
class OpenBoard;

class BoardLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kSnapshotInterval{3600};

    // Registers the board it opens with `registry` (which outlives it); stamps snapshots by
    // `clock` (which outlives it too).
    explicit BoardLifecycle(OpenBoard& registry, QObject* parent = nullptr, const Clock& clock = Clock::system());
    ~BoardLifecycle() override;

    // The board the window opens on.
    static Board startupBoard();
    // A new empty board (no name, no tiles, the default viewport) for `repo`.
    static Board emptyBoard(std::optional<QUrl> repo = std::nullopt);

    // Opens the start-up board (registering it as the open board), schedules its first save
    // and starts the hourly snapshot timer. Once.
    void start();
    bool started() const { return m_open != nullptr; }

    // The registry it registers its board with.
    OpenBoard& openBoard() const { return m_registry; }
    BoardDocument& document();
    const Board& board() const;
    BoardSaver& saver();

    // The tiles selected on the canvas (view state, never saved): the one selection of the
    // window, which the canvas bridge shows and edits too.
    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // The question before the open board is left: it runs `leave` (now or after its answer)
    // when the board may be left, and nothing when it may not. Until the window installs its
    // own, leaving needs no question.
    using LeaveQuestion = std::function<void(const Board& board, std::function<void()> leave)>;
    void setLeaveQuestion(LeaveQuestion question) { m_leave = std::move(question); }
    // Runs `go` once the open board may be left (while this object lives).
    void confirmLeaving(std::function<void()> go);

    // Makes `next` the open board after saving the one on screen; no question. Every way of
    // opening a board takes it as given, archived flag included (restoring an archived board
    // is the caller clearing the flag). False (and the board on screen stays) when the board
    // on screen cannot be written: leaving it would lose its changes.
    bool open(Board next);
    // The ways of leaving the open board below ask the leave question first and act once it is
    // answered "leave" (at once when there is nothing to ask). Each returns true when it acted
    // before returning; false when declined, when the board on screen cannot be written, or
    // while the question is still open (then it acts after the answer). `done` runs after it
    // acted, whenever that is.
    using Done = std::function<void()>;
    // Makes `target` the open board the way the home screen and the workspace tabs do: the
    // leave question when it differs from the open board in any way; the open board saved
    // when the target is another board, or kept as a snapshot when the target is another
    // version of it (a restored snapshot); then `edit`, when given, applied to it.
    bool replace(Board target, const std::function<void(BoardEdit&)>& edit = {}, Done done = {});
    // Opens `workspace` (a new one) after the leave question; whatever the answer, the board
    // open afterwards is written so that a new workspace is on disk.
    bool addWorkspace(Board workspace, Done done = {});
    // Opens the newest active workspace of `folder` (a new empty board for it when it has
    // none), after the leave question.
    bool openRepo(const QUrl& folder, Done done = {});
    // A new workspace of the open board's repository named "Workspace N" (the smallest free N
    // from 2), opened after the leave question, and saved at once.
    bool newWorkspace(Done done = {});
    // Archives the open board (after the leave question) and opens the first remaining
    // workspace of its repository, else a new empty board for it.
    bool archiveOpen(Done done = {});
    // Puts the snapshot at `file` in place of the open board (keeping the open board's id),
    // after taking a snapshot of the board as it is now. False when the snapshot cannot be
    // read.
    bool restoreSnapshot(const QString& file);

    // Writes the open board now (termination, or before something replaces it).
    bool saveNow();
    // One hourly snapshot pass (what the timer does).
    void takeSnapshot();
    void takeSnapshot(const QDateTime& at);
    const QTimer& snapshotTimer() const { return m_snapshots; }

Q_SIGNALS:
    // Another board is on screen (its id differs from the one before).
    void opened(const QUuid& id);
    // The board on screen stays because it could not be written before another took its place.
    void leaveRefused(const QString& reason);
    // The board now on screen was cut to a board's limits as it was read: what was cut, for
    // the user (see BoardStore::takeCutNote).
    void cut(const QString& note);
    // A save replaced a board file that another program had changed since the last save: what
    // became of that version, for the user (see BoardStore::takeChangedNote). Once per change.
    void changedElsewhere(const QString& note);
    // A save failed after working (shown once in the window), and saves work again.
    void saveFailing(const QString& reason);
    void saveRecovered();

private:
    void replaceWith(Board next);
    // Tells what reading cut of the board on screen, when it was cut.
    void tellCut();
    // Writes the board on screen before another takes its place, unless its file holds it as it
    // is already; false (and leaveRefused) when that fails.
    bool saveBeforeLeaving();
    // Asks the leave question, then runs `act`; answers whether `act` ran and succeeded before
    // returning. `done` follows a successful `act`.
    bool leaving(std::function<bool()> act, Done done);

    OpenBoard& m_registry;
    const Clock& m_clock;
    std::unique_ptr<BoardHold> m_open;
    Selection m_selection;
    LeaveQuestion m_leave;
    QTimer m_snapshots;
};

} // namespace vesk
