#pragma once
// A console on the board. TerminalItem paints a terminal session straight into the scene with
// the shared TerminalRenderer (damaged rows only, at most ~60 times a second), takes the
// keyboard focus and types keys into the session with the terminal widget's key mapping,
// selects with the mouse and scrolls the history with the wheel. ConsoleItem is the body of a
// console tile: it shows the tile's console from the console registry (the resume question,
// the terminal, the exit bar) the way the console tile widget does. Neither ever stops the
// program: destroying or hiding them only detaches.
#include "board/board.h"
#include "consoles/console_registry.h"
#include "consoles/ui/terminal_wheel.h"
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/ui/terminal_links.h"
#include "platform/terminal/ui/terminal_renderer.h"
#include "platform/terminal/ui/terminal_row_cache.h"
#include "platform/terminal/ui/terminal_view_state.h"

#include <QElapsedTimer>
#include <QGraphicsObject>
#include <QPointer>
#include <QTimer>

#include <optional>

class QGraphicsProxyWidget;
class QKeyEvent;

namespace vesk {

class TerminalItem : public QGraphicsObject {
    Q_OBJECT
public:
    static constexpr int RepaintIntervalMs = 16;

    explicit TerminalItem(TerminalSession* session = nullptr, QGraphicsItem* parent = nullptr);
    ~TerminalItem() override;

    TerminalSession* session() const { return m_session; }
    TerminalModel* model() const { return m_session ? m_session->model() : nullptr; }
    // Shows `session` (owned elsewhere; none detaches). A destroyed session detaches by itself.
    void attach(TerminalSession* session);

    // The area the terminal covers, in item coordinates from (0, 0).
    void setSize(const QSizeF& size);
    QSizeF size() const { return m_size; }
    // Only a terminal on screen sizes the pseudo-terminal to fit.
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    // The canvas magnification the rows are kept at (crisp at that zoom, scaled at others).
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // The rows kept painted, for measuring and tests.
    const TerminalRowCache& rowCache() const { return m_rows; }
    // Forgets the rows kept painted; the next paint paints every glyph again.
    void releaseRows() { m_rows.clear(); }

    const TerminalRenderer& renderer() const { return m_renderer; }
    TerminalPos cellAt(QPointF p) const;
    int scrollOffset() const { return m_state.scrollOffset(); }
    void scrollBy(int lines);
    QString selectedText() const;
    // The wheel movement sent to a reporting program but not a whole line yet.
    TerminalWheel::Lines& wheelLines() { return m_wheelLines; }

    // Marks what changed since the last paint for repainting (the coalescing timer calls this);
    // a terminal off every view only notes it. Returns the changed area in item coordinates.
    QRectF flushDamage();
    // Paints the whole terminal into `painter` at the origin (the tile's picture at low zoom).
    void render(QPainter& painter) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    // Rows were repainted (the picture of a zoomed-out tile may refresh).
    void repainted();
    void focusedIn();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void wheelEvent(QGraphicsSceneWheelEvent* event) override;
    bool sceneEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fit();
    bool onScreen() const;
    // Output changed the model: drawn on the next turn of the event loop when the last drawing
    // is a frame old, else when its frame is over (everything that came meanwhile together).
    void scheduleFlush();

    QPointer<TerminalSession> m_session;
    TerminalWheel::Lines m_wheelLines;
    TerminalRenderer m_renderer;
    QTimer m_repaint;
    QElapsedTimer m_lastFlush;
    bool m_flushPosted = false;
    QSizeF m_size;
    bool m_shown = false;
    double m_zoom = 1;
    TerminalViewState m_state;
    TerminalLinks m_links;  // cut before the item's parts go
    mutable TerminalRowCache m_rows;
};

class ConsoleItem : public QGraphicsObject {
    Q_OBJECT
public:
    // Shows the console of `tile` in `consoles`, opening it there when it is not yet; none
    // (a tile view made without the window's owners): no console shows.
    ConsoleItem(const Tile& tile, ConsoleRegistry* consoles, QGraphicsItem* parent = nullptr);

    // The radius of the tile's corners: the item leaves its two bottom corners of this size
    // unpainted (the tile's rounded fill shows there), and its card and bar stay inside them.
    static constexpr double cornerRadius = 12;
    ~ConsoleItem() override;

    Console* console() const { return m_console; }
    TerminalItem* terminal() const { return m_terminal; }
    // The resume question or the exit bar while shown (for tests and the picture).
    QWidget* resumeCard() const;
    QWidget* exitBar() const;

    void setTile(const Tile& tile);
    void setSize(const QSizeF& size);
    QSizeF size() const { return m_size; }
    void setShown(bool shown);
    void setZoom(double zoom) { m_terminal->setZoom(zoom); }

    // Paints the whole body into `painter` at the origin.
    void render(QPainter& painter) const;

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

Q_SIGNALS:
    void sessionStarted(QUuid session);
    // What the body shows changed (terminal output, the question, the exit bar).
    void contentChanged();
    void focusedIn();

private:
    void rebuild();
    void layout();

    Tile m_tile;
    QPointer<Console> m_console;
    QSizeF m_size;
    bool m_shown = false;
    TerminalItem* m_terminal = nullptr;
    QGraphicsProxyWidget* m_card = nullptr;
    QGraphicsProxyWidget* m_exit = nullptr;
};

} // namespace vesk
