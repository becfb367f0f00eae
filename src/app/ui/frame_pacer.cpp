#include "app/ui/frame_pacer.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>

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

qint64 FramePacer::frameMs() const
{
    return std::clamp<qint64>(kPaintShare * m_paintMs, kFrameMs, kMaxFrameMs);
}

bool FramePacer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_handle && watched != m_window) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            m_input = true;
            break;
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }
    if (!m_active || m_painting || watched != m_window || event->type() != QEvent::UpdateRequest)
        return QObject::eventFilter(watched, event);
    // The input reaches the native window before any widget of it.
    if (QWindow* handle = m_window->windowHandle(); handle != m_handle) {
        if (m_handle)
            m_handle->removeEventFilter(this);
        m_handle = handle;
        if (handle)
            handle->installEventFilter(this);
    }
    const bool early = m_input && !m_early;
    if (m_last.isValid() && !early) {
        const qint64 since = m_last.elapsed();
        const qint64 frame = frameMs();
        if (since < frame) {
            // Qt asks for no further repaint until this one is done: the one posted when the
            // frame is over paints everything that changed meanwhile.
            ++m_held;
            if (!m_wait.isActive())
                m_wait.start(int(frame - since));
            return true;
        }
    }
    m_wait.stop();
    m_early = early && m_last.isValid() && m_last.elapsed() < frameMs();
    m_input = false;
    m_last.restart();
    // The repaint is carried out here, through the window's own handling, to learn how long
    // it takes (painting, and handing the picture to the display).
    m_painting = true;
    QCoreApplication::sendEvent(m_window, event);
    m_painting = false;
    m_paintMs = m_last.elapsed();
    return true;
}

} // namespace vesk
