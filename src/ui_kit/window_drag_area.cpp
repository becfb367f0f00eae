#include "ui_kit/window_drag_area.h"

#include <QApplication>
#include <QContextMenuEvent>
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

void WindowDragArea::contextMenuEvent(QContextMenuEvent* event)
{
    // The strip (the area's parent) only moves the window: what lies under it in the window
    // takes the right click, as if the strip were not there.
    QWidget* strip = parentWidget() && !parentWidget()->isWindow() ? parentWidget() : this;
    QWidget* top = window();
    if (strip == top) {
        event->ignore();
        return;
    }
    const QPoint inTop = mapTo(top, event->pos());
    const bool wasTransparent = strip->testAttribute(Qt::WA_TransparentForMouseEvents);
    strip->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    QWidget* below = top->childAt(inTop);
    strip->setAttribute(Qt::WA_TransparentForMouseEvents, wasTransparent);
    if (!below) {
        event->ignore();
        return;
    }
    QContextMenuEvent passed(event->reason(), below->mapFrom(top, inTop), event->globalPos(), event->modifiers());
    QApplication::sendEvent(below, &passed);
    event->setAccepted(passed.isAccepted());
}

} // namespace vesk

#include "moc_window_drag_area.cpp"
