#pragma once
// Scroll-wheel events over a console terminal whose program asked for mouse reports reach the
// program as wheel-button reports; every other wheel event passes on unchanged. The monitor is
// owned by the composition root and watches the whole application. Main thread.
#include <QObject>
#include <QPoint>
#include <QPointF>

class QWheelEvent;
class QWidget;

namespace vesk {

class TerminalSession;
class TerminalView;

namespace TerminalWheel {

// The terminal view under `point` (window coordinates) of `window`, or none.
TerminalView* terminal(const QPointF& point, QWidget* window);

// Whether the wheel goes to `session`'s program as reports: it asked for mouse reports and may
// have them.
bool reportsTo(const TerminalSession* session);

// The vertical wheel movement of an event: precise (pixel) deltas as they are, notches as
// eighths of a degree. Alt with the wheel comes from the window system as a horizontal movement;
// it is taken back as the vertical one it was.
struct Movement {
    double pixels = 0;
    double angle = 0;
};
Movement movement(QPoint pixelDelta, QPoint angleDelta, Qt::KeyboardModifiers modifiers);

// The wheel movement that has not made a whole line yet; each receiver of the wheel keeps its
// own.
class Lines {
public:
    // Adds the movement to the lines pending (14 pixels or one notch make a line) and takes the
    // whole lines from them: positive up, negative down, 0 while only a fraction has come.
    int take(const Movement& movement);
    double pending() const { return m_pending; }
    void reset() { m_pending = 0; }

private:
    double m_pending = 0;
};

// Sends one wheel report a line (button 4 up, 5 down; at most 10) to the program, with Shift,
// Alt (meta) and Control from `modifiers`, at the cell and pixel position given.
void sendReports(TerminalSession& session, int lines, Qt::KeyboardModifiers modifiers, int column, int row, int x,
                 int y);

// Watches the wheel events of the whole application (from install() on, until it goes) and
// hands those over a reporting terminal view to its program.
class Monitor : public QObject {
public:
    using QObject::QObject;

    // Watches the application's events; later calls do nothing.
    void install();
    // Handles a wheel event that `receiver` is about to get; true when it was consumed.
    bool handle(QWheelEvent* event, QWidget* receiver);
    // The lines received but not sent yet, for the terminal views of the windows.
    Lines& lines() { return m_lines; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Lines m_lines;
    bool m_installed = false;
};

} // namespace TerminalWheel

} // namespace vesk
