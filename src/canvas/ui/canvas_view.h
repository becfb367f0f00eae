#pragma once
// The board canvas: a QGraphicsView over a 24000 x 24000 point scene whose coordinates are board
// points. It owns the viewport (origin and zoom, kept as doubles and applied as the view's
// scene rectangle and scale; no scroll bars), zoom steps and gestures, fitting, framing,
// centring and focusing, the pointer on the empty board (placing the armed tile, clearing the
// selection, the marquee, panning with Space held or the middle button), file drops and paste.
// The board's single keys (Space, Delete, Esc, the tool letters) are the board surface's key
// monitor's: it holds Space through setSpaceHeld.
//
// The view never edits the board: it reports intents as signals (or asks hooks that answer),
// and the bridge turns them into edits of the open board's document. Tile items are placed in
// the scene by the synchronisation, which registers them here by tile id.
//
// Main thread only.
#include <QDateTime>
#include <QGraphicsView>
#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QRegion>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <deque>
#include <vector>

class QGraphicsRectItem;
class QVariantAnimation;

namespace vesk {

class LivePage;

class CanvasView : public QGraphicsView {
    Q_OBJECT
public:
    // Tiles paint a cached picture below this zoom.
    static constexpr double kDetailZoom = 0.4;
    // The zoom refresh of the tiles runs this long after the last change of zoom.
    static constexpr int kZoomRefreshMs = 150;
    static constexpr int kZoomAnimationMs = 160;
    // An animated zoom starts this far in, so that its first frame already shows the change.
    static constexpr int kZoomFirstFrameMs = 33;

    explicit CanvasView(QWidget* parent = nullptr);
    ~CanvasView() override;

    // --- Viewport ---------------------------------------------------------------------------
    QPointF origin() const { return m_origin; }
    double zoom() const { return m_zoom; }
    // The board rectangle on screen.
    QRectF visibleRect() const;
    // Shows `origin` at `zoom` (zoom clamped, origin kept on the board); emits viewportChanged
    // when either changed.
    void setViewport(QPointF origin, double zoom);
    void scrollTo(QPointF origin) { setViewport(origin, m_zoom); }
    // Scrolls to `origin` over `ms` milliseconds (every step is a scroll step).
    void animateScrollTo(QPointF origin, int ms);
    // A board file's viewport: the zoom as CanvasGeometry::restoredZoom reads it, the origin
    // kept on the board. Emits viewportChanged once.
    void restoreViewport(QPointF origin, double zoom);

    // Zoom steps about the middle of the view, animated unless `animated` is false; a step
    // taken during an animation continues from where that animation was going.
    void zoomBy(double factor, bool animated = true);
    void zoomTo(double zoom, bool animated = true);
    void zoomIn() { zoomBy(1.25); }
    void zoomOut() { zoomBy(0.8); }
    void zoomReset();
    // A zoom step by name, as the menus, buttons and keys ask for it: "in", "out" and "fit"
    // (fitAll); any other text returns to 100 %.
    void applyZoom(const QString& how);
    // The zoom the running animation ends at, or the zoom.
    double targetZoom() const;
    // Zoom and origin that show `r` inside the fit margins (no animation).
    void fit(const QRectF& r);
    // Fits every tile; nothing without tiles.
    void fitAll();
    // Fits these tiles with a margin; ids without a tile item are skipped; nothing when none
    // has one.
    void frameTiles(const QList<QUuid>& ids);
    void centreOn(QPointF boardPoint);
    // Centres a tile, brings it to the front and gives its content the keyboard.
    void focusTile(const QUuid& id);
    // Dissolves the group whose halo is selected (ungroupRequested); a beep when none is. Nothing
    // while the view is not on screen.
    void ungroupSelected();

    // The zoom last handed to the tiles, and whether a refresh is waiting.
    double hostZoom() const { return m_hostZoom; }
    bool zoomRefreshPending() const { return m_zoomRefresh.isActive(); }
    // Time of the last zoom gesture (pinch, Ctrl+wheel); a click right after one is dropped by
    // the tile contents.
    // Only moves forward.
    QDateTime lastZoomGesture() const { return m_lastZoomGesture; }
    // The live pages over the canvas whose views are hidden, oldest first (LivePage keeps the
    // list: more than its limit and the oldest view goes).
    std::deque<LivePage*>& hiddenPages() { return m_hiddenPages; }

    // --- Tiles ------------------------------------------------------------------------------
    // The synchronisation registers each tile's item (already in the scene) under its id; the
    // view stacks it above every other tile.
    void addTile(const QUuid& id, QGraphicsItem* item);
    void removeTile(const QUuid& id);
    QGraphicsItem* tileItem(const QUuid& id) const { return m_tiles.value(id); }
    QList<QUuid> tileIds() const { return m_tiles.keys(); }
    // The tile an item belongs to (the item itself or one of its ancestors), if any.
    std::optional<QUuid> tileAt(QGraphicsItem* item) const;
    // Puts the tile above every other tile (a rising z, never a re-add).
    void bringToFront(const QUuid& id);
    // The board rectangle a tile item covers.
    QRectF tileFrame(const QUuid& id) const;
    // Items that count as the empty board for the pointer (the wire layer).
    void addBackgroundItem(QGraphicsItem* item);

    // The selection as the bridge holds it; the view reads it for the marquee and clicks.
    void setSelectedIds(const QSet<QUuid>& ids) { m_selected = ids; }
    const QSet<QUuid>& selectedIds() const { return m_selected; }
    // Rubber-band selection: `base` plus the tiles whose frame meets `r`; requests it only when
    // it differs from the selection.
    void selectIn(const QRectF& r, const QSet<QUuid>& base);

    // --- Hooks set by the bridge -------------------------------------------------------------
    // Offers a click on the empty board to the armed tile; true when a tile was placed.
    std::function<bool(QPointF boardPoint)> placeHook;
    // The group whose halo is selected, if any.
    std::function<std::optional<QUuid>()> selectedGroupHook;
    // Clears the halo selection before a click on the empty board is handled.
    std::function<void()> unselectHalosHook;
    // Gives a tile's content (its terminal) the keyboard; false when it has none.
    std::function<bool(const QUuid&)> focusContentHook;

    // Whether the view itself (not a terminal, card field or web view inside it) has the keys.
    bool hasCanvasFocus() const;
    bool spaceHeld() const { return m_spaceHeld; }
    // Space held down: a drag on the board pans it, under the open hand (pushed once, popped
    // when let go; a pan under way keeps its own cursor until the button goes up).
    void setSpaceHeld(bool held);
    // How many cursors this view has pushed onto the application's cursor stack right now.
    int pushedCursors() const { return m_pushedCursors; }
    QGraphicsRectItem* marqueeItem() const { return m_marquee; }
    // Whether the view has painted its first frame (what the first frame does not show waits
    // for framePainted until then).
    bool hasPainted() const { return m_painted; }

    // --- Covers ------------------------------------------------------------------------------
    // A widget of the window that lies over the board (a rail). `solid` gives the part of it, in
    // its own coordinates, that hides the board wholly; it is empty while the widget is
    // see-through. A small change of the board (a console printing) is repainted around the
    // covers: not under their solid part, and under the rest of their rectangle (their
    // antialiased corners) at most every kCoverEdgeMs, so a widget over a printing console
    // and the buttons on it are not repainted with every frame of the console.
    static constexpr int kCoverEdgeMs = 250;
    void addCover(QWidget* cover, std::function<QRegion()> solid);
    // Repaints `sceneRect`, a small changing part of the board, around the covers.
    void updateUnderCovers(const QRectF& sceneRect);

Q_SIGNALS:
    // Every scroll and zoom step.
    void viewportChanged(QPointF origin, double zoom);
    // A tile came, went, moved, changed size or was brought to the front.
    void tilesRestacked();
    // The view's size changed (the placement of new tiles follows it).
    void viewSizeChanged(QSizeF size);
    // The view has painted a frame (work that can wait for the picture follows it).
    void framePainted();
    // The tiles should show this zoom (once per burst of zoom changes).
    void zoomRefreshed(double zoom);
    void selectRequested(const QSet<QUuid>& ids);
    void backgroundClicked();
    void dropRequested(const QList<QUrl>& urls, QPointF boardPoint);
    void pasteRequested(std::optional<QPointF> boardPoint);
    void ungroupRequested(const QUuid& group);
    void backgroundMenuRequested(QPointF boardPoint, QPoint screenPos);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int, int) override {}

private:
    void applyViewport();
    // The board moved under a pointer at rest: the items now under it are told, as a move of the
    // pointer would tell them.
    void followPointer();
    void zoomAbout(double next, QPointF anchor);
    void zoomMaybeChanged();
    void stampZoomGesture();
    void refreshZoom();
    // The item under a view point that is not part of the empty board.
    QGraphicsItem* itemUnder(QPoint viewPos) const;
    bool dropsOnItem(QPoint viewPos) const;
    void pushCursor(Qt::CursorShape shape);
    void popCursor();
    void startPan(QPoint viewPos);
    void endPan();
    void releaseSpace();

    QGraphicsScene* m_scene = nullptr;
    QPointF m_origin;
    double m_zoom = 1;
    double m_hostZoom = 1;
    QTimer m_zoomRefresh;
    QVariantAnimation* m_zoomAnimation = nullptr;
    QVariantAnimation* m_scrollAnimation = nullptr;
    double m_zoomTarget = 1;
    QDateTime m_lastZoomGesture;
    std::deque<LivePage*> m_hiddenPages;

    QHash<QUuid, QGraphicsItem*> m_tiles;
    QHash<QGraphicsItem*, QUuid> m_tileOf;
    QSet<QGraphicsItem*> m_background;
    double m_topZ = 0;
    QSet<QUuid> m_selected;

    // Pointer gestures on the empty board.
    std::optional<QPointF> m_marqueeStart;
    QSet<QUuid> m_marqueeBase;
    bool m_dragged = false;
    QGraphicsRectItem* m_marquee = nullptr;
    std::optional<QPoint> m_panLast;
    bool m_panning = false;
    bool m_spaceHeld = false;
    bool m_painted = false;
    int m_pushedCursors = 0;

    struct Cover {
        QPointer<QWidget> widget;
        std::function<QRegion()> solid;
    };
    std::vector<Cover> m_covers;
    // The covers' edges left out of repaints until m_coverEdges runs out.
    QRegion m_heldEdges;
    QTimer m_coverEdges;

    // The dot grid as a tile of a few cells at the magnification last painted, repeated over
    // the background.
    QPixmap m_dots;
    double m_dotsCell = 0; // device pixels per grid step the tile was made for
    int m_dotsCells = 0;   // grid steps per side of the tile
};

} // namespace vesk
