#include "app/ui/frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

namespace vesk {

FramePacer::FramePacer(QWidget* window) : QObject(window), m_window(window)
{
    m_wait.setSingleShot(true);
    m_wait.setTimerType(Qt::PreciseTimer);
    // The repaint held back: asked for again now, it is let through (a frame has passed).
    connect(&m_wait, &QTimer::timeout, this, [this] {
        QCoreApplication::postEvent(m_window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    });
    window->installEventFilter(this);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (!m_active || watched != m_window || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    if (m_last.isValid()) {
        const qint64 since = m_last.elapsed();
        if (since < kFrameMs) {
            // Qt asks for no further repaint until this one is done: the one posted when the
            // frame is over paints everything that changed meanwhile.
            ++m_held;
            if (!m_wait.isActive())
                m_wait.start(int(kFrameMs - since));
            return true;
        }
    }
    m_wait.stop();
    m_last.restart();
    return false;
}

} // namespace vesk
