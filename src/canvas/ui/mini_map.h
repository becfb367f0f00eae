#pragma once
// A small overview of the open board in the window's lower right corner: every tile as a filled
// rectangle at its board position, all scaled to fit a 200 × 128 panel, and the part of the
// board on screen as a box over them. Pressing or dragging in the panel centres the canvas on
// the board point under the pointer (centreRequested); the panel never edits the board.
//
// Main thread only.
#include "board/board_fwd.h"

#include <QElapsedTimer>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

class QPainter;

namespace vesk {

class BoardDocument;
class CanvasView;
class OpenBoard;

namespace MiniMapGeometry {

constexpr double kWidth = 200;
constexpr double kHeight = 128;

// Board rectangle `world` shown at `k` panel points per board point, its top-left corner at
// (ox, oy) of the panel.
struct Mapping {
    QRectF world;
    double k = 1;
    double ox = 0;
    double oy = 0;
};

// The board rectangle on screen: the viewport's origin, the view's size over the zoom. No size
// before the view is laid out, or for a zoom that is not positive.
QRectF visibleRect(QPointF origin, double zoom, QSizeF viewSize);
// The visible rectangle joined with every tile frame, grown by 5 % of each side plus 40.
QRectF world(const QRectF& visible, const std::vector<Tile>& tiles);
Mapping mapping(const QRectF& visible, const std::vector<Tile>& tiles);
QRectF toPanel(const Mapping& m, const QRectF& board);
QPointF toBoard(const Mapping& m, QPointF panel);
// The corner radius of a tile drawn `width` panel points wide.
double cornerRadius(double width);
// Whether a tile is drawn in the accent colour: a console other than a plain shell.
bool accented(const Tile& tile);

} // namespace MiniMapGeometry

class MiniMap : public QWidget {
    Q_OBJECT
public:
    // Shows the board open in `board` (following it to the next one; `board` outlives the
    // panel), repaints with every step of `view` and centres it where the panel is pressed.
    explicit MiniMap(OpenBoard& board, CanvasView* view = nullptr, QWidget* parent = nullptr);

    // The mapping the panel draws with now: the one taken at the press during a drag.
    MiniMapGeometry::Mapping mapping() const;
    bool frozen() const { return m_frozen.has_value(); }

    // Shows the panel growing in from its lower right corner, or lets it fade out and hide.
    Q_INVOKABLE void setShown(bool shown);
    // 0 hidden, 1 fully shown.
    double presence() const;

    QSize sizeHint() const override { return QSize(int(MiniMapGeometry::kWidth), int(MiniMapGeometry::kHeight)); }

    // How many times the panel with its tiles has been drawn as a picture. The panel lies over
    // the canvas and is painted with every canvas frame: the tiles are drawn once per board
    // change and mapping, the box over them on every paint.
    int picturesMade() const { return m_made; }

Q_SIGNALS:
    // A press or drag in the panel: the board point to centre the canvas on.
    void centreRequested(QPointF boardPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void setDocument(BoardDocument* document);
    void moveTo(QPointF panelPoint);
    // The background and the tiles (and the edge, when `edged`); the box of the part on screen.
    void paintPanel(QPainter& painter, const MiniMapGeometry::Mapping& m, bool edged) const;
    void paintBox(QPainter& painter, const MiniMapGeometry::Mapping& m) const;
    QRectF boxRect(const MiniMapGeometry::Mapping& m) const;

    QPointer<BoardDocument> m_document;
    QList<QMetaObject::Connection> m_connections;
    std::optional<MiniMapGeometry::Mapping> m_frozen;
    // The panel's background, tiles and edge at full size, for the mapping and board
    // generation it was drawn for.
    QPixmap m_picture;
    MiniMapGeometry::Mapping m_pictureMapping;
    quint64 m_generation = 0;
    quint64 m_pictureGeneration = 0;
    int m_made = 0;

    double m_from = 1;
    double m_to = 1;
    qint64 m_start = 0;
    int m_ms = 0;
    QElapsedTimer m_clock;
    QTimer m_ticker;
};

} // namespace vesk
