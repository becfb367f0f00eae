#include "shell/window_undo.h"

#include "ui_kit/widget_lookup.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>
#include <QVariant>

namespace vesk {

namespace {

// The property that holds a field's state when the window's history last changed.
const char* kMark = "veskUndoMark";

// What a field holds now, as far as its undo goes (its text, or its document's revision); an
// invalid value for a widget that is no field or has nothing to undo.
QVariant undoState(const QWidget* w)
{
    if (const auto* line = qobject_cast<const QLineEdit*>(w))
        return !line->isReadOnly() && line->isUndoAvailable() ? QVariant(line->text()) : QVariant();
    const QTextDocument* doc = nullptr;
    bool readOnly = true;
    if (const auto* text = qobject_cast<const QTextEdit*>(w)) {
        doc = text->document();
        readOnly = text->isReadOnly();
    } else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(w)) {
        doc = plain->document();
        readOnly = plain->isReadOnly();
    }
    return doc && !readOnly && doc->isUndoAvailable() ? QVariant(doc->revision()) : QVariant();
}

bool isTextField(const QWidget* w)
{
    return qobject_cast<const QLineEdit*>(w) || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w);
}

} // namespace

WindowUndo::WindowUndo()
{
    // Text fields claim Ctrl+Z for themselves before any shortcut is tried; the filter takes
    // that claim back from a field whose own undo is older than the window's last step.
    if (qApp)
        qApp->installEventFilter(this);
    connect(&m_stack, &QUndoStack::indexChanged, this, &WindowUndo::markFields);
}

WindowUndo::~WindowUndo() = default;

void WindowUndo::attach(QWidget* window)
{
    auto* undo = new QShortcut(QKeySequence::Undo, window);
    undo->setContext(Qt::WindowShortcut);
    connect(undo, &QShortcut::activated, &m_stack, &QUndoStack::undo);
}

void WindowUndo::markFields()
{
    for (QWidget* w : QApplication::allWidgets())
        if (isTextField(w))
            w->setProperty(kMark, undoState(w));
}

bool WindowUndo::leavesUndo(const QWidget* focus, const QKeyEvent& key)
{
    if (!focus || !isTextField(focus) || !key.matches(QKeySequence::Undo))
        return false;
    const QVariant now = undoState(focus);
    return !now.isValid() || now == focus->property(kMark);
}

bool WindowUndo::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::ShortcutOverride || !m_stack.canUndo())
        return false;
    // The key also goes to objects of other kinds (the web engine's items, also while they are
    // taken apart), so the widget is found by address before anything is asked of it.
    QWidget* widget = WidgetLookup::byAddress(watched);
    if (!widget || !leavesUndo(widget, *static_cast<QKeyEvent*>(event)))
        return false;
    // Unclaimed, the key is tried as a shortcut: the window's Ctrl+Z.
    event->ignore();
    return true;
}

} // namespace vesk
