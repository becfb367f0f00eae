#pragma once
// The board's key monitor: an application-wide event filter that sees every key event of the
// board's window before its receiver does, asks BoardKeys::decide what the board makes of it,
// carries the effect out and swallows the event or lets it go on.
//
// It looks only at the widget the key is delivered to first (the focus widget, or the window
// when nothing has the focus), so a key that travels up the parents is decided once. A key the
// board claims is also claimed against window shortcuts (its ShortcutOverride is accepted), so
// that it arrives as a key press. A key delivered inside a sheet over the window
// (SheetOverlay) is the sheet's alone.
//
// Main thread only.
#include "ink/board_keys.h"

#include <QObject>
#include <QPointer>

#include <functional>

class QKeyEvent;
class QWidget;

namespace vesk {

class BoardCanvas;
class CanvasView;
class Ink;
class RadialMenu;
struct WindowState;

class BoardKeysMonitor : public QObject {
    Q_OBJECT
public:
    // Watches the keys of `bridge`'s canvas's window; installs itself on the application. Reads
    // and acts on the window's `state` and radial menu `radial`; a drawing tool chosen by key goes
    // to `ink` (all outliving the monitor).
    BoardKeysMonitor(WindowState& state, RadialMenu& radial, BoardCanvas* bridge, Ink& ink, QObject* parent = nullptr);
    ~BoardKeysMonitor() override;

    // Clears the drawing's selection (the drawing layer's veskDeselect); nothing until set.
    std::function<void()> deselectDrawing;

    // Who has the keyboard when `focus` has it.
    static BoardKeys::Focus focusOf(const QWidget* focus);
    // A key event as the board reads it.
    static BoardKeys::Press pressOf(const QKeyEvent& event);
    // The board's state now.
    BoardKeys::Context context() const;

    // Carries out an effect (public for the surface's own use and the tests).
    void carryOut(const BoardKeys::Effect& effect);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    WindowState& m_state;
    RadialMenu& m_radial;
    QPointer<BoardCanvas> m_bridge;
    QPointer<CanvasView> m_view;
    Ink& m_ink;
};

} // namespace vesk
