#pragma once
// The window's undo history: the steps views register (a checklist's "Clear done", a deleted
// objective) and the Ctrl+Z that takes them back, wherever the keyboard is in the window.
//
// Steps and typing are undone newest first. A widget that undoes by itself keeps its Ctrl+Z: a
// console, a web view, and a text field that was typed in after the window's last step. A text
// field with nothing of its own to undo, or whose typing is older than that step (the "Add an
// objective" field right after a clear), leaves the key to the window. Main thread only.
#include <QObject>
#include <QUndoStack>

class QKeyEvent;
class QWidget;

namespace vesk {

class WindowUndo : public QObject {
public:
    WindowUndo();
    ~WindowUndo() override;

    QUndoStack& stack() { return m_stack; }
    // Gives `window` the Ctrl+Z that undoes the last step of the history.
    void attach(QWidget* window);

    // Whether `key` is the undo key and `focus`, a text field, has no typing of its own to undo
    // that is newer than the last change of any window's history: the key is then left to the
    // window. Any other widget is left alone.
    static bool leavesUndo(const QWidget* focus, const QKeyEvent& key);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Notes, on every text field that has typing to undo, what it holds now.
    static void markFields();

    QUndoStack m_stack;
};

} // namespace vesk
