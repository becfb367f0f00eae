#pragma once
// The terminal widget: paints its session's model (damaged rows only, at most ~60 times a
// second), turns keys into input for the program, selects and copies with the mouse, scrolls the
// history with the wheel and Shift+PageUp/PageDown, reports focus, and resizes the pseudo-terminal
// to fit. Mouse events go to the program when it asked for them and reporting is allowed
// (Shift held selects regardless).
// A view either owns a session of its own or shows one owned elsewhere (a console's, which
// outlives its views); it can be attached to another session at any time. Only a visible view
// sizes the pseudo-terminal.
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/ui/terminal_links.h"
#include "platform/terminal/ui/terminal_renderer.h"
#include "platform/terminal/ui/terminal_view_state.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

class QKeyEvent;

namespace vesk {

class TerminalView : public QWidget {
    Q_OBJECT
public:
    // Paint interval of the coalesced repaint (about 60 Hz).
    static constexpr int RepaintIntervalMs = 16;

    // A view with a session of its own.
    explicit TerminalView(QWidget* parent = nullptr);
    // A view of `session`, owned elsewhere (none: shows nothing until attached).
    explicit TerminalView(TerminalSession* session, QWidget* parent = nullptr);
    ~TerminalView() override;

    // The session this view shows and types into; none while detached.
    TerminalSession* session() const { return m_session; }
    TerminalModel* model() const { return m_session ? m_session->model() : nullptr; }

    // Shows `session` (owned elsewhere; none detaches) in place of the current one; a session of
    // the view's own is deleted. A destroyed session detaches by itself.
    void attach(TerminalSession* session);
    void detach() { attach(nullptr); }

    void setBackgroundColor(const QColor& c);
    void setForegroundColor(const QColor& c);
    void setCaretColor(const QColor& c);
    void setTerminalFont(const QFont& font);
    QSizeF cellSize() const { return m_renderer.cellSize(); }
    const TerminalRenderer& renderer() const { return m_renderer; }

    // The cell under a point in widget coordinates, clamped to the screen.
    TerminalPos cellAt(const QPoint& point) const;

    // History view: 0 shows the live screen; n shows the screen n lines back.
    int scrollOffset() const { return m_state.scrollOffset(); }
    void scrollBy(int lines); // positive: back into the history
    void scrollToBottom();

    QString selectedText() const;
    void copySelection();
    void pasteClipboard();
    void clearSelection();

    // Encodes a key press into input for the program; false when the key gives none.
    // (Public so other hosts of a terminal can reuse the mapping.)
    static bool sendKey(TerminalModel& model, const QKeyEvent* event);
    // Ctrl+Shift+C and Ctrl+Shift+V: copy and paste instead of input for the program.
    static bool isCopyKey(const QKeyEvent* event);
    static bool isPasteKey(const QKeyEvent* event);
    // The text of `selection` in `model` (lines joined by "\n", trailing blanks dropped).
    static QString textOf(const TerminalModel& model, const TerminalSelection& selection);

    // Paints what changed since the last call into the widget now (the coalescing timer calls
    // this; exposed for measuring the paint path). Returns the repainted region.
    QRegion flushDamage();

Q_SIGNALS:
    void titleChanged(const QString& title);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void onDamaged();
    void fitToSize();
    bool reportMouse(QMouseEvent* event, int button, bool release);

    QPointer<TerminalSession> m_session;
    bool m_ownsSession = false;
    TerminalRenderer m_renderer;
    QTimer m_repaint;
    TerminalViewState m_state;
    TerminalLinks m_links;  // cut before the widget's children go
    int m_mouseButtonDown = -1;
};

} // namespace vesk
