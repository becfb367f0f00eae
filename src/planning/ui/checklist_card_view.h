#pragma once
// The checklist card: a list of objectives to type, tick, edit, reorder (keyboard and drag),
// delete, clear when done (with undo) and send to agent consoles. The card shows its tile in
// the open board's document and writes every change there at once; it keeps only what the
// user is doing now (the draft, the undo snapshot, a drag). Rows all have one height, so only
// the rows in view (and the one being typed in or dragged) have widgets, taken from a pool.
#include "board/board_fwd.h"
#include "planning/checklist_ops.h"
#include "records/checklist.h"

#include <QHash>
#include <QPointer>
#include <QUndoStack>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <vector>

class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace vesk {

class DoneRing;
class LinkedAgentsCaption;
class Orders;

class ChecklistCardView : public QWidget {
    Q_OBJECT
public:
    // Sends objectives through `orders`, which outlives the card.
    ChecklistCardView(BoardDocument* document, Orders& orders, const QUuid& tile, QWidget* parent = nullptr);

    const QUuid& tile() const { return m_tile; }
    // For tests and the key map: the text field of an item (scrolled into view and given a row
    // when it has none), the new-item field, the header.
    QLineEdit* field(const QUuid& item);
    QLineEdit* newField() const { return m_new; }
    QWidget* row(const QUuid& item) const { return m_rows.value(item); }
    QPushButton* clearButton() const { return m_clear; }
    QPushButton* undoButton() const { return m_undo; }
    QToolButton* sendButton() const { return m_send; }
    QLabel* counter() const { return m_counter; }
    LinkedAgentsCaption* caption() const { return m_caption; }
    DoneRing* ring() const { return m_ring; }
    // The window's undo history, where Clear done and a deletion register the step that takes
    // them back; without one nothing is registered (the Undo button still works).
    void setUndoStack(QUndoStack* stack);
    QUndoStack* undoStack() const { return m_undoStack; }
    // The send menu as it stands now (rebuilt each time it opens).
    QMenu* sendMenu();
    // Drag reordering, in the coordinates of the rows' viewport.
    void dragTo(const QUuid& item, QPointF at);
    void drop();
    QFrame* dropLine() const { return m_dropLine; }
    // The floating copy of the dragged row's text (hidden when nothing is dragged).
    QLabel* dragPreview() const { return m_preview; }
    // How opaque a row is drawn: faded while its item is dragged.
    double rowOpacity(const QUuid& item) const;
    static constexpr double kDraggedOpacity = 0.35;

    // How long the Undo button stays after Clear done (10 s).
    void setUndoWindowMs(int ms) { m_undoWindowMs = ms; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Checklist list() const;
    template <class Fn> bool change(Fn&& fn);
    void refresh();
    void refreshCaption();
    QWidget* makeRow();
    void updateRow(QWidget* row, const Checklist::Item& item);
    // Gives the rows in view (and the focused and dragged ones) their widgets and places them.
    void layoutRows();
    // The same, after a change that left the items outside [from, to) as they were and where
    // they were: rows that keep showing one of those are left alone.
    void layoutRowsChanged(std::size_t from, std::size_t to);
    QRect rowRect(int index) const;
    // Fades a row while its item is dragged, and back.
    void dim(QWidget* row, bool dragged);
    void placePreview();
    int indexOf(const QUuid& item) const;
    void focus(const ChecklistOps::Focus& where);
    void clearDone();
    void restore(const ChunkedList<Checklist::Item>& snapshot);
    void registerUndo(const QString& name, const ChunkedList<Checklist::Item>& snapshot);
    Frames<QUuid> frames() const;
    std::optional<QRectF> viewport() const;

    QPointer<BoardDocument> m_document;
    Orders& m_orders;
    QUuid m_tile;
    DoneRing* m_ring = nullptr;
    QLabel* m_counter = nullptr;
    QPushButton* m_clear = nullptr;
    QPushButton* m_undo = nullptr;
    QToolButton* m_send = nullptr;
    QMenu* m_menu = nullptr;
    LinkedAgentsCaption* m_caption = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsHost = nullptr;
    QLineEdit* m_new = nullptr;
    QFrame* m_dropLine = nullptr;
    QLabel* m_preview = nullptr;
    QPointer<QUndoStack> m_undoStack;
    QHash<QUuid, QWidget*> m_rows;  // the rows that have widgets now, by item
    std::vector<QWidget*> m_spare;  // hidden rows ready for another item
    ChunkedList<Checklist::Item> m_items;  // as last shown (read it const: it shares the tile's chunks)
    QHash<QUuid, int> m_index;
    std::size_t m_done = 0;  // the items of m_items done
    int m_rowHeight = 0;
    std::optional<ChunkedList<Checklist::Item>> m_cleared;
    std::optional<QUuid> m_dragItem;
    std::optional<QPointF> m_pressAt;
    QPointF m_dragAt;
    std::optional<ChecklistOps::RowScroll> m_scrollTo;
    int m_undoWindowMs = 10000;
};

} // namespace vesk
