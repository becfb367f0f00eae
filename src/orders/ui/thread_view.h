#pragma once
// The orders thread as a panel at the top of the command bar: the last 100 entries of the
// registry's thread, oldest first (orders as bubbles on the right, replies as cards naming their
// console, notes as grey centred lines), in a scroll view up to 240 px high. Text wraps inside
// the panel's width, inside a word when one is longer than a line. A new entry while the panel
// shows scrolls it into view at the bottom, and the view stays at the bottom while the rows
// settle (rows added together, wrapped text taking its height) until the user scrolls; nothing
// else moves it. A click on a reply card centres the board on its console. The view keeps
// nothing of its own: its rows follow the registry, new entries adding rows at the bottom (the
// rows already shown are kept) and the oldest leaving the top. While the panel is closed it makes
// no rows: entries that come meanwhile (an agent's every tool call leaves a note) are shown when
// it opens.
#include "board/board_fwd.h"
#include "orders/order_thread.h"

#include <QPointer>
#include <QScrollArea>

#include <functional>

class QLabel;
class QVBoxLayout;

namespace vesk {

class ElidedLabel;
class Dot;
class WrapText;

class ThreadView : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int kept = 100;
    static constexpr int maxHeight = 240;

    // Shows `thread` (which outlives the view); `board` reads the open board each time a row is
    // drawn (for the reply's console).
    ThreadView(const OrderThread& thread, std::function<const Board*()> board, QWidget* parent = nullptr);

    // The rows on screen, oldest first, and the entries behind them.
    QList<QWidget*> rows() const;
    QList<QUuid> shownEntries() const { return m_shown; }

    // The view of one entry.
    static QWidget* row(const OrderThread::Entry& entry, const Board* board);

    // Builds the rows again from the registry.
    void rebuild();
    // The replies name their consoles as the board has them now (a console added, renamed or
    // removed); the rows and the scroll position stay.
    void refreshTiles();
    // Whether the view keeps the last entry at the bottom while its rows settle: from a new
    // entry until the user scrolls.
    bool followsEnd() const { return m_followEnd; }

    QSize sizeHint() const override;

Q_SIGNALS:
    // A reply card was clicked: the board brings its console into view.
    void focusRequested(const QUuid& tile);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Rows for the entries appended since the last time, or all rows anew.
    void follow();
    void addRows(qsizetype from);
    static void drop(QWidget* row);
    void scrollToEnd();
    void setScroll(int value);

    const OrderThread& m_thread;
    std::function<const Board*()> m_board;
    QWidget* m_stack = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QList<QUuid> m_shown;
    qsizetype m_count = -1;  // the thread's size when the panel last showed or followed it
    qsizetype m_built = 0;   // the thread's size the rows were made from
    bool m_followEnd = false;
    bool m_scrolling = false; // the view itself moves the scroll bar
    bool m_stale = false;     // entries came while the panel was closed: rows are made on opening
};

// The card of one reply: clickable as a whole when its console is on the board.
class ReplyCard : public QWidget {
    Q_OBJECT
public:
    ReplyCard(const OrderThread::Entry& entry, const Tile* tile, QWidget* parent = nullptr);
    std::optional<QUuid> tile() const { return m_tile; }
    // The console the entry names, when it is on the board.
    std::optional<QUuid> entryTile() const { return m_entryTile; }
    // Names `tile` (none: the console is gone).
    void setTile(const Tile* tile);
    // What a click does: asks for the console (focusRequested), when there is one.
    void activate();

Q_SIGNALS:
    void focusRequested(const QUuid& tile);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<QUuid> m_entryTile;
    std::optional<QUuid> m_tile;
    Dot* m_dot = nullptr;
    ElidedLabel* m_name = nullptr;
    QLabel* m_arrow = nullptr;
    WrapText* m_body = nullptr;
};

} // namespace vesk
