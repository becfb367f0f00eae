#include "app/ui/menus.h"

#include "app/feedback.h"
#include "shell/key_repeats.h"
#include "shell/overlays.h"
#include "shell/window_undo.h"
#include "app/updates.h"
#include "app/welcome.h"
#include "common/settings.h"
#include "orders/command_bar_model.h"
#include "orders/orders.h"
#include "ui_kit/widget_lookup.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include <algorithm>

namespace vesk::Menus {

namespace {

QAction* item(QMenu* menu, const QString& title, const QKeySequence& key, std::function<void()> fn)
{
    QAction* a = menu->addAction(title);
    if (!key.isEmpty())
        a->setShortcut(key);
    a->setShortcutContext(Qt::WindowShortcut);
    // A key held down acts once: a held shortcut that opens a panel would open and close it at
    // the key's repeat rate. Only the zoom steps go on while their key is held.
    a->setAutoRepeat(false);
    QObject::connect(a, &QAction::triggered, a, [fn = std::move(fn)] { fn(); });
    return a;
}

// Runs one of the open board's actions; nothing before a board is on screen.
std::function<void()> boardAction(const BoardActions* actions, std::function<void()> BoardActions::*field)
{
    return [actions, field] {
        if (actions && actions->*field)
            (actions->*field)();
    };
}

// A View menu zoom step, through the hook.
std::function<void()> zoomStep(const std::function<void(const QString&)>& zoom, const char* how)
{
    return [zoom, how = QString::fromLatin1(how)] {
        if (zoom)
            zoom(how);
    };
}

} // namespace

void build(QMainWindow* window, Overlays& overlays, Welcome& welcome, Feedback& feedback, Hooks hooks)
{
    QMenuBar* bar = window->menuBar();
    using S = Overlays::Studio;

    QMenu* app = bar->addMenu(QStringLiteral("Vesk"));
    QAction* updates = item(app, QStringLiteral("Check for Updates…"), {}, [] {});
    updates->setEnabled(Updates::available());
    app->addSeparator();
    QAction* live = app->addAction(QStringLiteral("Live agent status (hooks)"));
    live->setCheckable(true);
    live->setChecked(Settings::shared().boolValue(QStringLiteral("liveStatus")));
    QObject::connect(live, &QAction::toggled, live, [hook = hooks.liveStatusChanged](bool on) {
        if (Settings::shared().boolValue(QStringLiteral("liveStatus")) == on)
            return;
        Settings::shared().setValue(QStringLiteral("liveStatus"), on);
        if (hook)
            hook(on);
    });
    QObject::connect(&Settings::shared(), &Settings::changed, live, [live](const QString& key) {
        if (key == QLatin1String("liveStatus"))
            live->setChecked(Settings::shared().boolValue(key));
    });
    app->addSeparator();
    item(app, QStringLiteral("Quit Vesk"), QKeySequence(Qt::CTRL | Qt::Key_Q), [quit = hooks.quit] {
        if (quit)
            quit();
    });

    QMenu* view = bar->addMenu(QStringLiteral("View"));
    item(view, QStringLiteral("Command bar"), QKeySequence(Qt::CTRL | Qt::Key_K), [bar = hooks.commandBar] {
        if (bar)
            bar->requestFocus();
    });
    view->addSeparator();
    item(view, QStringLiteral("Zoom in"), QKeySequence(Qt::CTRL | Qt::Key_Equal), zoomStep(hooks.zoom, "in"))->setAutoRepeat(true);
    item(view, QStringLiteral("Zoom out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), zoomStep(hooks.zoom, "out"))->setAutoRepeat(true);
    item(view, QStringLiteral("Actual size"), QKeySequence(Qt::CTRL | Qt::Key_0), zoomStep(hooks.zoom, "reset"));
    item(view, QStringLiteral("Show all"), QKeySequence(Qt::CTRL | Qt::Key_1), zoomStep(hooks.zoom, "fit"));
    item(view, QStringLiteral("Arrange tiles"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A),
         boardAction(hooks.board, &BoardActions::arrange));

    QMenu* board = bar->addMenu(QStringLiteral("Board"));
    item(board, QStringLiteral("Group selected…"), QKeySequence(Qt::CTRL | Qt::Key_G), boardAction(hooks.board, &BoardActions::group));
    item(board, QStringLiteral("Ungroup"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
         boardAction(hooks.board, &BoardActions::ungroup));
    board->addSeparator();
    item(board, QStringLiteral("New agent team…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
         boardAction(hooks.board, &BoardActions::compose));
    item(board, QStringLiteral("Loops…"), QKeySequence(Qt::CTRL | Qt::Key_L), boardAction(hooks.board, &BoardActions::loops));
    item(board, QStringLiteral("Back to home"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L),
         [&overlays] { overlays.setOpen(S::home, !overlays.isOpen(S::home)); });
    item(board, QStringLiteral("Notes…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [&overlays] {
        if (!overlays.isOpen(S::notes))
            overlays.show([&overlays] { overlays.setOpen(S::notes, true); });
    });
    item(board, QStringLiteral("Project memory…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Y),
         [&overlays] { overlays.toggle(S::memory); });
    item(board, QStringLiteral("Mission Map"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M),
         [&overlays] { overlays.toggle(S::missionMap); });
    item(board, QStringLiteral("Git…"), {}, [&overlays] { overlays.setOpen(S::git, !overlays.isOpen(S::git)); });

    QMenu* help = bar->addMenu(QStringLiteral("Help"));
    item(help, QStringLiteral("Welcome to Vesk"), {}, [&welcome] { welcome.setOpen(true); });
    item(help, QStringLiteral("Send Feedback…"), {}, [&feedback] { feedback.setOpen(true); });
}

} // namespace vesk::Menus

namespace vesk {

void ShortcutGate::install()
{
    static ShortcutGate* gate = nullptr;
    if (gate || !qApp)
        return;
    gate = new ShortcutGate(qApp);
    qApp->installEventFilter(gate);
    KeyRepeats::shared().watchFirst();
}

bool ShortcutGate::actsOnce(const QWidget* widget, QKeyCombination key)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    if (!window)
        return false;
    const QKeySequence sequence(key);
    for (const QAction* a : window->findChildren<QAction*>())
        if (a->isEnabled() && !a->autoRepeat() && a->shortcut().matches(sequence) == QKeySequence::ExactMatch)
            return true;
    return false;
}

namespace {

bool isTextField(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    return combo && combo->isEditable();
}

bool hasKey(const QList<QKeySequence>& keys, const QKeySequence& key)
{
    return std::any_of(keys.begin(), keys.end(), [&](const QKeySequence& k) { return k.matches(key) == QKeySequence::ExactMatch; });
}

// Whether the field `focus`, or a widget around it inside its window, has a shortcut of its own
// for `key` (the code studio's Save around its editor): such a key is meant for that view, not
// for the field, and takes its normal course. The field still keeps the keys it edits with, as
// it claims them itself. Shortcuts of the whole window or application are not counted.
bool ownShortcut(const QWidget* focus, const QKeySequence& key)
{
    for (const QWidget* w = focus; w && !w->isWindow(); w = w->parentWidget()) {
        const auto applies = [&](Qt::ShortcutContext context) {
            return context == Qt::WidgetWithChildrenShortcut || (context == Qt::WidgetShortcut && w == focus);
        };
        for (const QShortcut* s : w->findChildren<QShortcut*>(Qt::FindDirectChildrenOnly))
            if (s->isEnabled() && applies(s->context()) && hasKey(s->keys(), key))
                return true;
        for (const QAction* a : w->actions())
            if (a->isEnabled() && applies(a->shortcutContext()) && hasKey(a->shortcuts(), key))
                return true;
    }
    return false;
}

} // namespace

bool ShortcutGate::takesControlKeys(const QWidget* widget)
{
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        if (w->inherits("vesk::TerminalView") || w->inherits("QWebEngineView"))
            return true;
        if (w == widget && isTextField(w))
            return true;
        if (w->isWindow())
            break;
    }
    return false;
}

bool ShortcutGate::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && m_heldBack.active) {
        auto* press = static_cast<QKeyEvent*>(event);
        m_heldBack.active = false;
        if (press->keyCombination() == m_heldBack.key && press->timestamp() == m_heldBack.at)
            return true;
        return false;
    }
    if (event->type() != QEvent::ShortcutOverride)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // A shortcut that acts once while its key is held: a repeat the window system did not mark
    // is kept from it (the override taken) and from the widget with the keyboard (its press
    // held back), as a marked one is.
    if (!key->isAutoRepeat() && KeyRepeats::shared().isRepeat(*key)) {
        if (const QWidget* widget = WidgetLookup::byAddress(watched); widget && actsOnce(widget, key->keyCombination())) {
            m_heldBack = {true, key->keyCombination(), key->timestamp()};
            event->accept();
            return true;
        }
    }
    const Qt::KeyboardModifiers mods = key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (!(mods & Qt::ControlModifier) || (mods & Qt::ShiftModifier))
        return false;
    // The key also goes to objects of other kinds (the web engine's items, also while they are
    // taken apart), so the widget is found by address before anything is asked of it.
    const QWidget* widget = WidgetLookup::byAddress(watched);
    if (!widget)
        return false;
    if (!takesControlKeys(widget))
        return false;
    if (isTextField(widget) && ownShortcut(widget, QKeySequence(key->keyCombination())))
        return false;
    // Ctrl+Z in a field with no typing newer than the window's last step undoes that step.
    if (WindowUndo::leavesUndo(widget, *key))
        return false;
    // Accepted, the key goes to the widget as an ordinary key press instead of a shortcut.
    event->accept();
    return true;
}

} // namespace vesk

#include "moc_menus.cpp"
