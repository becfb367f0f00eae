#include "canvas/ui/mapped_child.h"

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
    }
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
    if (show != m_child->isVisible())
        m_child->setVisible(show);
}

} // namespace vesk
