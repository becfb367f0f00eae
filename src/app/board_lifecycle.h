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
#include "board/board.h"
#include "board/board_document.h"
#include "board/selection.h"
#include "orchestration/board_hold.h"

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

class OpenBoard;

class BoardLifecycle : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::seconds kSnapshotInterval{3600};

    // Registers the board it opens with `registry` (which outlives it).
    explicit BoardLifecycle(OpenBoard& registry, QObject* parent = nullptr);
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
    BoardDocument& document() { return m_open->document(); }
    const Board& board() const { return m_open->document().board(); }
    BoardSaver& saver() { return m_open->saver(); }

    // The tiles selected on the canvas (view state, never saved): the one selection of the
    // window, which the canvas bridge shows and edits too.
    Selection& selection() { return m_selection; }
    const Selection& selection() const { return m_selection; }

    // The question before the open board is left; true (leave) until the window installs its
    // own.
    void setLeaveQuestion(std::function<bool(const Board&)> question) { m_leave = std::move(question); }
    bool confirmLeaving() const { return m_leave ? m_leave(board()) : true; }

    // Makes `next` the open board after saving the one on screen; no question. Every way of
    // opening a board takes it as given, archived flag included (restoring an archived board
    // is the caller clearing the flag). False (and the board on screen stays) when the board
    // on screen cannot be written: leaving it would lose its changes.
    bool open(Board next);
    // Makes `target` the open board the way the home screen and the workspace tabs do: the
    // leave question when it differs from the open board in any way; the open board saved
    // when the target is another board, or kept as a snapshot when the target is another
    // version of it (a restored snapshot); then `edit`, when given, applied to it. False when
    // the question was declined.
    bool replace(Board target, const std::function<void(BoardDocument::Edit&)>& edit = {});
    // Opens `workspace` (a new one) after the leave question; whatever the answer, the board
    // open afterwards is written at once so that a new workspace is on disk. False when
    // declined.
    bool addWorkspace(Board workspace);
    // Opens the newest active workspace of `folder` (a new empty board for it when it has
    // none), after the leave question. False when the question was declined (or the board on
    // screen cannot be written, as with every way of leaving it below).
    bool openRepo(const QUrl& folder);
    // A new workspace of the open board's repository named "Workspace N" (the smallest free N
    // from 2), opened after the leave question, and saved at once. False when declined.
    bool newWorkspace();
    // Archives the open board (after the leave question) and opens the first remaining
    // workspace of its repository, else a new empty board for it. False when declined.
    bool archiveOpen();
    // Puts the snapshot at `file` in place of the open board (keeping the open board's id),
    // after taking a snapshot of the board as it is now. False when the snapshot cannot be
    // read.
    bool restoreSnapshot(const QString& file);

    // Writes the open board now (termination, or before something replaces it).
    bool saveNow();
    // One hourly snapshot pass (what the timer does).
    void takeSnapshot(const QDateTime& at = QDateTime::currentDateTimeUtc());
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
    // Writes the board on screen before another takes its place; false (and leaveRefused)
    // when that fails.
    bool saveBeforeLeaving();

    OpenBoard& m_registry;
    std::unique_ptr<BoardHold> m_open;
    Selection m_selection;
    std::function<bool(const Board&)> m_leave;
    QTimer m_snapshots;
};

} // namespace vesk
