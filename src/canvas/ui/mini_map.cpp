/*
 * Draws a small panel of the board's tiles with a box for the part now visible, and turns clicks
 * and drags on it into requests to centre the canvas. The visible rectangle and tile frames give a
 * padded world, the world gives a scale and offsets, and these convert between board and panel.
 * Tile changes raise a generation number, while scrolling only asks for a repaint; painting
 * compares generation and mapping to see whether the cached tile picture still holds. A shared
 * clock drives the fade in both directions, and a drag freezes the mapping until release.
 */
#include "canvas/ui/mini_map.h"

#include "ui_kit/theme.h"
#include "board/board_document.h"
#include "canvas/ui/canvas_view.h"
#include "orchestration/orchestration.h"
#include "orchestration/wires.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace MiniMapGeometry {

QRectF visibleRect(QPointF origin, double zoom, QSizeF viewSize)
{
    // Written as a negation so that NaN is caught too; infinity needs the second test. Otherwise a
    // 1200 by 800 view at zoom 2 sees 600 by 400 of the board.
    if (!(zoom > 0) || !std::isfinite(zoom))
        return QRectF(origin, QSizeF(0, 0));
    return QRectF(origin, QSizeF(std::max(0.0, viewSize.width()) / zoom, std::max(0.0, viewSize.height()) / zoom));
}

QRectF world(const QRectF& visible, const std::vector<Tile>& tiles)
{
    // QRectF::united skips empty rectangles; a visible rectangle without size still counts
    // with its origin.
    double left = visible.left(), top = visible.top(), right = visible.right(), bottom = visible.bottom();
    for (const Tile& t : tiles) {
        left = std::min(left, t.frame.left());
        top = std::min(top, t.frame.top());
        right = std::max(right, t.frame.right());
        bottom = std::max(bottom, t.frame.bottom());
    }
    const double w = right - left;
    const double h = bottom - top;
    // The fixed 40 keeps the world from having zero size, which mapping() divides by. A visible
    // area of 1000 by 600 with no tiles outside it gets 90 and 70 on each side, so the world is
    // 1180 by 740.
    const double dx = 0.05 * w + 40;
    const double dy = 0.05 * h + 40;
    return QRectF(QPointF(left - dx, top - dy), QPointF(right + dx, bottom + dy));
}

Mapping mapping(const QRectF& visible, const std::vector<Tile>& tiles)
{
    Mapping m;
    m.world = world(visible, tiles);
    // The smaller ratio fits both sides at one scale, leaving at least 8 panel units around the
    // world; the offsets then centre it along the looser side.
    m.k = std::min((kWidth - 16) / m.world.width(), (kHeight - 16) / m.world.height());
    m.ox = (kWidth - m.k * m.world.width()) / 2;
    m.oy = (kHeight - m.k * m.world.height()) / 2;
    return m;
}

QRectF toPanel(const Mapping& m, const QRectF& r)
{
    return QRectF((r.left() - m.world.left()) * m.k + m.ox, (r.top() - m.world.top()) * m.k + m.oy, r.width() * m.k,
                  r.height() * m.k);
}

QPointF toBoard(const Mapping& m, QPointF p)
{
    // Inverse of toPanel(). With world left -90, k 0.2 and ox 8, panel x 28 gives -90 + 20 / 0.2 =
    // 10, and board x 10 maps back to 28.
    return QPointF(m.world.left() + (p.x() - m.ox) / m.k, m.world.top() + (p.y() - m.oy) / m.k);
}

double cornerRadius(double width)
{
    // Narrow tiles keep a rounding in proportion, 1 at width 4; from width 10 on it stays 2.5.
    return std::min(0.25 * width, 2.5);
}

bool accented(const Tile& tile)
{
    return tile.isTerminal() && tile.kind != QLatin1String("shell");
}

} // namespace MiniMapGeometry

namespace MG = MiniMapGeometry;

namespace {

// Grows in from 0.9 of its size over this long; nothing moves while reduce-motion is on.
constexpr int kPresenceMs = 220;
// The first paint after a change is drawn this far into it, so that it already shows it.
constexpr int kFirstFrameMs = 33;

QColor alpha(QColor c, double a)
{
    // Replaces the colour's own alpha rather than multiplying it.
    c.setAlphaF(a);
    return c;
}

} // namespace

MiniMap::MiniMap(OpenBoard& board, CanvasView* view, QWidget* parent) : QWidget(parent)
{
    setFixedSize(int(MG::kWidth), int(MG::kHeight));
    setToolTip(QStringLiteral("Mini map: click or drag to move there"));
    setAttribute(Qt::WA_TranslucentBackground);
    m_clock.start();
    m_ticker.setInterval(16);
    connect(&m_ticker, &QTimer::timeout, this, [this] {
        if (m_clock.elapsed() >= m_start + m_ms) {
            m_ticker.stop();
            // A fade-out hides the widget only here, once its time is up; a fade-in just stops the
            // ticker, and the update below paints the final state.
            if (m_to == 0)
                hide();
        }
        update();
    });
    if (view) {
        connect(view, &CanvasView::viewportChanged, this, qOverload<>(&QWidget::update));
        connect(view, &CanvasView::viewSizeChanged, this, qOverload<>(&QWidget::update));
        connect(this, &MiniMap::centreRequested, view, &CanvasView::centreOn);
    }
    connect(&board, &OpenBoard::documentChanged, this, &MiniMap::setDocument);
    // The signal reports only later changes, so the current document is taken here.
    setDocument(board.document());
}

void MiniMap::setDocument(BoardDocument* document)
{
    // Only the document's connections are kept in this list, so the canvas connections made in the
    // constructor survive a change of document.
    for (const auto& c : std::as_const(m_connections))
        disconnect(c);
    m_connections.clear();
    m_document = document;
    if (document) {
        auto boardChanged = [this] {
            ++m_generation;
            update();
        };
        // The panel shows where tiles are and what kind they are: what a card shows (an agent
        // ticking a checklist item, say), a title, a session or links leave it as it is.
        constexpr BoardDocument::Parts unseen = BoardDocument::Part::payload | BoardDocument::Part::title
                                                | BoardDocument::Part::session | BoardDocument::Part::links;
        m_connections << connect(document, &BoardDocument::tileChanged, this,
                                 [boardChanged, unseen](const QUuid&, BoardDocument::Parts parts) {
                                     // One part outside the unseen set is enough: title with
                                     // payload is ignored, title with anything else counts.
                                     if ((parts & ~unseen).toInt() != 0)
                                         boardChanged();
                                 });
        m_connections << connect(document, &BoardDocument::tilesInserted, this, boardChanged);
        m_connections << connect(document, &BoardDocument::tilesRemoved, this, boardChanged);
        // No new generation here: while the visible area stays within the tiles' bounds the world
        // is unchanged, so the picture is reused and just the box moves.
        m_connections << connect(document, &BoardDocument::viewportChanged, this, qOverload<>(&QWidget::update));
        m_connections << connect(document, &BoardDocument::replaced, this, boardChanged);
    }
    // Keeps the old document's picture from being reused when both happen to give the same
    // mapping.
    ++m_generation;
    update();
}

MG::Mapping MiniMap::mapping() const
{
    if (m_frozen)
        return *m_frozen;
    if (!m_document)
        return MG::mapping(QRectF(), {});
    const Board& b = m_document->board();
    return MG::mapping(MG::visibleRect(b.viewport.origin, b.viewport.zoom, m_document->placement().view), b.tiles);
}

double MiniMap::presence() const
{
    // With no duration the target holds at once, which also avoids a division by zero.
    if (m_ms <= 0)
        return m_to;
    const double t = std::clamp(double(m_clock.elapsed() - m_start) / m_ms, 0.0, 1.0);
    return m_from + (m_to - m_from) * QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
}

void MiniMap::setShown(bool shown)
{
    const double to = shown ? 1 : 0;
    if (shown && isHidden()) {
        // Coming back: from nothing, whatever was left of a fade-out.
        m_to = 0;
        m_start = m_clock.elapsed();
        // Zero duration makes presence() return m_to, so the fade below starts from 0.
        m_ms = 0;
        show();
    }
    // Repeating the current target leaves a running fade alone instead of restarting it.
    if (m_to == to && (shown || !isHidden()))
        return;
    // Read before the fields it depends on are overwritten, so a fade reversed midway goes on from
    // where it stands.
    m_from = presence();
    m_to = to;
    // At 33 of 220 ms progress is 0.15, which the easing curve turns into a presence of about
    // 0.39.
    m_start = m_clock.elapsed() - kFirstFrameMs;
    m_ms = Wires::reduceMotion() ? 0 : kPresenceMs;
    if (m_ms > 0)
        m_ticker.start();
    else if (!shown)
        hide();
    update();
}

void MiniMap::paintEvent(QPaintEvent*)
{
    const double presence = this->presence();
    if (presence <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const MG::Mapping m = mapping();
    // The picture has one pixel per panel unit, so it is used only under a painter that at most
    // translates. Without a document boxRect() is null, which no QRectF contains, so the panel is
    // then painted directly.
    if (presence >= 1 && p.deviceTransform().type() <= QTransform::TxTranslate
        && QRectF(2, 2, MG::kWidth - 4, MG::kHeight - 4).contains(boxRect(m))) {
        // Fully shown: the tiles from their picture, the box over them. The box keeps clear of
        // the panel's edge (the mapping leaves a margin around the world; a drag's frozen
        // mapping may not), so the edge can be in the picture below it.
        const auto same = [](const MG::Mapping& a, const MG::Mapping& b) {
            return a.world == b.world && a.k == b.k && a.ox == b.ox && a.oy == b.oy;
        };
        if (m_picture.isNull() || m_pictureGeneration != m_generation || !same(m_pictureMapping, m)) {
            m_picture = QPixmap(size());
            m_picture.fill(Qt::transparent);
            QPainter q(&m_picture);
            q.setRenderHint(QPainter::Antialiasing);
            paintPanel(q, m, true);
            m_pictureMapping = m;
            m_pictureGeneration = m_generation;
            ++m_made;
        }
        p.drawPixmap(0, 0, m_picture);
        paintBox(p, m);
        return;
    }
    p.setOpacity(presence);
    // Grows in from 0.9 of its size about the lower right corner.
    const double scale = 0.9 + 0.1 * presence;
    // Moving the corner to the origin and back keeps it fixed while the rest scales.
    p.translate(MG::kWidth, MG::kHeight);
    p.scale(scale, scale);
    p.translate(-MG::kWidth, -MG::kHeight);

    paintPanel(p, m, false);
    paintBox(p, m);
    QPainterPath background;
    background.addRoundedRect(QRectF(0, 0, MG::kWidth, MG::kHeight).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    // Stroked last, since here the box may reach the edge and would otherwise lie over it.
    p.strokePath(background, QPen(Theme::border(), 1));
}

void MiniMap::paintPanel(QPainter& p, const MG::Mapping& m, bool edged) const
{
    QPainterPath background;
    background.addRoundedRect(QRectF(0, 0, MG::kWidth, MG::kHeight).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    p.fillPath(background, alpha(Theme::surface2(), 0.92));
    if (m_document) {
        for (const Tile& t : m_document->board().tiles) {
            const QRectF r = MG::toPanel(m, t.frame);
            const double radius = MG::cornerRadius(r.width());
            QPainterPath path;
            path.addRoundedRect(r, radius, radius);
            p.fillPath(path, MG::accented(t) ? alpha(Theme::accent(), 0.75) : alpha(Theme::textTertiary(), 0.45));
        }
    }
    if (edged)
        p.strokePath(background, QPen(Theme::border(), 1));
}

QRectF MiniMap::boxRect(const MG::Mapping& m) const
{
    if (!m_document)
        return {};
    const Board& b = m_document->board();
    return MG::toPanel(m, MG::visibleRect(b.viewport.origin, b.viewport.zoom, m_document->placement().view));
}

void MiniMap::paintBox(QPainter& p, const MG::Mapping& m) const
{
    if (!m_document)
        return;
    QPainterPath box;
    box.addRoundedRect(boxRect(m), 3, 3);
    p.fillPath(box, alpha(Theme::text(), 0.05));
    p.strokePath(box, QPen(alpha(Theme::text(), 0.7), 1));
}

void MiniMap::moveTo(QPointF panelPoint)
{
    // The mapping is taken at the press and kept for the whole drag: the tiles stay put under
    // the pointer while the canvas moves.
    if (!m_frozen)
        m_frozen = mapping();
    // Uses the frozen mapping even for the first point, so press and drag share one scale.
    Q_EMIT centreRequested(MG::toBoard(*m_frozen, panelPoint));
}

void MiniMap::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    event->accept();
    moveTo(event->position());
}

void MiniMap::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return QWidget::mouseMoveEvent(event);
    event->accept();
    moveTo(event->position());
}

void MiniMap::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    event->accept();
    // The next paint computes the mapping afresh, so the world may rescale only now that the
    // pointer has let go.
    m_frozen.reset();
    update();
}

} // namespace vesk

#include "moc_mini_map.cpp"
