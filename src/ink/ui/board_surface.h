#pragma once
// The board's root view: the tile canvas at the bottom, the pointer's spotlight on the dot grid
// above it, the drawing layer (a transparent web view running the drawing editor) over the
// whole canvas, and the spawn ghost on top. One surface lives as long as the window's board
// area; it makes at most one drawing layer per board shown and lets the one before write its
// last strokes first.
//
// The web view costs a web engine with its processes and frame loop, so a board shows its
// saved drawing as a still (ink/ui/drawing_still.h: a picture in the canvas's scene, and the
// shapes for clicks and placement) until the editor is needed: a drawing tool chosen, the
// pointer over a drawn shape, an image or a diagram to put in, an export (wake, withEditor).
// The still stands in until the editor has drawn the board's view.
//
// It keeps the drawing layer in step with the canvas: the view (once the board has been still
// for 0.1 s; while it moves a raster of the drawing, placed in the canvas's scene, moves with
// the tiles), the drawn shapes (for the layer's clicks and the placement of new tiles), the
// tool. While a layer of the window lies over the board (a studio, a sheet, a panel) the live
// drawing layer gives way to the raster, since the page is composited above every widget of
// the window; for the same reason it keeps to the part of the board the chrome leaves free.
// It carries the drawing notifications to the layer, passes files dropped on the layer
// to the canvas (images go into the drawing), scrolls to inserted diagrams, runs the
// one-second diagram watcher and installs the board keys.
//
// Main thread only.
#include <QImage>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QGraphicsPathItem;
class QGraphicsPixmapItem;

namespace vesk {

class BoardCanvas;
class BoardKeysMonitor;
class CanvasView;
class Ink;
class InkLayer;
class Orders;
class RadialMenu;
class SpawnGhost;
class Spawner;
class Spotlight;
struct WindowState;

class BoardSurface : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSettleMs = 100;
    static constexpr int kRasterAfterShapesMs = 300;

    // Takes `bridge`'s canvas view in as its bottom layer (and owns it from now on; the bridge
    // must go first). Its ghost follows the window's spawner in `windowState`; its board keys
    // act on `windowState` and the radial menu `radial`. The drawing layers mirror into `state` and serve the
    // editor page from `pageFolder`. Diagrams and attachments go to the consoles of `orders`
    // (`windowState`, `radial`, `orders` and `state` outlive the surface).
    BoardSurface(WindowState& windowState, RadialMenu& radial, Orders& orders, BoardCanvas* bridge, Ink& state,
                 std::optional<QString> pageFolder, QWidget* parent = nullptr);
    ~BoardSurface() override;

    CanvasView* canvas() const;
    BoardCanvas* bridge() const;
    // The drawing layer of the board shown; none without a board, or while the still stands in
    // for the drawing.
    InkLayer* ink() const;
    // Makes the drawing layer of the board shown when it has none yet (the editor is needed);
    // none without a board or once torn down, and none yet while the layer left on this board
    // still writes its last strokes, or while the window is composed for the editor's web view
    // under a still of itself (it is made once they are written, or right after the window is).
    InkLayer* wake();
    // Runs `fn` on the drawing layer once its editor takes calls (at once when it does), making
    // the layer first when needed (or once it can be made). False (and `fn` never runs) without
    // a board.
    bool withEditor(std::function<void(InkLayer&)> fn);
    // Exports the whole drawing as a PNG image (making the layer first when needed); nothing
    // once torn down.
    void exportDrawing();
    // Exports the selected part of the drawing; nothing without a layer.
    void exportSelection();
    const std::optional<QUuid>& board() const { return m_board; }
    BoardKeysMonitor* keys() const { return m_keys; }

    // The drawing layer's file for a saved board (in the boards folder).
    static QString drawingFile(const QUuid& board);

    // Shows the drawing of `board` (none: no drawing) at once, as a still made away from the main
    // thread: the layer of the board before is hidden, writes its last strokes and goes once they
    // are written (or after about a second); back on a board whose own layer is still writing,
    // the board's still and editor wait for it, never the caller. The same board again changes
    // nothing. The drawing of a board that is `saved` (one with a repository folder) is its
    // drawing file; that of a board that is never saved goes with its layer, as the board goes
    // when it is left, and leaves no file behind.
    void showBoard(const std::optional<QUuid>& board, bool saved);
    // Writes the last strokes and stops: the drawing layer goes, the watcher and the keys stop.
    void teardown();

    // Scrolls so that the middle of `r` (board points) is in the middle of the view, as far as
    // the board allows; the zoom stays.
    void reveal(const QRectF& r);
    // One pass of the agent-diagram watcher for the board shown (it runs once a second while
    // diagrams are awaited). A finished diagram wakes the layer.
    void checkDrawings();
    // Files dropped on the board at a board point: images into the drawing, the rest to the
    // canvas (as tiles).
    void dropFiles(const QList<QUrl>& urls, QPointF boardPoint);

    // Motion: the board moves (the raster stands in for the drawing when there is one).
    bool moving() const { return m_moving; }
    int motion() const { return m_motion; }
    const std::optional<std::pair<QImage, QRectF>>& snapshot() const { return m_snapshot; }
    QGraphicsPixmapItem* rasterItem() const { return m_raster; }
    // Whether the live drawing layer shows (false while the raster stands in).
    bool liveShown() const { return m_live; }
    // Whether the raster shows at a point of the surface: where it stands in for the live
    // layer, and, while the live layer keeps to a part of the surface, round that part.
    bool rasterShownAt(QPointF surfacePoint) const;

    // While covered, the live layer is out of sight and the raster stands in for it; it comes
    // back when uncovered (and the board is not moving).
    void setCovered(bool covered);
    bool covered() const { return m_covered; }
    // The part of the surface (its coordinates) that the window's chrome leaves free: the live
    // layer lies there only and the editor is told where that is on the board. Empty or
    // outside the surface: the whole surface.
    void setLiveArea(const QRect& area);
    // Where the live layer lies while shown (surface coordinates).
    QRect liveArea() const;
    SpawnGhost* ghost() const { return m_ghost; }
    Spotlight* spotlight() const { return m_spotlight; }

    // The pointer over the board (surface coordinates); none when it left.
    void moveSpotlight(std::optional<QPointF> at);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void connectLayer();
    void loadStill();
    void takeStill(int token, const QList<QRectF>& shapes, const std::optional<std::pair<QImage, QRectF>>& picture);
    bool overShape(QPointF surfacePoint) const;
    void followDiagrams();
    void observe();
    void viewportChanged();
    void beginMotion();
    void endMotion();
    void refreshSnapshot(int afterMs);
    void applyLive();
    void clipRaster();
    void followCorner();
    void showRaster();
    void updateGhost();
    void placeLayers();

    Spawner& m_spawner;
    Orders& m_orders;
    QPointer<BoardCanvas> m_bridge;
    Ink& m_state;
    std::optional<QString> m_pageFolder;
    QPointer<CanvasView> m_canvas;
    QPointer<InkLayer> m_ink;
    // Layers of boards left, still writing their last strokes.
    std::vector<QPointer<InkLayer>> m_retiring;
    void retire(InkLayer* ink);
    // The layer left on the board of `file` that is still writing, if any, becomes m_awaited:
    // the board's still and editor are made once it has gone.
    void awaitRetiring(const QString& file);
    QPointer<InkLayer> m_awaited;
    bool m_wakeWanted = false;  // the editor was asked for while m_awaited wrote
    bool m_composing = false;   // the editor waits for the window to be composed for it
    int m_shown = 0;            // counts boards shown: what waited for a board left is dropped
    // Waits (up to about a second each) for every retiring layer and deletes them (teardown).
    void finishRetiring();
    std::optional<QUuid> m_board;
    std::optional<QString> m_file;  // the drawing file of the board shown, when it is saved
    bool m_showing = false;         // a board is shown (its still, or its layer)
    // The shapes drawn (board coordinates), from the still or the editor.
    QList<QRectF> m_shapes;
    // Calls waiting for the editor of the layer being made.
    std::vector<std::function<void(InkLayer&)>> m_pending;
    // The tool given to a new editor once it was ready, until the page reports it.
    std::optional<QString> m_toolSent;
    int m_stillToken = 0;  // the still wanted: one made for a board left is dropped
    BoardKeysMonitor* m_keys = nullptr;
    Spotlight* m_spotlight = nullptr;
    SpawnGhost* m_ghost = nullptr;
    QGraphicsPixmapItem* m_raster = nullptr;
    QGraphicsPathItem* m_rasterClip = nullptr;  // the raster's parent: keeps it out of the live area
    QTimer m_watcher;
    QTimer m_settle;
    QTimer m_snapshotPending;
    std::optional<std::pair<QImage, QRectF>> m_snapshot;
    std::optional<QPointF> m_mouse;
    bool m_moving = false;
    bool m_live = false;
    bool m_waking = false;  // the still stands in until the new layer's editor has drawn the view
    bool m_motionHidden = false;  // the raster stands in while the board moves
    bool m_covered = false;
    QRect m_liveArea;
    QPoint m_viewCorner;  // the live layer's corner when the editor was last given the view
    bool m_tornDown = false;
    int m_motion = 0;
};

} // namespace vesk
