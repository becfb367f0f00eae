#include "canvas/ui/mapped_child.h"

#include <QEvent>
#include <QPaintEvent>
#include <QGraphicsView>
#include <QWidget>

#include <cmath>

namespace vesk {

MappedChild::MappedChild(QGraphicsView* view, QWidget* child, QObject* parent)
    : QObject(parent)
    , m_view(view)
    , m_child(child)
{
    if (m_view && m_child) {
        m_child->setParent(m_view->viewport());
        m_child->hide();
        seeThrough();
        // Before the window repaints (the region is worked out then), and at the latest when
        // the canvas paints, should the view have changed windows.
        m_view->window()->installEventFilter(this);
        m_viewport = m_view->viewport();
        m_viewport->installEventFilter(this);
    }
}

bool MappedChild::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::UpdateRequest && event->type() != QEvent::Paint)
        return QObject::eventFilter(watched, event);
    if (!m_child || !m_child->isVisible())
        return QObject::eventFilter(watched, event);
    seeThrough();
    // Under the page nothing of the board shows: a repaint wholly under it (the page repainting
    // itself) paints none. Every page on the viewport watches its paints.
    if (event->type() == QEvent::Paint && watched == m_viewport
        && (static_cast<QPaintEvent*>(event)->region() - covered()).isEmpty())
        return true;
    return QObject::eventFilter(watched, event);
}

void MappedChild::seeThrough()
{
    if (!m_child)
        return;
    m_opaque.removeAll(QPointer<QWidget>());
    auto clear = [this](QWidget* w) {
        if (!w->testAttribute(Qt::WA_OpaquePaintEvent))
            return;
        if (!m_opaque.contains(w))
            m_opaque.push_back(w);
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
    };
    clear(m_child);
    for (QWidget* w : m_child->findChildren<QWidget*>())
        clear(w);
}

QRegion MappedChild::covered() const
{
    if (!m_child || !m_child->isVisible())
        return {};
    QRegion out;
    // A widget stacked on top to show what lies beneath it (a page of a translucent background)
    // covers nothing.
    for (const QPointer<QWidget>& w : m_opaque)
        if (w && w->isVisible() && !w->testAttribute(Qt::WA_AlwaysStackOnTop))
            out += QRegion(w->rect()).translated(w == m_child ? QPoint() : w->mapTo(m_child.data(), QPoint(0, 0)));
    if (!m_child->mask().isEmpty())
        out &= m_child->mask();
    return out.translated(m_child->pos());
}

void MappedChild::setSceneRect(const QRectF& rect)
{
    m_sceneRect = rect;
}

void MappedChild::setWanted(bool wanted)
{
    m_wanted = wanted;
}

void MappedChild::refresh()
{
    if (!m_view || !m_child)
        return;
    const QTransform t = m_view->viewportTransform();
    m_scale = std::hypot(t.m11(), t.m12());
    m_geometry = t.mapRect(m_sceneRect).toAlignedRect();
    m_onScreen = !m_sceneRect.isEmpty() && m_geometry.intersects(m_view->viewport()->rect());
    const bool show = m_wanted && m_onScreen;
    if (show && m_child->geometry() != m_geometry)
        m_child->setGeometry(m_geometry);
    if (show != m_child->isVisible()) {
        if (show)
            seeThrough();
        m_child->setVisible(show);
    }
}

} // namespace vesk

#include "moc_mapped_child.cpp"
