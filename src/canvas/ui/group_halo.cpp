/*
 * Draws a frame around a group's tiles and turns presses on it into signals. setGroup and setFrame
 * supply the text and size; relayout turns these and the selection into the text widths, header
 * rectangle and shape that painting, hit testing and the press handlers read, so a change to them
 * needs a relayout. A press picks move or resize, pointer moves emit steps once past the click
 * slop, and the release either ends the gesture or counts as a click. An engaged m_dragLast marks
 * a left press under way.
 */
#include "canvas/ui/group_halo.h"

#include "board/board.h"
#include "ui_kit/theme.h"
#include "orchestration/ui/wire_layer.h"
#include "orchestration/wires.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLineF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace vesk {

namespace {

constexpr double band = 14;        // the border band on the sides and at the bottom
constexpr double headerBand = 34;  // the band on top
constexpr double headerHeight = 32;
constexpr double handleSize = 14;
constexpr double cornerReach = 14; // a press nearer than this to a corner resizes
constexpr double clickSlop = 3;    // movement below this is a click

const QString bullet = QStringLiteral("\u25CF  ");
const QString chevron = QStringLiteral("  \u2304");

// relayout measures with the same three fonts that paint draws with; if the two differed, the name
// and summary would start at the wrong x.
QFont bulletFont()
{
    return Theme::systemFont(10);
}

QFont nameFont()
{
    QFont f = Theme::systemFont(11, QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    return f;
}

QFont summaryFont()
{
    QFont f = Theme::systemFont(10.5);
    return f;
}

} // namespace

const QList<QColor>& GroupHalo::palette()
{
    // Built once, on first use, in the order of Wires::groupPalette, so an index from
    // Wires::paletteIndex picks the matching colour.
    static const QList<QColor> colours = [] {
        QList<QColor> out;
        for (const Wires::Colour c : Wires::groupPalette())
            out.append(WireLayer::color(c));
        return out;
    }();
    return colours;
}

QColor GroupHalo::colorFor(const Board::Group& group, int position)
{
    return palette().at(Wires::paletteIndex(group, position));
}

GroupHalo::GroupHalo(const Board::Group& group, int index, Orchestration* orchestration, QGraphicsItem* parent)
    : QGraphicsObject(parent), m_id(group.id), m_orchestration(orchestration), m_color(Pastel::lilac())
{
    setZValue(zValue);
    // Other buttons are not taken, so a middle press goes on to what lies beneath the halo.
    setAcceptedMouseButtons(Qt::LeftButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    // Like a tile's chrome: a screen-sized picture, copied while nothing it shows changes.
    setCacheMode(DeviceCoordinateCache);
    // The null frame leaves the size unset; the halo covers no tiles until setGroup or setFrame
    // gives it one.
    setGroup(group, QRectF(), index);
    // setGroup skips its own relayout when the group equals the defaults (no name, no members, the
    // initial colour), so the shape is built here in any case.
    relayout();
}

void GroupHalo::setGroup(const Board::Group& group, const QRectF& membersFrame, int index, int running)
{
    const QColor c = colorFor(group, index);
    const int count = int(group.members.size());
    if (group.name != m_name || c != m_color || count != m_count || running != m_running) {
        prepareGeometryChange(); // the header's width follows its text
        m_name = group.name;
        m_color = c;
        m_count = count;
        m_running = running;
        relayout();
        update();
    }
    // A null members frame updates the text and colour only and keeps the current frame.
    if (!membersFrame.isNull())
        setFrame(Wires::haloFrame(membersFrame));
}

void GroupHalo::setFrame(const QRectF& frame)
{
    // A pure move skips the relayout, because everything relayout works out is in local
    // coordinates and depends on the size, not the position.
    if (frame.size() != m_size) {
        prepareGeometryChange();
        m_size = frame.size();
        relayout();
    }
    setPos(frame.topLeft());
}

void GroupHalo::setSelectedLook(bool selected)
{
    if (selected == m_selected)
        return;
    prepareGeometryChange(); // the handles take the pointer only while selected
    m_selected = selected;
    relayout();
    update();
}

// The link state changes only the border's colour and width, so a repaint is enough and the shape
// stays as it is.
void GroupHalo::setConnect(std::optional<bool> linked)
{
    if (linked == m_connect)
        return;
    m_connect = linked;
    update();
}

QString GroupHalo::summary(int count, int running)
{
    if (running <= 0)
        return QString::number(count) + QStringLiteral(" \u00B7 idle");
    return QString::number(count) + QStringLiteral(" \u00B7 ") + QString::number(running)
           + QStringLiteral(" running");
}

QString GroupHalo::headerText() const
{
    return bullet + m_name.toUpper() + QStringLiteral("   ") + summary(m_count, m_running) + chevron;
}

QString GroupHalo::accessibleName() const
{
    QString text = headerText();
    // The chevron string includes its two leading spaces, so they go with it: "Group ●  NAME   4 ·
    // idle".
    if (text.endsWith(chevron))
        text.chop(chevron.size());
    return QStringLiteral("Group ") + text;
}

QRectF GroupHalo::headerRect() const
{
    return m_header;
}

// The shape is the frame less its inner rectangle, plus the header and, while selected, a disc at
// each corner. Presses inside the inner rectangle therefore miss the halo, and the outer part of a
// handle can be grabbed only while selected.
void GroupHalo::relayout()
{
    ++m_geometryBuilds;
    m_summaryText = QStringLiteral("   ") + summary(m_count, m_running) + chevron;
    m_bulletWidth = QFontMetricsF(bulletFont()).horizontalAdvance(bullet);
    m_nameWidth = QFontMetricsF(nameFont()).horizontalAdvance(m_name.toUpper());
    const double textWidth = m_bulletWidth + m_nameWidth + QFontMetricsF(summaryFont()).horizontalAdvance(m_summaryText);
    // The header is 40 wider than its text but never wider than the halo: text of 190 in a halo of
    // 200 gives 200, not 230.
    m_header = QRectF(0, 0, std::min(textWidth + 40, m_size.width()), headerHeight);

    QPainterPath outer;
    outer.addRect(QRectF(QPointF(0, 0), m_size));
    QPainterPath inner;
    const QRectF in = innerRect();
    // A halo too small for its bands has a negative inner size; nothing is cut out then and the
    // whole frame takes the pointer.
    if (in.width() > 0 && in.height() > 0)
        inner.addRect(in);
    QPainterPath path = outer.subtracted(inner);
    QPainterPath header;
    header.addRect(m_header);
    path = path.united(header);
    if (m_selected) {
        const double w = m_size.width(), h = m_size.height();
        for (const QPointF& c : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)}) {
            QPainterPath disc;
            disc.addEllipse(c, cornerReach, cornerReach);
            path = path.united(disc);
        }
    }
    m_shape = path;
}

QRectF GroupHalo::innerRect() const
{
    return QRectF(band, headerBand, m_size.width() - 2 * band, m_size.height() - headerBand - band);
}

// Only the two edges that meet at the corner move, and each stops at the minimum size from its
// opposite edge. Corner 0 of a 300 × 200 frame at (0, 0), dragged by (150, 10), gives left
// min(100, 150) = 100 and top min(40, 10) = 10, so the result is 200 × 190.
QRectF GroupHalo::resized(const QRectF& s, int corner, QPointF delta)
{
    double left = s.left(), right = s.right(), top = s.top(), bottom = s.bottom();
    if (corner == 0 || corner == 2)
        left = std::min(s.right() - minWidth, s.left() + delta.x());
    else
        right = std::max(s.left() + minWidth, s.right() + delta.x());
    if (corner == 0 || corner == 1)
        top = std::min(s.bottom() - minHeight, s.top() + delta.y());
    else
        bottom = std::max(s.top() + minHeight, s.bottom() + delta.y());
    return QRectF(QPointF(left, top), QPointF(right, bottom));
}

std::optional<int> GroupHalo::cornerAt(const QPointF& p) const
{
    if (!m_selected)
        return std::nullopt;
    const double w = m_size.width(), h = m_size.height();
    const QPointF corners[4] = {{0, 0}, {w, 0}, {0, h}, {w, h}};
    for (int i = 0; i < 4; ++i) {
        // The test is a circle, not a square: (10, 9) is about 13.5 from the top-left corner and
        // hits, (10, 10) is about 14.1 away and misses.
        if (QLineF(corners[i], p).length() < cornerReach)
            return i;
    }
    return std::nullopt;
}

QRectF GroupHalo::boundingRect() const
{
    // The margin is there even when not selected; it holds the corner discs of the shape and the
    // handles, which stick out of the frame.
    return QRectF(QPointF(0, 0), m_size).adjusted(-cornerReach, -cornerReach, cornerReach, cornerReach);
}

QPainterPath GroupHalo::shape() const
{
    return m_shape;
}

void GroupHalo::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*)
{
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), m_size);

    // Border: thicker when selected or in connect mode.
    const bool strong = m_selected || m_connect.has_value();
    QColor border = Theme::borderStrong();
    // An empty m_connect equals neither true nor false, so outside connect mode an unselected halo
    // keeps the plain border colour.
    if (m_selected || m_connect == true)
        border = Theme::accent();
    else if (m_connect == false) {
        border = Theme::textSecondary();
        border.setAlphaF(0.5f);
    }
    const double width = strong ? 2 : 1;
    painter->setPen(QPen(border, width));
    painter->setBrush(QColor(255, 255, 255, qRound(255 * 0.025)));
    // Insetting by half the pen width keeps the whole stroke inside the frame.
    painter->drawRoundedRect(r.adjusted(width / 2, width / 2, -width / 2, -width / 2), 16, 16);

    // The header line, at (14, 9).
    painter->save();
    // A long name is cut off at the halo's edge. The clip must be restored before the handles are
    // drawn, since they reach outside it.
    painter->setClipRect(QRectF(0, 0, m_size.width(), headerBand));
    const double baseline = 9 + 12;
    painter->setFont(bulletFont());
    painter->setPen(m_color);
    painter->drawText(QPointF(14, baseline), bullet);
    painter->setFont(nameFont());
    painter->setPen(Theme::text());
    painter->drawText(QPointF(14 + m_bulletWidth, baseline), m_name.toUpper());
    painter->setFont(summaryFont());
    painter->setPen(Theme::textTertiary());
    painter->drawText(QPointF(14 + m_bulletWidth + m_nameWidth, baseline), m_summaryText);
    painter->restore();

    if (m_selected) {
        painter->setPen(QPen(Theme::accent(), 2));
        painter->setBrush(Theme::canvas());
        const double w = m_size.width(), h = m_size.height();
        for (const QPointF& c : {QPointF(0, 0), QPointF(w, 0), QPointF(0, h), QPointF(w, h)})
            painter->drawEllipse(c, handleSize / 2 - 1, handleSize / 2 - 1);
    }
}

// The menu is anchored near the bottom left of the header, not at the pointer, and mapFromScene
// accounts for zoom and scrolling. If the event's widget is not a view's viewport, the pointer's
// screen position is used instead.
QPoint GroupHalo::menuScreenPos(QGraphicsSceneMouseEvent* event) const
{
    const QPointF scenePoint = mapToScene(QPointF(10, 30));
    QWidget* viewport = event ? event->widget() : nullptr;
    if (auto* view = viewport ? qobject_cast<QGraphicsView*>(viewport->parentWidget()) : nullptr)
        return view->viewport()->mapToGlobal(view->mapFromScene(scenePoint));
    return event ? event->screenPos() : QPoint();
}

void GroupHalo::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        Q_EMIT contextMenuRequested(m_id, menuScreenPos(event));
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    const QPointF p = event->pos();
    // Positions are kept in scene coordinates because the halo can move under the pointer during
    // the drag, which would shift local ones.
    m_dragStart = event->scenePos();
    m_dragLast = m_dragStart;
    m_dragged = false;
    m_downOnHeader = headerRect().contains(p);
    if (const auto c = cornerAt(p)) {
        m_mode = Mode::resize;
        m_corner = *c;
        m_startFrame = frame();
    } else {
        m_mode = Mode::move;
    }
    event->accept();
}

void GroupHalo::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    if (!m_dragLast || m_mode == Mode::none)
        return;
    const QPointF q = event->scenePos();
    if (!m_dragged) {
        // m_dragLast stays at the press point until the slop is passed, so the first step carries
        // the whole distance: pointer offsets of 2, 5 and 8 emit nothing, then 5, then 3.
        if (QLineF(m_dragStart, q).length() < clickSlop)
            return;
        setCursor(Qt::ClosedHandCursor);
    }
    m_dragged = true;
    if (m_mode == Mode::move)
        Q_EMIT moveRequested(m_id, q - *m_dragLast);
    else
        Q_EMIT resizeRequested(m_id, resized(m_startFrame, m_corner, q - m_dragStart));
    m_dragLast = q;
}

void GroupHalo::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_dragLast)
        return;
    const Mode mode = m_mode;
    const bool dragged = m_dragged;
    // The press is cleared before a signal goes out, so a slot that calls back into the halo finds
    // no gesture under way.
    m_dragLast.reset();
    m_mode = Mode::none;
    m_dragged = false;
    if (dragged) {
        updateCursor(event->pos());
        Q_EMIT gestureEnded(m_id);
        return;
    }
    Q_UNUSED(mode);
    // A click: in connect mode it toggles the group's link, and nothing else happens.
    const QUuid id = m_id;
    if (m_orchestration && Connect::click(*m_orchestration, id, event->modifiers() & Qt::ShiftModifier)) {
        Q_EMIT connectClicked(id);
        return;
    }
    // Where the press began decides, so a click on the top-left handle, which overlaps the header,
    // can open the menu too.
    if (m_downOnHeader)
        Q_EMIT contextMenuRequested(id, menuScreenPos(event));
    else
        Q_EMIT selectRequested(id);
}

void GroupHalo::hoverMoveEvent(QGraphicsSceneHoverEvent* event)
{
    // While a press is under way the cursor is left alone, so the closed hand lasts until the
    // release.
    if (!m_dragLast)
        updateCursor(event->pos());
}

void GroupHalo::updateCursor(const QPointF& p)
{
    if (cornerAt(p))
        setCursor(Qt::SizeFDiagCursor);
    else
        setCursor(Qt::OpenHandCursor);
}

} // namespace vesk

#include "moc_group_halo.cpp"
