/*
 * Turns wheel movement over a terminal into mouse reports. The application-wide filter gives wheel
 * events to handle(), which finds the terminal view under the pointer, reduces the event to a
 * vertical movement, adds it to the pending lines and sends one report a line. Returning false
 * lets the event go its usual way; true consumes it, even when no whole line has built up yet.
 */
#include "consoles/ui/terminal_wheel.h"

#include "platform/terminal/ui/terminal_view.h"

#include <QApplication>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vesk::TerminalWheel {

namespace {

} // namespace

bool Monitor::eventFilter(QObject* watched, QEvent* event)
{
    // An application filter also sees objects that are not widgets, such as windows; the cast
    // below needs a widget.
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    return handle(static_cast<QWheelEvent*>(event), static_cast<QWidget*>(watched));
}

bool reportsTo(const TerminalSession* session)
{
    return session && session->allowMouseReporting() && session->mouseMode() != TerminalMouseMode::Off;
}

Movement movement(QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers modifiers)
{
    if ((modifiers & Qt::AltModifier) && angleDelta.y() == 0 && pixelDelta.y() == 0) {
        pixelDelta = pixelDelta.transposed();
        angleDelta = angleDelta.transposed();
    }
    return {double(pixelDelta.y()), double(angleDelta.y())};
}

int Lines::take(const Movement& movement)
{
    // Precise (trackpad) deltas come in pixels, 14 of which make one line; a wheel notch (120
    // eighths of a degree) is one line.
    m_pending += movement.pixels != 0 ? movement.pixels / 14.0 : movement.angle / 120.0;
    // Truncation goes toward zero, so both directions behave alike: 20 pixels give 1 line and
    // leave 6/14 pending, -20 give -1 and leave -6/14.
    const int lines = int(std::trunc(m_pending));
    m_pending -= lines;
    return lines;
}

void sendReports(TerminalSession& session, int lines, Qt::KeyboardModifiers modifiers, int column, int row, int x, int y)
{
    if (lines == 0)
        return;
    const int flags = session.encodeMouseButton(lines > 0 ? 4 : 5, false, modifiers & Qt::ShiftModifier,
                                                modifiers & Qt::AltModifier, modifiers & Qt::ControlModifier);
    for (int i = 0; i < std::min(std::abs(lines), 10); ++i)
        session.sendMouseReport(flags, column, row, x, y);
}

void Monitor::install()
{
    // Without an application nothing is marked as installed, so a later call can still succeed.
    if (m_installed || !qApp)
        return;
    m_installed = true;
    qApp->installEventFilter(this);
}

TerminalView* terminal(const QPointF& point, QWidget* window)
{
    if (!window)
        return nullptr;
    for (QWidget* w = window->childAt(point.toPoint()); w; w = w->parentWidget()) {
        if (auto* view = qobject_cast<TerminalView*>(w))
            return view;
        if (w == window)
            break;
    }
    return nullptr;
}

bool Monitor::handle(QWheelEvent* event, QWidget* receiver)
{
    QWidget* window = receiver ? receiver->window() : nullptr;
    if (!window)
        return false;
    const QPointF inWindow = receiver->mapTo(window, event->position());
    TerminalView* view = terminal(inWindow, window);
    if (!view)
        return false;
    TerminalSession* session = view->session();
    if (!reportsTo(session))
        return false;
    const Movement moved = movement(event->pixelDelta(), event->angleDelta(), event->modifiers());
    if (moved.pixels == 0 && moved.angle == 0)
        return false;
    const int lines = m_lines.take(moved);
    if (lines == 0)
        return true;

    const QPointF at = view->mapFrom(window, inWindow);
    const int columns = session->columns();
    const int rows = session->rows();
    // With 80 columns in 800 pixels a cell is 10 wide, so x = 805 gives column 80, clamped to 79.
    // The lower bound of 1 prevents a division by zero.
    const double cellWidth = double(view->width()) / std::max(columns, 1);
    const double cellHeight = double(view->height()) / std::max(rows, 1);
    const int col = std::clamp(int(at.x() / cellWidth), 0, std::max(columns - 1, 0));
    const int row = std::clamp(int(at.y() / cellHeight), 0, std::max(rows - 1, 0));
    sendReports(*session, lines, event->modifiers(), col, row, int(at.x()), int(at.y()));
    return true;
}

} // namespace vesk::TerminalWheel
