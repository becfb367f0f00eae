#pragma once
// Keeps the canvas's items in step with the open board's document: one tile item per tile,
// made when the document inserts the tile, updated from the parts a change names, removed when
// the tile leaves; the selection marked; new tiles that appear outside the view scrolled into
// view. It follows the document's precise signals and never compares boards; a replaced board
// (another board opened) is rebuilt whole.
//
// A card's widget is made when its tile first comes near the view (within half a view of it);
// until then the tile shows its chrome over an empty body. Consoles are made whole at once.
//
// One way only: it reads the document and writes items. What the user does on an item comes
// back as a signal, which the bridge turns into an edit.
//
// Main thread only.
#include "board/board_fwd.h"
#include "board/tile_parts.h"
#include "orchestration/orchestration.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QUuid>

class QTimer;

#include <optional>
#include <vector>

class QGraphicsItem;
class QGraphicsObject;

namespace vesk {

class CanvasView;
struct CardContext;
class ConnectMode;
class GroupHalo;
class TileView;
class WireLayer;

class CanvasSync : public QObject {
    Q_OBJECT
public:
    // Its tile items toggle and end connect mode in `connectMode` (which outlives it).
    // Cards are made with `cards` (owned elsewhere, outliving the synchronisation).
    CanvasSync(CanvasView& view, ConnectMode& connectMode, const CardContext& cards, QObject* parent = nullptr);
    ~CanvasSync() override;

    // Shows `document` (none: an empty canvas). The first pass after this never scrolls.
    void setDocument(BoardDocument* document);
    BoardDocument* document() const;

    void setSelection(const QSet<QUuid>& ids);
    // The orchestrator in connect mode, or none.
    void setConnecting(std::optional<QUuid> tile);
    std::optional<QUuid> connecting() const { return m_connecting; }

    TileView* tileView(const QUuid& id) const { return m_views.value(id); }
    // The tiles show this zoom (level of detail, the width of their resize band).
    void setZoom(double zoom);

    GroupHalo* halo(const QUuid& group) const { return m_halos.value(group); }
    WireLayer* wireLayer() const { return m_wires; }
    // The group whose halo is selected, if any; unselecting clears every halo.
    std::optional<QUuid> selectedGroup() const;
    void unselectHalos();
    // The group being moved or resized right now.
    std::optional<QUuid> draggingGroup() const { return m_draggingGroup; }
    int tileViewCount() const { return int(m_views.size()); }
    // How many tiles still wait for their content to be made.
    int waitingContentCount() const { return int(m_waiting.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    // Intents from the tile items, in board points.
    void frameChangeRequested(const QUuid& tile, const QRectF& frame);
    void closeRequested(const QUuid& tile);
    void duplicateRequested(const QUuid& tile);
    void restartRequested(const QUuid& tile);
    void toggleSelectRequested(const QUuid& tile);
    void sessionChangeRequested(const QUuid& tile, const QUuid& session);
    void contextMenuRequested(const QUuid& tile, const QPoint& screenPos);
    void groupMenuRequested(const QUuid& group, const QPoint& screenPos);
    // The end of a group move or resize: the members' frames, for one edit.
    void groupFramesChangeRequested(const QHash<QUuid, QRectF>& frames);
    void commandRequested(const vesk::Canvas::Command& command);
    // A step of a move or resize that the tile shows already (wires follow it).
    void liveMove(const QUuid& tile, const QRectF& frame);

private:
    // Makes views for `ids`; with `reveal`, scrolls to those of them not in `quiet`.
    void insert(const QList<QUuid>& ids, bool reveal, const QList<QUuid>& quiet = {});
    // Tiles leave the scene at once. A board left for another document deletes its items at
    // once; tiles the board removed are deleted after the event being handled (it may be their
    // own click); the items of a board replaced by another are deleted a few at a time after the
    // new board's first frame, so the switch shows without waiting for them.
    enum class Removal { now, afterEvent, afterFrame };
    void remove(const QList<QUuid>& ids, Removal when);
    // Makes the items of the board's tiles anew; `old` says when the items there were go.
    void rebuild(Removal old);
    // A board that replaced another shows whole in the window's next frame: right before the
    // window repaints (the tabs, the top bar), once every follower of the replacement has handled
    // it, the window's pending layouts settle, the visible cards are made and the scene hands its
    // changes to the view. Left to their own turn, the layouts and the scene would follow that
    // repaint, and the board would show a frame later, a frame held back by the window's pace.
    void showReplacementNext();
    void update(const QUuid& id, TileParts parts);
    void makeView(const Tile& tile);
    // Makes the content of waiting tiles, a batch at a time, nearest the centre first: within
    // the visible area (`Reach::visible`) or also within half a view around it (`Reach::near`).
    // Returns whether tiles within that reach still wait. The visible ones are made as soon as
    // they show (scheduleContent: the next turn); the others, and the deletion of a replaced
    // board's items, wait for the view's next frame, or a moment when none comes
    // (scheduleBackground), then go on turn by turn.
    enum class Reach { visible, near };
    bool makeContent(Reach reach);
    void makeVisibleContent();
    void scheduleContent();
    void scheduleBackground();
    void queueBackgroundStep();
    void backgroundStep();
    void markSelection();
    void markConnect();
    void syncHalos();
    GroupHalo* makeHalo(const BoardGroup& group, int index);
    // Moves the selected tiles other than `dragged` by `delta` while `dragged` is moved.
    void moveAlong(const QUuid& dragged, QPointF delta);
    void moveGroup(const QUuid& group, QPointF delta);
    void resizeGroup(const QUuid& group, const QRectF& frame);
    void endGroupGesture(const QUuid& group);
    std::vector<QUuid> membersWithViews(const QUuid& group) const;

    CanvasView& m_view;
    ConnectMode& m_connectMode;
    const CardContext& m_cards;
    QPointer<BoardDocument> m_document;
    QList<QMetaObject::Connection> m_connections;
    QHash<QUuid, TileView*> m_views;
    QSet<QUuid> m_waiting;
    bool m_contentScheduled = false;
    // The window whose next repaint is to show the replacing board.
    QPointer<QWidget> m_replacementWindow;
    // The items of a replaced board, waiting to be deleted.
    std::vector<QPointer<QGraphicsObject>> m_leaving;
    // Running while background work waits for the view's next frame; it goes on without one
    // when the view does not paint.
    QTimer* m_noFrame = nullptr;
    bool m_stepQueued = false;
    QHash<QUuid, QRectF> m_moving;
    WireLayer* m_wires = nullptr;
    QHash<QUuid, GroupHalo*> m_halos;
    std::optional<QUuid> m_draggingGroup;
    // The halo frame and the member frames at the start of a group resize.
    std::optional<std::pair<QRectF, QHash<QUuid, QRectF>>> m_resizeStart;
    QSet<QUuid> m_selection;
    std::optional<QUuid> m_connecting;
};

} // namespace vesk
