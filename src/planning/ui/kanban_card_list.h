#pragma once
// The cards of one column of the kanban card, painted in one widget: a change lays out only the
// faces of the cards it changed (and those showing a due date or an assignee, which follow the
// day and the board) and moves the faces below them; only the faces in view are painted. The list
// turns the mouse on a card's face into signals (a double click, a context menu, a drag that
// starts after 4 points, its drop) that the kanban card view acts on. The "+ Card" button sits
// under the last face.
#include "planning/ui/kanban_card_view.h"
#include "records/kanban.h"

#include <QHash>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QScrollArea;

namespace vesk {

class KanbanCardList : public QWidget {
    Q_OBJECT
public:
    // `area` is the columns area of the kanban card, whose viewport a drag reports in.
    explicit KanbanCardList(QScrollArea* area, QWidget* parent = nullptr);

    struct Entry {
        QUuid id;
        KanbanCardView::Face face;
        QRect rect;       // the face, in this widget
        QRect titleRect;  // where the title is drawn
        QRect notesRect;  // empty without notes
        int metaTop = -1;  // the meta line's top, -1 without one
        bool live = false;  // the face shows more than its card: a due date or an assignee
    };

    // Lays out the faces of `cards` at `width`, with `add` (the "+ Card" button) under them.
    void setCards(const ChunkedList<Kanban::Card>& cards, const Board& board, int width, QWidget* add);
    const Entry* entry(const QUuid& id) const;
    const std::vector<Entry>& entries() const { return m_entries; }
    // The card shown faded while it is dragged.
    void setDragged(const std::optional<QUuid>& id);
    // How opaque a card's face is painted: faded while it is the dragged one.
    double opacity(const QUuid& id) const;
    static constexpr double kDraggedOpacity = 0.35;
    // Paints a face where it was laid out in its list.
    static void paintFace(QPainter& p, const Entry& e);
    QSize sizeHint() const override;

Q_SIGNALS:
    // A double click on the face of `card`.
    void cardActivated(const QUuid& card);
    // A context menu asked for on the face of `card`, at `globalPos`.
    void cardContextMenuRequested(const QUuid& card, QPoint globalPos);
    // The pressed `card` moved 4 points or more: `at` is the pointer and `start` where the card
    // was pressed, both in the columns area's viewport. Sent at each move until the release.
    void cardDragged(const QUuid& card, QPointF at, QPointF start);
    // The dragged card was let go.
    void cardDropped();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    std::optional<QUuid> at(QPoint p) const;
    // Lays out the face of `card` into `e` with its top at `y`.
    static void layOut(Entry& e, const Kanban::Card& card, const Board& board, int width, int y);

    QScrollArea* m_area;  // the columns area, whose viewport a drag reports in
    std::vector<Entry> m_entries;
    ChunkedList<Kanban::Card> m_cards;  // the cards m_entries were laid out from, sharing the column's chunks
    int m_width = -1;  // the width the faces were laid out at
    int m_live = 0;    // entries with `live` faces
    // Card id -> its place in m_entries, made at the first lookup after a change.
    mutable QHash<QUuid, int> m_index;
    mutable bool m_indexed = false;
    int m_height = 0;
    std::optional<QUuid> m_dragged;
    std::optional<std::pair<QUuid, QPointF>> m_press;
    bool m_dragging = false;
};

// The copy of a dragged card that follows the pointer over the columns: the card's face, turned
// a little, with a shadow. It never takes the mouse, so the point under the pointer stays the
// point that was grabbed.
class KanbanDragGhost : public QWidget {
public:
    explicit KanbanDragGhost(QWidget* parent);
    void setFace(const KanbanCardList::Entry& entry);
    const KanbanCardList::Entry& face() const { return m_entry; }
    // Puts the face's (unturned) top-left corner at `topLeft`, in the parent's coordinates.
    void place(QPointF topLeft);
    QPoint faceTopLeft() const;
    // The turn of the face, in degrees clockwise.
    static double turn();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    KanbanCardList::Entry m_entry;
};

} // namespace vesk
