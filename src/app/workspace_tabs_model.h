#pragma once
// The workspace tabs' state and rules: the tabs of the open board's repository, their badges,
// the name and board of a new workspace, the board that follows an archived one, and the
// strip's actions. The strip (app/ui/workspace_tabs) draws this and forwards clicks here.
//
// Switching boards belongs to the owner of the open board: a click on another tab, "+" and
// the archive button emit requests that it carries out (leave confirmation, saving, making
// the board open). Renaming edits the open board through its document. Main thread only.
#include "app/home_model.h"
#include "board/board_fwd.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

namespace Workspaces {

// The tabs: the workspaces of `open`'s repository among `open` (its live value) followed by
// the stored boards with another id, the open board being current.
std::vector<Board> tabs(const Board& open, const std::vector<Board>& stored);

// A tab's badge: its board's console tiles that are not "shell" consoles.
int badge(const Board& board);

// "Workspace N" for the smallest N from 2 up that no board of `repo` among `stored` (archived
// ones too, an unnamed board counting as "Workspace 1") is named exactly.
QString newName(const std::optional<QUrl>& repo, const std::vector<Board>& stored);

// A new empty board of `repo`: version 1, a new id, the default viewport, no groups.
Board newBoard(const std::optional<QUrl>& repo, const std::optional<QString>& name);

// The board that is opened after `archived` is archived: the first remaining workspace of its
// repository by display name among `stored` (read after the archived copy was saved), else a
// new unnamed board of the same repository.
Board afterArchive(const Board& archived, const std::vector<Board>& stored);

} // namespace Workspaces

class WorkspaceTabsModel : public QObject {
    Q_OBJECT
public:
    // Follows the board open in `board` (which outlives the model).
    explicit WorkspaceTabsModel(OpenBoard& board, BoardSource source = defaultBoardSource(), QObject* parent = nullptr);

    // The open board's document (the open-board registry's document), or null.
    BoardDocument* document() const;

    // Reads the saved boards again (when the strip comes on screen; also done by itself
    // whenever the open board's id changes).
    void reload();
    bool loaded() const { return m_loaded; }
    const std::vector<Board>& stored() const { return m_stored; }

    // The tabs in order; empty when no board is open.
    std::vector<Board> tabs() const;
    std::optional<QUuid> selected() const;
    // The archive button shows on the selected tab when there are two or more tabs.
    bool canArchive() const { return tabs().size() >= 2; }

    // --- Actions -------------------------------------------------------------------------
    // A click on a tab: another tab asks to switch to its board as last read; the selected
    // tab does nothing.
    void activate(const QUuid& tab);
    // "+": a new workspace named by Workspaces::newName.
    void add();
    // A double click on the selected tab (with the name asked for): renames the open board.
    // False when nothing is open or the name is empty.
    bool rename(const QString& name);
    // The archive button.
    void archive();

Q_SIGNALS:
    // The tabs or their contents changed; the strip redraws.
    void changed();
    // Switch to `target`, a workspace of the same repository as it was last read.
    void switchRequested(const vesk::Board& target);
    // Open `board`, a new workspace, after the leave question; whatever the answer, the board
    // open afterwards is saved so that a new workspace is on disk at once.
    void addRequested(const vesk::Board& board);
    // Archive the open board: after the leave question, save a copy with `archived` set, read
    // the board files again and open Workspaces::afterArchive of them.
    void archiveRequested();

private:
    void follow(BoardDocument* doc);
    void onReplaced();

    BoardSource m_source;
    QPointer<BoardDocument> m_doc;
    std::vector<QMetaObject::Connection> m_docConns;
    std::optional<QUuid> m_loadedFor;
    std::vector<Board> m_stored;
    bool m_loaded = false;
};

} // namespace vesk
