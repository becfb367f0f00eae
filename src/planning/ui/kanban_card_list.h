#pragma once
// The cards of one column of the kanban card, painted in one widget: each face laid out once
// per change, only the faces in view painted. A double click edits a card, the context menu
// acts on it, and a drag starts after 4 points. The "+ Card" button sits under the last face.
#include "planning/ui/kanban_card_view.h"

#include <QHash>
#include <QRect>
#include <QUuid>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QScrollArea;

namespace vesk {

class KanbanCardList : public QWidget {
public:
    // Reports edits, menus and drags to `view`; `area` is the columns area, whose viewport a
    // drag reports in.
    KanbanCardList(KanbanCardView* view, QScrollArea* area);

    struct Entry {
        QUuid id;
        KanbanCardView::Face face;
        QRect rect;       // the face, in this widget
        QRect titleRect;  // where the title is drawn
        QRect notesRect;  // empty without notes
        int metaTop = -1;  // the meta line's top, -1 without one
    };

    // Lays out the faces of `cards` at `width`, with `add` (the "+ Card" button) under them.
    void setCards(const std::vector<Kanban::Card>& cards, const Board& board, int width, QWidget* add);
    const Entry* entry(const QUuid& id) const;
    const std::vector<Entry>& entries() const { return m_entries; }
    // The card shown faded while it is dragged.
    void setDragged(const std::optional<QUuid>& id);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    std::optional<QUuid> at(QPoint p) const;

    KanbanCardView* m_view;
    QScrollArea* m_area;  // the columns area, whose viewport a drag reports in
    std::vector<Entry> m_entries;
    QHash<QUuid, int> m_index;
    int m_height = 0;
    std::optional<QUuid> m_dragged;
    std::optional<std::pair<QUuid, QPointF>> m_press;
    bool m_dragging = false;
};

} // namespace vesk
