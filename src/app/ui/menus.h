#pragma once
// The menu bar: "Vesk" (updates, live status, quit), "View", "Board" and "Help". Every item
// acts on the window's board actions, on the window's state it is handed (the studios' flags in
// Overlays, the welcome and feedback sheets), on the orders registry or through the hooks (the
// zoom steps go to the canvas); none keeps state.
//
// Shortcuts are window-wide, but a console needs many Ctrl keys itself (Ctrl+K, Ctrl+L,
// Ctrl+G ...): ShortcutGate lets a Ctrl key without Shift go to the focused widget when that is
// a terminal, a text field or a web view, so only the Ctrl+Shift shortcuts reach the window
// from there.
#include <QObject>

#include <functional>

class QMainWindow;
class QMenuBar;
class QWidget;

namespace vesk {
class Feedback;
class Overlays;
class Welcome;
struct BoardActions;
class CommandBarModel;
}

namespace vesk::Menus {

struct Hooks {
    // After the "liveStatus" default was stored: installs or removes the hooks.
    std::function<void(bool on)> liveStatusChanged;
    // The quit command (asks first).
    std::function<void()> quit;
    // The open board's actions, owned by the window; read when an item is chosen.
    const BoardActions* board = nullptr;
    // The command bar's model, asked for focus by View > Command bar (outliving the menus).
    CommandBarModel* commandBar = nullptr;
    // The View menu's zoom steps: "in", "out", "reset" and "fit" (CanvasView::applyZoom).
    std::function<void(const QString& how)> zoom;
};

// Fills the window's menu bar; its items act on `overlays`, `welcome` and `feedback` (which
// outlive the window).
void build(QMainWindow* window, Overlays& overlays, Welcome& welcome, Feedback& feedback, Hooks hooks);

} // namespace vesk::Menus

namespace vesk {

class ShortcutGate : public QObject {
    Q_OBJECT
public:
    // Installs the gate on the application (once).
    static void install();
    // Whether `widget` (the focus widget) takes its own keys: a terminal, a text field or a web
    // view. It keeps its Ctrl keys from the window's shortcuts, and the empty board leaves it its
    // Return. A text field leaves a Ctrl key to a view around it that has its own shortcut for it
    // (Save and Find in the code studio).
    static bool takesControlKeys(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    using QObject::QObject;
    // Whether `key` is the shortcut of an action of `widget`'s window that acts once however
    // long its key is held.
    static bool actsOnce(const QWidget* widget, QKeyCombination key);
    // The press of a held shortcut's repeat held back from everyone (its override was taken).
    struct HeldBack {
        bool active = false;
        QKeyCombination key;
        quint64 at = 0;
    } m_heldBack;
};

} // namespace vesk
