#pragma once
// The kanban card: columns side by side, each a list of cards, under a header that counts the
// finished cards. Columns and cards are added, renamed, recoloured, sorted, moved, cleared and
// deleted here; cards are dragged within and between columns, edited in a popup and assigned
// to agent consoles or groups. The card shows its tile in the open board's document and writes
// every change there at once. Each column's cards are painted by a KanbanCardList; a card is
// edited in a KanbanCardEditor.
#include "board/board_fwd.h"
#include "planning/kanban_card.h"
#include "planning/ui/kanban_card_editor.h"
#include "records/kanban.h"

#include <QElapsedTimer>
#include <QFrame>
#include <QHash>
#include <QPointF>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QScrollArea;
class QToolButton;

namespace vesk {

class DoneRing;
class KanbanCardList;
class KanbanDragGhost;
class LinkedAgentsCaption;
class Orders;
class Prompts;

class KanbanCardView : public QWidget {
    Q_OBJECT
public:
    // Assignments go as orders through `orders`, which outlives the card.
    KanbanCardView(BoardDocument* document, Orders& orders, const QUuid& tile, QWidget* parent = nullptr);
    ~KanbanCardView() override;

    const QUuid& tile() const { return m_tile; }
    BoardDocument* document() const;
    Orders& orders() const { return m_orders; }
    // The board the card shows: the tile's, or the default one until the first change.
    Kanban board() const;
    // Changes the board in the tile as one edit; false when the tile is gone.
    bool change(const std::function<void(Kanban&)>& fn);

    // What tests and the key of the views reach.
    QLabel* counter() const { return m_counter; }
    LinkedAgentsCaption* caption() const { return m_caption; }
    QWidget* columnWidget(const QUuid& column) const { return m_columns.value(column); }
    // What a card's face shows, as painted in its column: its title, the first lines of its
    // notes, and the priority, due date and assignee labels (empty when not shown).
    struct Face {
        QString title;
        QString notes;
        QString priority;
        QString due;
        QString assignee;
        bool done = false;
        bool late = false;
        std::int64_t level = 0;
    };
    std::optional<Face> face(const QUuid& card) const;
    // The card's face in the coordinates of the columns area (none when not shown).
    std::optional<QRect> cardRect(const QUuid& card) const;
    QToolButton* newColumnButton() const { return m_addColumn; }
    // The column's ellipsis menu and a card's context menu, as built now.
    QMenu* columnMenu(const QUuid& column);
    QMenu* cardMenu(const QUuid& card);
    // Opens (or closes, with none) a card's editor.
    void edit(const std::optional<QUuid>& card);
    KanbanCardEditor* editor() const { return m_editor; }
    void startRename(const QUuid& column);
    QLineEdit* renameField() const;
    // Dragging a card, in the coordinates of the columns area. The first call starts the drag;
    // `start` is where the card was pressed (the pointer's place when not given), and the
    // ghost keeps that point of the card under the pointer.
    void dragTo(const QUuid& card, QPointF at, std::optional<QPointF> start = std::nullopt);
    void drop();
    // The copy of the dragged card that follows the pointer (hidden when nothing is dragged).
    KanbanDragGhost* dragGhost() const { return m_ghost; }
    // How opaque the card's face is painted in its column (1 when it is not shown).
    double cardOpacity(const QUuid& card) const;
    Frames<QUuid> frames() const;
    std::optional<KanbanCardOps::Scroll> scrollRequest() const { return m_scrollTo; }
    QFrame* dropMarker() const { return m_marker; }

    // Where the "Delete column" question goes (owned elsewhere); without prompts a column with
    // cards is not deleted.
    void setPrompts(Prompts* prompts) { m_prompts = prompts; }
    Prompts* prompts() const { return m_prompts; }
    // The key of the visible columns area among the frames.
    static const QUuid& viewportKey();

protected:
    // The columns area's size and the double click on a column's name.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Gives the columns the width they share of the columns area now.
    void fitColumns();
    // Where the editor of `card` goes on the screen: under the card, or at the view's corner.
    QPoint editorPoint(const QUuid& card) const;
    // Moves the open editor of `card` under it over the next `turns` turns of the loop, while
    // the columns of the last refresh take their places.
    void followCard(const QUuid& card, int turns);
    void refresh();
    void refreshCaption();
    QWidget* makeColumn(const Kanban::Column& column, int index, double width);
    void applyScroll(const KanbanCardOps::Scroll& scroll);
    // The painted list that holds the card, or null.
    KanbanCardList* listOf(const QUuid& card) const;

    QPointer<BoardDocument> m_document;
    Orders& m_orders;
    QUuid m_tile;
    Prompts* m_prompts = nullptr;
    std::optional<Kanban> m_default;
    DoneRing* m_ring = nullptr;
    QLabel* m_counter = nullptr;
    LinkedAgentsCaption* m_caption = nullptr;
    QToolButton* m_addColumn = nullptr;
    QScrollArea* m_area = nullptr;
    QWidget* m_row = nullptr;
    QHBoxLayout* m_rowLayout = nullptr;
    QFrame* m_marker = nullptr;
    KanbanDragGhost* m_ghost = nullptr;
    QPointer<KanbanCardEditor> m_editor;
    QHash<QUuid, QWidget*> m_columns;
    QHash<QUuid, QScrollArea*> m_lists;
    // The columns as last built, in order: a change that keeps them (a card added, moved, ticked
    // or edited) only lays their cards out again.
    struct BuiltColumn {
        QUuid id;
        QString name;
        std::int64_t color = 0;
        QLabel* count = nullptr;
        KanbanCardList* cards = nullptr;
        QWidget* add = nullptr;
    };
    std::vector<BuiltColumn> m_built;
    std::optional<QUuid> m_builtRenaming;
    // Whether the columns built are those of `board` at the width they would take now.
    bool columnsKept(const Kanban& board, int width) const;
    std::optional<QUuid> m_renaming;
    std::optional<QUuid> m_drag;
    QPointF m_dragAt;
    QPointF m_grab;  // where the dragged card was taken, from its top-left corner
    std::optional<KanbanCardOps::Scroll> m_scrollTo;
    bool m_refreshPending = false;
    int m_columnWidth = 0;  // the width the columns were laid out at
    // The last left press on a column's name, for the double click that renames it.
    struct NamePress {
        QUuid column;
        qint64 time = 0;  // ms on m_pressClock
        QPointF at;  // global
    };
    std::optional<NamePress> m_namePress;
    QElapsedTimer m_pressClock;  // times the presses on this kanban card's column names
};

} // namespace vesk
