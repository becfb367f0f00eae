#pragma once
// Scroll-wheel events over a console terminal whose program asked for mouse reports reach the
// program as wheel-button reports; every other wheel event passes on unchanged. Installed once
// for the whole application. Main thread.
#include <QPointF>

class QWheelEvent;
class QWidget;

namespace vesk {

class TerminalView;

namespace TerminalWheel {

// Installs the application-wide monitor; later calls do nothing.
void install();

// The terminal view under `point` (window coordinates) of `window`, or none.
TerminalView* terminal(const QPointF& point, QWidget* window);

// Handles a wheel event that `receiver` is about to get; true when it was consumed.
bool handle(QWheelEvent* event, QWidget* receiver);

// The wheel lines received but not sent yet (shared by all terminals).
double pending();
void resetPending();

} // namespace TerminalWheel

} // namespace vesk
