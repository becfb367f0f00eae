#include "ui_kit/window_drag_area.h"

#include <QMouseEvent>
#include <QWindow>

namespace vesk {

WindowDragArea::WindowDragArea(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(false);
    setAttribute(Qt::WA_NoSystemBackground);
}

void WindowDragArea::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    QWidget* top = window();
    // The window manager moves the window itself: the move starts at once and snaps and
    // constrains the way the desktop does.
    if (QWindow* handle = top->windowHandle(); handle && handle->startSystemMove()) {
        m_manual = false;
        return;
    }
    m_manual = true;
    m_grabOffset = event->globalPosition().toPoint() - top->frameGeometry().topLeft();
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_manual || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    window()->move(event->globalPosition().toPoint() - m_grabOffset);
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_manual) {
        m_manual = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace vesk

#include "moc_window_drag_area.cpp"
