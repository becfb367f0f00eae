/*
 * Watches key events of the whole application and turns those meant for the board into actions.
 * eventFilter() picks out the one delivery that counts, pressOf() and context() describe the key
 * and the situation as plain values, BoardKeys::decide() chooses an effect from them, and
 * carryOut() applies it to the window state, the canvas or the drawing tool. A key passes twice,
 * first as a shortcut override that may only be claimed and then as the press that acts.
 */
#include "ink/ui/board_keys_monitor.h"

#include "shell/key_repeats.h"
#include "shell/window_state.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/radial_menu.h"
#include "ink/ink_state.h"
#include "orchestration/orchestration.h"
#include "ui_kit/sheet_overlay.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <algorithm>

namespace vesk {

namespace {

using BoardKeys::Focus;

bool isText(const QWidget* w)
{
    if (qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
        || qobject_cast<const QAbstractSpinBox*>(w))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(w);
    // A combo box that only offers a list takes no typing, so it does not count as text.
    return combo && combo->isEditable();
}

} // namespace

// Without a bridge there is no view either, and eventFilter() then lets all keys through.
BoardKeysMonitor::BoardKeysMonitor(WindowState& state, RadialMenu& radial, BoardCanvas* bridge, Ink& ink,
                                   QObject* parent)
    : QObject(parent), m_state(state), m_radial(radial), m_bridge(bridge), m_view(bridge ? bridge->view() : nullptr),
      m_ink(ink)
{
    if (qApp)
        qApp->installEventFilter(this);
    KeyRepeats::shared().watchFirst();
}

BoardKeysMonitor::~BoardKeysMonitor()
{
    // The application object may already be gone when this runs during shutdown.
    if (qApp)
        qApp->removeEventFilter(this);
}

Focus BoardKeysMonitor::focusOf(const QWidget* focus)
{
    if (!focus)
        return Focus::other;
    // The focus often sits on a child inside a web or terminal view, so the parents are searched
    // too. Classes are matched by name, which needs no header of theirs.
    for (const QWidget* w = focus; w; w = w->parentWidget()) {
        if (w->inherits("QWebEngineView"))
            return Focus::web;
        if (w->inherits("vesk::TerminalView"))
            return Focus::terminal;
        // Tested after the class names, so a view that is itself a window is still recognised.
        if (w->isWindow())
            break;
    }
    // Comes after the walk, so a text field inside a web or terminal view counts as that view and
    // not as text.
    if (isText(focus))
        return Focus::text;
    if (const auto* canvas = qobject_cast<const CanvasView*>(focus)) {
        if (canvas->hasCanvasFocus())
            return Focus::board;
        // Something inside a tile: a console's terminal or a card's own widgets.
        QGraphicsItem* item = canvas->scene() ? canvas->scene()->focusItem() : nullptr;
        if (auto* object = item ? item->toGraphicsObject() : nullptr) {
            if (object->inherits("vesk::TerminalItem"))
                return Focus::terminal;
            if (auto* proxy = qobject_cast<QGraphicsProxyWidget*>(object); proxy && proxy->widget()) {
                // The scene reports just the proxy, so the focus inside the embedded widget is
                // looked up and classified again. A line edit in a card goes canvas, proxy, line
                // edit, and ends as Focus::text. If nothing inside has the focus, the embedded
                // widget itself is judged.
                QWidget* inner = proxy->widget()->focusWidget() ? proxy->widget()->focusWidget() : proxy->widget();
                return focusOf(inner);
            }
        }
        return Focus::other;
    }
    return Focus::other;
}

BoardKeys::Press BoardKeysMonitor::pressOf(const QKeyEvent& e)
{
    using BoardKeys::Key;
    BoardKeys::Press p;
    const int key = e.key();
    const quint32 scan = e.nativeScanCode();
    switch (key) {
    case Qt::Key_Space: p.key = Key::space; break;
    case Qt::Key_Escape: p.key = Key::escape; break;
    case Qt::Key_Return:
    case Qt::Key_Enter: p.key = Key::enter; break;
    case Qt::Key_Delete:
    case Qt::Key_Backspace: p.key = Key::del; break;
    default:
        if (BoardKeys::isDigitOne(key, scan))
            p.key = Key::digit1;
        break;
    }
    // Keys with a meaning of their own, such as Space or Escape, carry no letter; the digit one
    // keeps both readings, and decide() can use either.
    if (p.key == Key::other || p.key == Key::digit1)
        p.letter = BoardKeys::letter(key, scan);
    // A shortcut override counts as down, so it is judged like the key press that follows it.
    p.down = e.type() != QEvent::KeyRelease;
    p.autoRepeat = e.isAutoRepeat();
    const Qt::KeyboardModifiers m = e.modifiers();
    p.shift = m & Qt::ShiftModifier;
    p.control = m & Qt::ControlModifier;
    p.alt = m & Qt::AltModifier;
    p.meta = m & Qt::MetaModifier;
    return p;
}

BoardKeys::Context BoardKeysMonitor::context() const
{
    BoardKeys::Context c;
    c.focus = focusOf(QApplication::focusWidget());
    const Overlays& o = m_state.overlays;
    c.overlayOpen = o.anyOpen();
    c.gitOpen = o.isOpen(Overlays::Studio::git);
    c.memoryOpen = o.isOpen(Overlays::Studio::memory);
    c.missionMapOpen = o.isOpen(Overlays::Studio::missionMap);
    c.armed = m_state.spawner.armed().has_value();
    c.radialShowing = m_radial.location().has_value();
    if (m_view) {
        c.spaceHeld = m_view->spaceHeld();
        // The hook can be unset, and a set one may still return no group; both read as no group
        // selected.
        c.groupSelected = m_view->selectedGroupHook && m_view->selectedGroupHook().has_value();
    }
    if (m_bridge)
        c.tileSelected = !m_bridge->selection().isEmpty();
    return c;
}

void BoardKeysMonitor::carryOut(const BoardKeys::Effect& effect)
{
    using BoardKeys::Action;
    using BoardKeys::Panel;
    // Separate from the action, so one key can disarm and do something else; the disarming comes
    // first.
    if (effect.disarm)
        m_state.spawner.setArmed(std::nullopt);
    Overlays& overlays = m_state.overlays;
    switch (effect.action) {
    case Action::none:
        break;
    case Action::holdSpace:
        // The held state lives in the view, where context() reads it back for later keys.
        if (m_view)
            m_view->setSpaceHeld(true);
        break;
    case Action::releaseSpace:
        if (m_view)
            m_view->setSpaceHeld(false);
        break;
    case Action::placeArmed:
        m_state.spawner.placeAnywhere();
        break;
    case Action::hideRadial:
        m_radial.close();
        break;
    case Action::closeOverlay:
        overlays.closeTop();
        break;
    // Clears the drawing's selection, the selected tiles, the halos and a connection being made.
    // Each step is guarded on its own, so a missing hook or bridge does not stop the rest.
    case Action::clearSelections:
        if (deselectDrawing)
            deselectDrawing();
        if (m_bridge)
            m_bridge->setSelection({});
        if (m_view && m_view->unselectHalosHook)
            m_view->unselectHalosHook();
        if (m_bridge)
            m_bridge->orchestration().connectMode().setConnecting(std::nullopt);
        break;
    case Action::togglePanel:
        switch (effect.panel) {
        case Panel::git:
            overlays.setOpen(Overlays::Studio::git, !overlays.isOpen(Overlays::Studio::git));
            break;
        case Panel::memory:
            overlays.toggle(Overlays::Studio::memory);
            break;
        case Panel::missionMap:
            overlays.toggle(Overlays::Studio::missionMap);
            break;
        case Panel::none:
            break;
        }
        break;
    case Action::deleteTiles:
        if (m_bridge)
            m_bridge->deleteRequested(std::nullopt);
        break;
    case Action::deleteGroup:
        // context() passed on only whether a group was selected, so the group itself is fetched
        // again here and nothing is deleted if it has gone.
        if (m_bridge && m_view && m_view->selectedGroupHook)
            if (const auto group = m_view->selectedGroupHook())
                m_bridge->deleteRequested(group);
        break;
    case Action::selectAll:
        if (m_bridge && m_view) {
            const QList<QUuid> ids = m_view->tileIds();
            m_bridge->setSelection(QSet<QUuid>(ids.begin(), ids.end()));
        }
        break;
    case Action::fit:
        if (m_view)
            m_view->fitAll();
        break;
    case Action::chooseTool:
        // chooseTool() and not setTool(), because only the former announces the tool for the
        // editor to take up.
        m_ink.chooseTool(effect.tool);
        break;
    }
}

bool BoardKeysMonitor::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Qt sends ShortcutOverride before a key press to ask whether the focused object wants the key
    // ahead of shortcuts.
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease && type != QEvent::ShortcutOverride)
        return false;
    if (!m_view)
        return false;
    // Once per key: where it is delivered first, the focus widget or else a window. Keys go to
    // objects of every kind (the web engine's items among them), so the receiver is found among
    // the widgets by address before anything is asked of it.
    QWidget* receiver = QApplication::focusWidget();
    if (!receiver) {
        const QWidgetList windows = QApplication::topLevelWidgets();
        const auto it = std::find_if(windows.begin(), windows.end(), [&](QWidget* w) { return w == watched; });
        receiver = it != windows.end() ? *it : nullptr;
    }
    if (!receiver || receiver != watched)
        return false;
    // Keys typed in another top-level window, such as a dialog, are not for this board.
    if (receiver->window() != m_view->window())
        return false;
    // A sheet over the window (the feedback form) holds the keyboard, whatever in it has the
    // focus: a disabled field leaves it on the sheet itself, a button on the button.
    for (const QWidget* w = receiver; w && !w->isWindow(); w = w->parentWidget())
        if (qobject_cast<const SheetOverlay*>(w))
            return false;

    auto* key = static_cast<QKeyEvent*>(event);
    BoardKeys::Press press = pressOf(*key);
    // A repeat the window system did not mark is a repeat all the same.
    if (press.down && !press.autoRepeat)
        press.autoRepeat = KeyRepeats::shared().isRepeat(*key);
    const BoardKeys::Effect effect = BoardKeys::decide(press, context());
    if (type == QEvent::ShortcutOverride) {
        // The board wants it as a key press: no window shortcut takes it first.
        if (effect.swallow)
            event->accept();
        // Nothing is carried out at this stage. Otherwise a panel key would act on the override
        // and again on the press, opening the panel and closing it at once.
        return false;
    }
    // Applied even when the key is not swallowed; the focused widget then receives the key as
    // well.
    carryOut(effect);
    if (effect.swallow)
        event->accept();
    // True ends delivery here, so the focused widget never sees a swallowed key.
    return effect.swallow;
}

} // namespace vesk

#include "moc_board_keys_monitor.cpp"
