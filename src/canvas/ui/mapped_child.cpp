#include "canvas/ui/mapped_child.h"

#include <QEvent>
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
        m_view->viewport()->installEventFilter(this);
    }
}

bool MappedChild::eventFilter(QObject* watched, QEvent* event)
{
    if ((event->type() == QEvent::UpdateRequest || event->type() == QEvent::Paint) && m_child
        && m_child->isVisible())
        seeThrough();
    return QObject::eventFilter(watched, event);
}

void MappedChild::seeThrough()
{
    if (!m_child)
        return;
    // Unchanged attributes cost a test each.
    m_child->setAttribute(Qt::WA_OpaquePaintEvent, false);
    for (QWidget* w : m_child->findChildren<QWidget*>())
        w->setAttribute(Qt::WA_OpaquePaintEvent, false);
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
