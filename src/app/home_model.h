#pragma once
// The home screen's state and rules: whether it is shown, its rows (one per repository folder
// of the saved boards), what each row shows and which board each of its actions opens. No
// widgets here; the home screen view draws what this computes and forwards clicks to it.
//
// Whether it is shown is the home flag of the window's Overlays (shell/overlays.h).
//
// The home screen never switches boards itself: an action that leads onto another board (or
// onto another version of the open one) emits `openRequested` with the board to open, and the
// owner of the open board carries it out (leave confirmation, saving the board it leaves,
// replacing the open board, closing the home screen). Main thread only.
#include "board/board.h"
#include "board/snapshots.h"
#include "git/git_status.h"
#include "orchestration/presets.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QSet>
#include <QUrl>
#include <QUuid>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class OpenBoard;
class Overlays;
class Terminals;

// Where the home screen and the workspace tabs read the saved boards from: every readable
// board file, newest modification first (the order of BoardStore::all).
using BoardSource = std::function<std::vector<Board>()>;

// The source used when none is given: the board files through the saved-board cache, so that
// only files changed since the last look are decoded. With `open`, the board open in it stands
// for its own file, which is not decoded (SavedBoards::all).
BoardSource defaultBoardSource(const OpenBoard* open = nullptr);

// A request to make `target` the open board. The receiver asks the leave question when the
// target differs from the open board, saves the open board when the target's id differs from
// it, makes the target open, applies `edit` (when given) to it, and closes the home screen;
// after an edit the board canvas frames all tiles.
struct OpenRequest {
    Board target;
    std::function<void(BoardEdit&)> edit;
};

// One repository folder of the home screen and every saved board of it (archived ones too),
// newest modification first.
struct HomeRow {
    QUrl repo;
    std::vector<Board> boards;

    friend bool operator==(const HomeRow&, const HomeRow&) = default;
};

namespace HomeList {

// The rows for `boards` (newest first): boards without a repository left out, grouped by
// repository URL, each group keeping the input order, the groups sorted by folder name the
// way a file browser sorts (case ignored, numbers by value).
std::vector<HomeRow> rows(const std::vector<Board>& boards);

// The folder's name (last path component) and its full local path.
QString folderName(const QUrl& repo);
QString folderPath(const QUrl& repo);

// The row of the open board's repository.
bool isCurrent(const HomeRow& row, const Board& open);

// The row's workspaces (the open board taking part with its own id as current) and its
// archived boards in row order.
std::vector<Board> workspaces(const HomeRow& row, const Board& open);
std::vector<Board> archived(const HomeRow& row);

// The third line of a row: the workspaces' display names joined by " · ".
QString workspaceLine(const HomeRow& row, const Board& open);

// The open board's tiles that have a running console process (an entry in `terminals`) and are
// not "shell" consoles.
int liveCount(const Terminals& terminals, const Board& open);

// The board "Open" leads to: none when the row is current (the action only closes the home
// screen); else the first workspace, or, when the folder has none, its most recently
// modified board as it is stored (still archived: only the archive menu makes a board a
// workspace again).
std::optional<Board> openTarget(const HomeRow& row, const Board& open);

// The snapshots of one workspace as its history menu lists them: newest first, at most 24.
struct SnapshotGroup {
    Board workspace;
    std::vector<Snapshots::Entry> entries;
};
inline constexpr std::size_t kSnapshotsShown = 24;
std::vector<SnapshotGroup> snapshotGroups(const HomeRow& row, const Board& open);

// Whether the row's "Archive and snapshots" menu is shown: it has archived boards, or any of
// its boards has a snapshot.
bool hasHistory(const HomeRow& row);

// A snapshot file decoded as a board and given the id of the workspace it replaces; none
// when the file cannot be read or decoded.
std::optional<Board> snapshotBoard(const QUrl& file, const QUuid& workspace);

} // namespace HomeList

// Reads the branches of the home rows away from the main thread: at most two git runs at
// once, each row's answer handed back on the main thread, and answers for rows that are no
// longer wanted dropped.
class BranchReader : public QObject {
    Q_OBJECT
public:
    explicit BranchReader(QObject* parent = nullptr);
    ~BranchReader() override;

    // The folders whose branches are wanted now; queued reads of other folders are dropped,
    // and so are answers for them that are still on their way.
    void want(const std::vector<QUrl>& repos);
    // Queues a read of `repo` (kept only while it is wanted).
    void read(const QUrl& repo);

    int running() const { return m_running; }
    int maxRunning() const { return 2; }
    // Reads waiting for a free worker.
    int queued() const { return int(m_queue.size()); }

Q_SIGNALS:
    // A read finished: the branch, or on a detached HEAD the short commit id; none when the
    // folder is not a repository or git failed.
    void branchRead(const QUrl& repo, const std::optional<QString>& branch);

private:
    void startNext();
    void finished(const QUrl& repo, const std::optional<QString>& branch);

    std::deque<QUrl> m_queue;
    QSet<QString> m_wanted;
    int m_running = 0;
};

// The home screen's model: its rows, their branches, and the actions of its buttons and
// menus. `refresh` reads the board list (when the screen is shown and when the open board is
// replaced or saved elsewhere); painting never reads anything.
class HomeModel : public QObject {
    Q_OBJECT
public:
    // Reads the open board of `board` and closes the home screen through the home flag of
    // `overlays` (both outliving the model).
    HomeModel(OpenBoard& board, Overlays& overlays, BoardSource source = defaultBoardSource(), QObject* parent = nullptr);

    // The open board: the registered open document's board, or an empty board without a
    // repository when none is open.
    Board openBoard() const;

    void refresh();
    const std::vector<HomeRow>& rows() const { return m_rows; }
    const HomeRow* row(const QUrl& repo) const;
    std::optional<QString> branch(const QUrl& repo) const;

    // Whether the open board has a repository ("Back to board" is shown then).
    bool openHasRepo() const;

    // --- Actions -------------------------------------------------------------------------
    void open(const QUrl& repo);
    void openArchived(const QUrl& repo, const QUuid& board);
    void openSnapshot(const QUrl& repo, const QUuid& workspace, const QUrl& file);
    // Opens the row's workspace as "Open" does, with `preset` stamped onto it (no accounts).
    // Repository copies the preset asks for are made on a worker first; the request follows.
    void openWithPreset(const QUrl& repo, const Preset& preset);
    void backToBoard();
    void addRepo();

    BranchReader& branches() { return m_branches; }

Q_SIGNALS:
    void rowsChanged();
    void branchChanged(const QUrl& repo);
    void openRequested(const vesk::OpenRequest& request);
    // "Add a repo…": the window lets the user choose a folder and opens it.
    void addRepoRequested();

private:
    OpenBoard& m_board;
    Overlays& m_overlays;
    BoardSource m_source;
    std::vector<HomeRow> m_rows;
    QHash<QString, std::optional<QString>> m_branch;
    BranchReader m_branches;
};

} // namespace vesk
