#include "ui_kit/opaque_core.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygon>

#include <algorithm>

namespace vesk {

namespace {
// How far in from the panel's rectangle every pixel is the panel's own fill: its edge is a
// 1 px line on a path half a pixel in, antialiased on both sides.
constexpr double EdgeInset = 2.5;
} // namespace

OpaqueCore::OpaqueCore(QWidget* panel, double radius, std::function<void(QPainter&, const QRectF&)> paint)
    : QWidget(panel), m_radius(radius), m_paint(std::move(paint))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    lower();
    fit();
}

QRegion OpaqueCore::inside(QSize size, double radius)
{
    const QRectF rect = QRectF(QPointF(), QSizeF(size)).adjusted(EdgeInset, EdgeInset, -EdgeInset, -EdgeInset);
    if (rect.width() <= 0 || rect.height() <= 0)
        return {};
    QPainterPath path;
    const double r = std::max(0.0, radius - EdgeInset);
    path.addRoundedRect(rect, r, r);
    return QRegion(path.toFillPolygon().toPolygon());
}

void OpaqueCore::fit()
{
    QWidget* panel = parentWidget();
    if (!panel)
        return;
    setGeometry(panel->rect());
    const QRegion region = inside(panel->size(), m_radius);
    // An empty mask would be no mask: the whole rectangle, corners included, taken as opaque.
    if (!region.isEmpty())
        setMask(region);
    setVisible(m_wanted && !region.isEmpty());
}

void OpaqueCore::setWanted(bool wanted)
{
    m_wanted = wanted;
    fit();
}

void OpaqueCore::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    m_paint(p, QRectF(rect()));
}

} // namespace vesk
