#include "consoles/ui/terminal_wheel.h"

#include "platform/terminal/ui/terminal_view.h"

#include <QApplication>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace vesk::TerminalWheel {

namespace {

double g_pending = 0;

class Monitor : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        return handle(static_cast<QWheelEvent*>(event), static_cast<QWidget*>(watched));
    }
};

Monitor* g_monitor = nullptr;

// Precise (trackpad) deltas come in pixels, 14 of which make one line; a wheel notch is one line.
double lineDelta(const QWheelEvent* event)
{
    if (!event->pixelDelta().isNull())
        return event->pixelDelta().y() / 14.0;
    return event->angleDelta().y() / 120.0;
}

} // namespace

void install()
{
    if (g_monitor || !qApp)
        return;
    g_monitor = new Monitor(qApp);
    qApp->installEventFilter(g_monitor);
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

bool handle(QWheelEvent* event, QWidget* receiver)
{
    QWidget* window = receiver ? receiver->window() : nullptr;
    if (!window)
        return false;
    const QPointF inWindow = receiver->mapTo(window, event->position());
    TerminalView* view = terminal(inWindow, window);
    if (!view)
        return false;
    TerminalSession* session = view->session();
    if (!session || !session->allowMouseReporting() || session->mouseMode() == TerminalMouseMode::Off)
        return false;
    const double delta = lineDelta(event);
    if (delta == 0)
        return false;

    g_pending += delta;
    const int lines = int(std::trunc(g_pending));
    if (lines == 0)
        return true;
    g_pending -= lines;

    const QPointF at = view->mapFrom(window, inWindow);
    const int columns = session->columns();
    const int rows = session->rows();
    const double cellWidth = double(view->width()) / std::max(columns, 1);
    const double cellHeight = double(view->height()) / std::max(rows, 1);
    const int col = std::clamp(int(at.x() / cellWidth), 0, std::max(columns - 1, 0));
    const int row = std::clamp(int(at.y() / cellHeight), 0, std::max(rows - 1, 0));
    const auto mods = event->modifiers();
    const int flags = session->encodeMouseButton(lines > 0 ? 4 : 5, false, mods & Qt::ShiftModifier,
                                                 mods & Qt::AltModifier, mods & Qt::ControlModifier);
    for (int i = 0; i < std::min(std::abs(lines), 10); ++i)
        session->sendMouseReport(flags, col, row, int(at.x()), int(at.y()));
    return true;
}

double pending() { return g_pending; }

void resetPending() { g_pending = 0; }

} // namespace vesk::TerminalWheel
