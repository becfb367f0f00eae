/*
 * Paints two overlay widgets that let the mouse through: grid dots glowing round the pointer, and
 * a dashed tile outline with icon and title. In Spotlight, setArea and setPointer both end in
 * place, which moves the widget onto the square round the pointer, clipped to the area, or hides
 * it. Painting then asks the view callback for origin and zoom, takes dots from litDots and drops
 * those under tiles. SpawnGhost keeps just a kind and a title and draws to fill its current
 * geometry.
 */
#include "ink/ui/board_surface_layers.h"

#include "ui_kit/claude_icon.h"
#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "canvas/ui/tile_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace vesk {

// ---- Spotlight -------------------------------------------------------------------------------

Spotlight::Spotlight(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void Spotlight::setArea(const QRect& area)
{
    if (area == m_area)
        return;
    m_area = area;
    place();
}

void Spotlight::setPointer(std::optional<QPointF> at)
{
    if (at == m_pointer)
        return;
    m_pointer = at;
    place();
}

void Spotlight::place()
{
    const double half = kRadius + 2;
    // The 2 extra points leave room for dots at the rim, which are 1.1 in radius. A pointer at
    // (200, 200) gives a square from 48 to 352 on both axes before clipping. m_area starts out
    // null, so nothing shows until setArea has been called.
    const QRect square = m_pointer
        ? QRectF(*m_pointer - QPointF(half, half), QSizeF(2 * half, 2 * half)).toAlignedRect() & m_area
        : QRect();
    if (square.isEmpty()) {
        hide();
        return;
    }
    // toAlignedRect rounds out to whole pixels, so a pointer move of a fraction can leave the
    // square unchanged while the dots' brightness still changes.
    if (square == geometry() && isVisible()) {
        update();
        return;
    }
    setGeometry(square);
    show();
    update();
}

std::vector<std::pair<QPointF, double>> Spotlight::litDots(QPointF pointer, QPointF origin, double zoom)
{
    std::vector<std::pair<QPointF, double>> out;
    // Also keeps zoom off zero for the divisions below and bounds the loops: at 0.35 the reach is
    // about 429 board points, at most 36 columns.
    if (zoom < kMinZoom)
        return out;
    const double step = kGridStep * zoom;
    // The board point under the pointer, and the dot columns and rows within the radius.
    const QPointF board = origin + pointer / zoom;
    const double reach = kRadius / zoom;
    // Dots sit at whole multiples of kGridStep. With origin (0, 0), zoom 1 and pointer (100, 100),
    // the columns run from ceil(-50 / 24) = -2 to floor(250 / 24) = 10; the dot at (96, 96) is
    // 5.66 away and gets alpha 0.296.
    const long i0 = long(std::ceil((board.x() - reach) / kGridStep));
    const long i1 = long(std::floor((board.x() + reach) / kGridStep));
    const long j0 = long(std::ceil((board.y() - reach) / kGridStep));
    const long j1 = long(std::floor((board.y() + reach) / kGridStep));
    for (long j = j0; j <= j1; ++j) {
        for (long i = i0; i <= i1; ++i) {
            const QPointF dot((i * kGridStep - origin.x()) * zoom, (j * kGridStep - origin.y()) * zoom);
            const double d = std::hypot(dot.x() - pointer.x(), dot.y() - pointer.y());
            if (d >= kRadius)
                continue;
            const double t = 1 - d / kRadius;
            out.emplace_back(dot, 0.32 * t * t);
        }
    }
    (void)step;
    return out;
}

void Spotlight::paintEvent(QPaintEvent* event)
{
    if (!m_pointer || !view)
        return;
    const auto [origin, zoom] = view();
    // Only the dots of the part repainted, tested against the tiles over it found once; all in
    // the parent's coordinates.
    const QRectF area = QRectF(event->rect()).translated(pos()).adjusted(-2, -2, 2, 2);
    const QRectF reach(*m_pointer - QPointF(kRadius, kRadius), QSizeF(2 * kRadius, 2 * kRadius));
    const std::optional<QPainterPath> tiles =
        tilesIn ? std::optional<QPainterPath>(tilesIn(area.intersected(reach))) : std::nullopt;
    QPainter p(this);
    p.translate(-pos());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (const auto& [dot, alpha] : litDots(*m_pointer, origin, zoom)) {
        if (!area.contains(dot))
            continue;
        // covered is asked only when tilesIn is not set; with neither, no dot is dropped.
        if (tiles ? tiles->contains(dot) : covered && covered(dot))
            continue;
        p.setBrush(QColor::fromRgbF(1, 1, 1, float(alpha)));
        p.drawEllipse(dot, 1.1, 1.1);
    }
}

// ---- Spawn ghost -----------------------------------------------------------------------------

SpawnGhost::SpawnGhost(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

void SpawnGhost::show(const QString& kind, const QString& title)
{
    if (kind != m_kind || title != m_title) {
        m_kind = kind;
        m_title = title;
        update();
    }
    QWidget::show();
}

void SpawnGhost::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half the 1.5 pen width, so the stroke is not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
    QColor fill = Theme::accent();
    fill.setAlphaF(0.05f);
    QColor stroke = Theme::accent();
    stroke.setAlphaF(0.85f);
    QPainterPath path;
    path.addRoundedRect(r, 12, 12);
    p.fillPath(path, fill);
    QPen pen(stroke, 1.5);
    // Dash lengths count in pen widths, so dividing by 1.5 gives dashes of 7 and gaps of 5.
    pen.setDashPattern({7 / 1.5, 5 / 1.5});
    p.setPen(pen);
    p.drawPath(path);

    // The icon stands on the middle line and the title starts 6 below it. A height of 100 gives an
    // icon of 25; from 136 up it stays at 34.
    const double k = std::min(height() * 0.25, 34.0);
    const QRectF icon(width() / 2.0 - k / 2, height() / 2.0 - k, k, k);
    const double dpr = devicePixelRatioF();
    if (k >= 2) {
        const QPixmap pixmap = m_kind == QLatin1String("claude")
            ? ClaudeLogo::pixmap(int(k), Theme::textSecondary(), dpr)
            : Icons::icon(TileView::symbol(m_kind), Theme::textSecondary()).pixmap(QSize(int(k), int(k)), dpr);
        p.drawPixmap(icon.toRect(), pixmap);
    }
    p.setPen(Theme::textSecondary());
    p.setFont(Theme::systemFont(13, QFont::DemiBold));
    const QRectF label(8, height() / 2.0 + 6, width() - 16, 18);
    p.drawText(label, Qt::AlignCenter, p.fontMetrics().elidedText(m_title, Qt::ElideRight, int(label.width())));
}

} // namespace vesk

#include "moc_board_surface_layers.cpp"
