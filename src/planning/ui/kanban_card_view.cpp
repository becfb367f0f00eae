/*
 * Shows one tile's board as columns of cards and turns clicks, menus and drags into edits of that
 * tile. Edits go through change() to the document, whose notices come back to refresh(); the
 * widgets never hold the board themselves. refresh() lays out the cards again in the columns
 * already built when these still fit the board, and otherwise rebuilds the row. While m_drag is
 * set, refresh() and fitColumns() leave the columns alone, and drop() brings them up to date. Drop
 * targets, marker, ghost and scrolling share the coordinates of the columns area's viewport, in
 * which frames() reports the columns and cards.
 */
#include "planning/ui/kanban_card_view.h"

#include "board/board_document.h"
#include "board/tile_followers.h"
#include "common/prompts.h"
#include "planning/card_access.h"
#include "planning/linked_agents.h"
#include "planning/ui/kanban_card_editor.h"
#include "planning/ui/kanban_card_list.h"
#include "planning/ui/kanban_card_parts.h"
#include "planning/ui/linked_agents_caption.h"
#include "records/kanban.h"
#include "ui_kit/dot.h"
#include "ui_kit/floating.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QStyleHints>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

using KanbanCardParts::flatButton;

namespace {

QColor paletteColor(std::int64_t index)
{
    const auto& p = KanbanOps::palette();
    const auto n = static_cast<std::int64_t>(p.size());
    // The double modulo wraps negative numbers too: with 8 colours, 9 gives 1, and -1 gives (-1 +
    // 8) % 8 = 7. The palette must not be empty, since n is the divisor.
    const auto& c = p[static_cast<std::size_t>(((index % n) + n) % n)];
    return QColor::fromRgbF(float(c.red), float(c.green), float(c.blue));
}

} // namespace

const QUuid& KanbanCardView::viewportKey()
{
    // Made once per run on first use, so it fits lookups in frames() but must not be stored.
    static const QUuid key = QUuid::createUuid();
    return key;
}

KanbanCardView::KanbanCardView(BoardDocument* document, Orders& orders, const QUuid& tile, QWidget* parent)
    : QWidget(parent), m_document(document), m_orders(orders), m_tile(tile)
{
    setObjectName(QStringLiteral("kanbanBoard"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    setAutoFillBackground(true);
    // A tile without a board gets one default that is kept, so repeated board() calls and the
    // first change() all start from the same columns.
    if (const Tile* t = m_document ? m_document->tile(tile) : nullptr; t && !t->kanban)
        m_default = Kanban();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 12, 14, 0);
    header->setSpacing(10);
    m_ring = new DoneRing(this);
    m_counter = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textSecondary(), this);
    m_counter->setToolTip(QStringLiteral("Done"));
    m_caption = new LinkedAgentsCaption(this);
    m_addColumn = flatButton(QStringLiteral("+"), Theme::textTertiary(), 13, this);
    m_addColumn->setToolTip(QStringLiteral("New column"));
    header->addWidget(m_ring);
    header->addWidget(m_counter);
    header->addWidget(m_caption, 1);
    header->addStretch(0);
    header->addWidget(m_addColumn);
    layout->addLayout(header);

    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("columns"));
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_area->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    m_row = new QWidget;
    m_row->setObjectName(QStringLiteral("columnsRow"));
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(14, 14, 14, 14);
    m_rowLayout->setSpacing(12);
    m_area->setWidget(m_row);
    layout->addWidget(m_area, 1);
    // The marker and the ghost are children of the viewport, not of the row, so positions from
    // frames() and dragTo() apply to them directly and they do not scroll away with the columns.
    m_marker = new QFrame(m_area->viewport());
    m_marker->setFixedHeight(2);
    Look::setPanel(m_marker, {.fill = Theme::accent(), .radius = 1});
    m_marker->hide();
    m_ghost = new KanbanDragGhost(m_area->viewport());
    // The columns share the visible width: they follow it as the tile is laid out and resized.
    m_area->viewport()->installEventFilter(this);

    connect(m_addColumn, &QToolButton::clicked, this, [this] { change([](Kanban& b) { KanbanCardOps::addColumn(b); }); });
    if (m_document) {
        // A change of the payload can alter the columns; other parts of the tile matter only to an
        // open editor.
        TileFollowers::of(*m_document).subscribe(m_tile, this, [this](BoardDocument::Parts parts) {
            if (parts & BoardDocument::Part::payload)
                refresh();
            if (m_editor)
                m_editor->refresh();
        });
        TileFollowers::of(*m_document).subscribeLinks(m_tile, this, [this] { refreshCaption(); });
        connect(m_document, &BoardDocument::replaced, this, &KanbanCardView::refresh);
    }
    // The first build comes last because it uses the ring, the counter, the row and the viewport
    // made above.
    refresh();
    refreshCaption();
}

BoardDocument* KanbanCardView::document() const
{
    return m_document;
}

KanbanCardView::~KanbanCardView()
{
    // The editor works on this view, so it goes while the view's members still exist; left to
    // QWidget's destructor, it would go after them. The pointer is already null if the editor was
    // closed and deleted itself.
    if (m_editor)
        delete m_editor.data();
}

Kanban KanbanCardView::board() const
{
    const Tile* t = m_document ? m_document->tile(m_tile) : nullptr;
    // Returns a copy, so callers can go on reading it while a change replaces the tile's board.
    if (t && t->kanban)
        return *t->kanban;
    return m_default.value_or(Kanban());
}

bool KanbanCardView::change(const std::function<void(Kanban&)>& fn)
{
    // A document that is gone gives false without running fn. The default goes along for a tile
    // that has no board of its own yet.
    return m_document && KanbanCardOps::edit(*m_document, m_tile, fn, m_default);
}

void KanbanCardView::refreshCaption()
{
    if (m_document)
        m_caption->setAgents(LinkedAgents::of(*m_document, m_tile));
    if (m_editor)
        m_editor->refresh();
}

void KanbanCardView::refresh()
{
    if (m_drag) {
        // The columns stay as they are until the drop; a card taken away meanwhile loses its ghost.
        m_refreshPending = true;
        if (!KanbanOps::locate(board(), *m_drag))
            m_ghost->hide();
        return;
    }
    // The tile's board itself, shared rather than copied: a change lays out only what it changed.
    const Tile* tile = m_document ? m_document->tile(m_tile) : nullptr;
    const Payload<Kanban> shown = tile && tile->kanban ? tile->kanban : Payload<Kanban>(board());
    const Kanban& b = *shown;
    const auto counts = KanbanCardOps::counts(b);
    // Without cards the ring stays at 0 instead of dividing by zero; 3 finished of 4 give 0.75 and
    // the text "3/4".
    m_ring->setProgress(counts.total ? double(counts.finished) / counts.total : 0);
    m_counter->setText(QString::number(counts.finished) + QLatin1Char('/') + QString::number(counts.total));

    // The width is cut to whole pixels here in the same way as in fitColumns(), so that both
    // compare equal with m_columnWidth.
    const double width = KanbanCardOps::columnWidth(int(b.columns.size()), m_area->viewport()->width());
    // The short way: the column widgets stay, and with them their scroll positions and the button
    // whose click may have caused this refresh. Only the counts and cards are set again. The
    // indexes of m_built and b.columns match because columnsKept() has compared them pair by pair.
    if (columnsKept(b, int(width))) {
        static const Board none;
        const Board& all = m_document ? m_document->board() : none;
        for (std::size_t i = 0; i < b.columns.size(); ++i) {
            const Kanban::Column& column = b.columns[i];
            const BuiltColumn& built = m_built[i];
            built.count->setText(QString::number(column.cards.size()));
            built.cards->setCards(column.cards, all, int(width), built.add);
        }
        if (m_editor)
            m_editor->refresh();
        return;
    }
    // Read before the old columns go and put back once the new ones are in, so a rebuild does not
    // jump to the first column.
    const int h = m_area->horizontalScrollBar()->value();
    // takeAt gives up the layout item but not its widget, so both are disposed of here. The widget
    // waits for deleteLater because a rebuild can start inside a signal or event of that very
    // column, such as the end of a rename or a press on its name. The trailing stretch has no
    // widget.
    while (QLayoutItem* item = m_rowLayout->takeAt(0)) {
        if (item->widget())
            item->widget()->deleteLater();
        delete item;
    }
    // These three hold plain pointers into the old columns, so they are emptied together before
    // makeColumn() fills them again.
    m_columns.clear();
    m_lists.clear();
    m_built.clear();
    m_builtRenaming = m_renaming;
    m_columnWidth = int(width);
    for (std::size_t i = 0; i < b.columns.size(); ++i)
        m_rowLayout->addWidget(makeColumn(b.columns[i], int(i), width));
    // The stretch also leaves one item in the layout of a board without columns, which tells it
    // apart from a row that was never built.
    m_rowLayout->addStretch(1);
    m_area->horizontalScrollBar()->setValue(h);
    if (m_editor)
        m_editor->refresh();
}

// Builds one column and enters it in m_columns, m_lists and m_built. Calls must follow the board's
// order, since refresh() and columnsKept() pair m_built with the columns by index. The widget has
// no parent until the caller adds it to the row. The heading is a text field while this column is
// being renamed and a label otherwise.
QWidget* KanbanCardView::makeColumn(const Kanban::Column& column, int, double width)
{
    auto* col = new QWidget;
    col->setFixedWidth(int(width));
    col->setMinimumHeight(120);
    auto* v = new QVBoxLayout(col);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(8);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* dot = new Dot(6, paletteColor(column.color), col);
    head->addWidget(dot);
    const QUuid id = column.id;
    if (m_renaming == id) {
        auto* field = new QLineEdit(column.name, col);
        field->setObjectName(QStringLiteral("rename"));
        field->setFrame(false);
        field->setFont(Theme::systemFont(12.5, QFont::DemiBold));
        head->addWidget(field, 1);
        // editingFinished can come twice, for Return and again when the field loses focus, so only
        // the first call that finds this column still being renamed counts. m_renaming is cleared
        // before the change so that the refresh it causes builds the label again, and the text is
        // read before that refresh disposes of the field.
        auto finish = [this, id, field] {
            if (m_renaming != id)
                return;
            m_renaming.reset();
            const QString typed = field->text();
            change([&](Kanban& b) { KanbanCardOps::finishRename(b, id, typed); });
        };
        connect(field, &QLineEdit::editingFinished, this, finish);
        // The column is not in the window yet, so the focus waits for the next turn of the loop.
        // With the field as context, the timer lapses if the field goes first.
        QTimer::singleShot(0, field, [field] { field->setFocus(); });
    } else {
        auto* name = Theme::plainLabel(column.name, Theme::systemFont(12.5, QFont::DemiBold), Theme::text(), col);
        // eventFilter() recognises the label by this object name and reads its column from the
        // property set below; renaming either one here alone would break the double click.
        name->setObjectName(QStringLiteral("name"));
        // A double click on the name renames the column.
        name->setProperty("column", id);
        name->installEventFilter(this);
        head->addWidget(name, 1);
    }
    QLabel* count = Theme::plainLabel(QString::number(column.cards.size()), Theme::systemFont(11.5), Theme::textTertiary(), col);
    head->addWidget(count);
    auto* menu = flatButton(QStringLiteral("\u22EF"), Theme::textTertiary(), 11, col);
    menu->setObjectName(QStringLiteral("columnMenu"));
    // The menu opens on the click, as a window of its own, and the click returns at once.
    connect(menu, &QToolButton::clicked, this, [this, id, menu] { Floating::popupBelow(columnMenu(id), menu); });
    head->addWidget(menu);
    v->addLayout(head);

    auto* list = new QScrollArea(col);
    list->setWidgetResizable(true);
    list->setFrameShape(QFrame::NoFrame);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* host = new KanbanCardList(m_area);
    connect(host, &KanbanCardList::cardActivated, this, [this](const QUuid& card) { edit(card); });
    connect(host, &KanbanCardList::cardContextMenuRequested, this, [this](const QUuid& card, QPoint at) {
        if (QMenu* menu = cardMenu(card))
            Floating::popup(menu, at);
    });
    // The positions are passed on unchanged, so the list has to report them in the coordinates of
    // the columns area that dragTo() expects.
    connect(host, &KanbanCardList::cardDragged, this, [this](const QUuid& card, QPointF at, QPointF start) { dragTo(card, at, start); });
    connect(host, &KanbanCardList::cardDropped, this, &KanbanCardView::drop);
    auto* add = flatButton(QStringLiteral("+  Card"), Theme::textTertiary(), 12.5, host);
    add->setObjectName(QStringLiteral("addCard"));
    add->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The id comes out of the edit through fresh, which stays empty when the edit did not run or
    // added nothing; then no editor opens. Adding a card keeps the columns, so this button
    // outlives its own click.
    connect(add, &QToolButton::clicked, this, [this, id] {
        std::optional<QUuid> fresh;
        change([&](Kanban& b) { fresh = KanbanCardOps::addCard(b, id); });
        if (fresh)
            edit(*fresh);
        // The first keys name the new card instead of adding to "New card".
        if (fresh && m_editor)
            m_editor->titleField()->selectAll();
    });
    static const Board none;
    // The list is given the add button along with the cards, and refresh() and fitColumns() pass
    // the same button again on each new layout.
    host->setCards(column.cards, m_document ? m_document->board() : none, int(width), add);
    list->setWidget(host);
    list->viewport()->setAutoFillBackground(false);
    v->addWidget(list, 1);
    m_columns.insert(id, col);
    m_lists.insert(id, list);
    m_built.push_back({id, column.name, column.color, count, host, add});
    return col;
}

KanbanCardList* KanbanCardView::listOf(const QUuid& card) const
{
    // The last column that holds it, should several.
    for (auto it = m_built.rbegin(); it != m_built.rend(); ++it)
        if (it->cards->entry(card))
            return it->cards;
    return nullptr;
}

bool KanbanCardView::columnsKept(const Kanban& board, int width) const
{
    // An empty layout means nothing has been built yet. A rename that starts or ends also forces a
    // rebuild, because it swaps the label for the field or back.
    if (m_rowLayout->count() == 0 || m_built.size() != board.columns.size() || m_builtRenaming != m_renaming
        || width != m_columnWidth)
        return false;
    for (std::size_t i = 0; i < m_built.size(); ++i) {
        const Kanban::Column& c = board.columns[i];
        // Compared by position, so a moved column counts as a change even though the same ids are
        // there. Cards are left out on purpose: setCards() takes care of them.
        if (m_built[i].id != c.id || m_built[i].name != c.name || m_built[i].color != c.color)
            return false;
    }
    return true;
}

QMenu* KanbanCardView::columnMenu(const QUuid& column)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Queued, so that the menu survives its own hiding long enough for the chosen action to run.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    const Kanban b = board();
    const int index = KanbanCardOps::columnIndex(b, column);
    // The result is an empty menu rather than null, so the ellipsis button can pop it up without a
    // check.
    if (index >= int(b.columns.size()))
        return menu;
    const Kanban::Column drawn = b.columns[index];
    menu->addAction(QStringLiteral("Rename"), this, [this, column] { startRename(column); });
    menu->addAction(QStringLiteral("Add card"), this, [this, index] { change([&](Kanban& k) { KanbanCardOps::addCardAt(k, index); }); });
    QMenu* colors = menu->addMenu(QStringLiteral("Color"));
    // The position of a name is the number handed to setColor, so the names have to keep the order
    // of the palette that paletteColor() indexes.
    for (int c = 0; c < int(KanbanOps::colorNames().size()); ++c)
        colors->addAction(KanbanOps::colorNames()[c], this, [this, index, c] { change([&](Kanban& k) { KanbanCardOps::setColor(k, index, c); }); });
    if (drawn.cards.size() >= 2)
        menu->addAction(QStringLiteral("Sort by priority"), this,
                        [this, index] { change([&](Kanban& k) { KanbanCardOps::sortByPriority(k, index); }); });
    menu->addSeparator();
    // The outermost columns cannot move further: of three columns, index 0 has "Move left"
    // disabled and index 2 has "Move right" disabled, as 2 + 1 < 3 is false.
    menu->addAction(QStringLiteral("Move left"), this, [this, index] { change([&](Kanban& k) { KanbanCardOps::moveColumn(k, index, -1); }); })
        ->setEnabled(index > 0);
    menu->addAction(QStringLiteral("Move right"), this, [this, index] { change([&](Kanban& k) { KanbanCardOps::moveColumn(k, index, 1); }); })
        ->setEnabled(index + 1 < int(b.columns.size()));
    if (std::any_of(drawn.cards.begin(), drawn.cards.end(), [](const auto& k) { return k.done; }))
        menu->addAction(QStringLiteral("Clear done cards"), this,
                        [this, index] { change([&](Kanban& k) { KanbanCardOps::clearDone(k, index); }); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete column"), this, [this, drawn] {
        // Holds the id by value because the answer to the question can arrive long after this
        // action and its menu are gone.
        const auto remove = [this, column = drawn.id] {
            change([&](Kanban& k) { KanbanCardOps::deleteColumn(k, column); });
        };
        if (drawn.cards.empty())
            remove();
        else if (m_prompts)
            // The answer comes later: the column is found again by id then.
            m_prompts->confirm(KanbanCardOps::deleteQuestion(drawn), {}, QStringLiteral("Delete"), this, remove);
    });
    return menu;
}

QMenu* KanbanCardView::cardMenu(const QUuid& card)
{
    const Kanban b = board();
    // The result is a pair of column index and card index: {1, 0} is the first card of the second
    // column. A card no longer on the board gives null, which callers must check.
    const auto at = KanbanOps::locate(b, card);
    if (!at)
        return nullptr;
    const Kanban::Card k = b.columns[at->first].cards[at->second];
    const QUuid column = b.columns[at->first].id;
    auto* menu = new QMenu(this);
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    menu->addAction(k.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"), this, [this, card] {
        change([&](Kanban& x) { KanbanCardOps::mutate(x, card, [](Kanban::Card& c) { c.done = !c.done; }); });
    });
    menu->addAction(QStringLiteral("Edit"), this, [this, card] { edit(card); });
    menu->addAction(QStringLiteral("Duplicate"), this,
                    [this, card, column] { change([&](Kanban& x) { KanbanCardOps::duplicate(x, column, card); }); });
    QMenu* to = menu->addMenu(QStringLiteral("Move to"));
    for (const auto& other : KanbanCardOps::otherColumns(b, column)) {
        const QUuid target = other.id;
        to->addAction(menuText(other.name), this, [this, card, target] { change([&](Kanban& x) { KanbanOps::move(x, card, target); }); });
    }
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete card"), this, [this, card] { change([&](Kanban& x) { KanbanCardOps::deleteCard(x, card); }); });
    return menu;
}

bool KanbanCardView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_area->viewport() && event->type() == QEvent::Resize) {
        // The event is not consumed: it goes on to the base class below and the viewport resizes
        // as usual.
        fitColumns();
    } else if ((event->type() == QEvent::MouseButtonDblClick || event->type() == QEvent::MouseButtonPress)
               && watched->objectName() == QLatin1String("name") && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // On the board the scene hands the card the second click of a double click as a plain
        // press without its time (the first one went on to the tile): two presses close in time
        // and place on one name are a double click too, timed as they arrive.
        const auto* e = static_cast<QMouseEvent*>(event);
        const QUuid column = watched->property("column").toUuid();
        // One clock serves all the names and is never restarted, so the times of any two presses
        // can be compared.
        if (!m_pressClock.isValid())
            m_pressClock.start();
        const qint64 now = m_pressClock.elapsed();
        // A real double click counts at once. Otherwise the press must match the remembered one in
        // column, time and place: with an interval of 400 ms, presses at 1000 and 1300 pass, while
        // 1000 and 1500 do not. Global positions keep the distance right even if the label moves
        // in between.
        const bool twice = event->type() == QEvent::MouseButtonDblClick
                           || (m_namePress && m_namePress->column == column
                               && now - m_namePress->time <= QApplication::doubleClickInterval()
                               && (e->globalPosition() - m_namePress->at).manhattanLength()
                                      <= QApplication::styleHints()->mouseDoubleClickDistance());
        if (!twice) {
            // Each press that does not complete a pair replaces the remembered one, so a press on
            // another name or a late one starts over.
            m_namePress = NamePress{column, now, e->globalPosition()};
            return QWidget::eventFilter(watched, event);
        }
        // Forgotten at once, so that a third quick press does not form another pair with the
        // second.
        m_namePress.reset();
        // The name's column goes at the next refresh, after this event.
        startRename(column);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KanbanCardView::fitColumns()
{
    const Kanban b = board();
    const int width = int(KanbanCardOps::columnWidth(int(b.columns.size()), m_area->viewport()->width()));
    // A drag keeps the columns as they are; its drop lays them out again.
    if (width == m_columnWidth || m_drag)
        return;
    // Stored before the layout, so that the next refresh() finds the columns at the right width
    // and keeps them.
    m_columnWidth = width;
    static const Board none;
    for (const auto& column : b.columns) {
        // A column of the board that has no widgets yet is passed over; refresh() builds it.
        QWidget* col = m_columns.value(column.id);
        QScrollArea* list = m_lists.value(column.id);
        if (!col || !list)
            continue;
        col->setFixedWidth(width);
        auto* cards = static_cast<KanbanCardList*>(list->widget());
        cards->setCards(column.cards, m_document ? m_document->board() : none, width,
                        cards->findChild<QWidget*>(QStringLiteral("addCard")));
    }
}

void KanbanCardView::startRename(const QUuid& column)
{
    // Set before refresh(), which sees that it differs from m_builtRenaming and rebuilds the row
    // with the text field in this column.
    m_renaming = column;
    refresh();
}

QLineEdit* KanbanCardView::renameField() const { return m_row->findChild<QLineEdit*>(QStringLiteral("rename")); }

void KanbanCardView::edit(const std::optional<QUuid>& card)
{
    // At most one editor is open: the old one closes even when the same card is asked for again,
    // and a call without a card ends there.
    if (m_editor)
        m_editor->close();
    if (!card)
        return;
    m_editor = new KanbanCardEditor(this, *card, this);
    m_editor->setAttribute(Qt::WA_DeleteOnClose);
    // Sized before it is shown, so that showAt() places it at its real size.
    m_editor->adjustSize();
    // The name field looks focused and has the keys.
    m_editor->titleField()->setFocus(Qt::PopupFocusReason);
    Floating::showAt(m_editor, editorPoint(*card));
    // A card just added sits in columns that take their places on the next turns.
    followCard(*card, 4);
}

QPoint KanbanCardView::editorPoint(const QUuid& card) const
{
    // QRect's bottom is its last row, so one more pixel gives the first row below the card: top 10
    // and height 50 have their bottom at 59, and the editor starts at 60.
    if (KanbanCardList* list = listOf(card))
        if (const auto* e = list->entry(card))
            return Floating::screenPoint(list, e->rect.bottomLeft() + QPoint(0, 1));
    return Floating::screenPoint(this, QPoint(0, 0));
}

void KanbanCardView::followCard(const QUuid& card, int turns)
{
    if (!m_editor || turns <= 0)
        return;
    // Each turn places the editor again and books the next one with one turn less, ending at 0.
    // The timer lapses with its editor, and the check of the card stops a chain whose editor has
    // been replaced by that of another card.
    QTimer::singleShot(0, m_editor, [this, card, turns] {
        if (!m_editor || m_editor->card() != card)
            return;
        Floating::showAt(m_editor, editorPoint(card));
        followCard(card, turns - 1);
    });
}

Frames<QUuid> KanbanCardView::frames() const
{
    // Columns, cards and the viewport share one map keyed by id. The rectangles follow the
    // scrolling, so those of cards scrolled out of sight lie outside the viewport's own.
    Frames<QUuid> f;
    QWidget* space = m_area->viewport();
    const auto put = [&](const QUuid& id, QWidget* w) {
        // A hidden column in a visible view is left out, but when the view itself is hidden no
        // child counts as visible, so then the columns are all taken.
        if (w->isVisible() || !isVisible())
            f.rects.insert(id, QRectF(w->mapTo(space, QPoint(0, 0)), w->size()));
    };
    for (auto it = m_columns.begin(); it != m_columns.end(); ++it)
        put(it.key(), it.value());
    for (QScrollArea* list : std::as_const(m_lists)) {
        auto* cards = static_cast<KanbanCardList*>(list->widget());
        const QPoint origin = cards->mapTo(space, QPoint(0, 0));
        for (const auto& e : cards->entries())
            f.rects.insert(e.id, QRectF(e.rect.translated(origin)));
    }
    f.rects.insert(viewportKey(), QRectF(QPointF(0, 0), space->size()));
    return f;
}

std::optional<KanbanCardView::Face> KanbanCardView::face(const QUuid& card) const
{
    if (KanbanCardList* list = listOf(card))
        if (const auto* e = list->entry(card))
            return e->face;
    return std::nullopt;
}

std::optional<QRect> KanbanCardView::cardRect(const QUuid& card) const
{
    // The entry's rectangle is relative to its list, so it is moved by the list's place in the
    // viewport, which already includes both scroll positions.
    if (KanbanCardList* list = listOf(card))
        if (const auto* e = list->entry(card))
            return e->rect.translated(list->mapTo(m_area->viewport(), QPoint(0, 0)));
    return std::nullopt;
}

double KanbanCardView::cardOpacity(const QUuid& card) const
{
    const KanbanCardList* list = listOf(card);
    return list ? list->opacity(card) : 1.0;
}

void KanbanCardView::dragTo(const QUuid& card, QPointF at, std::optional<QPointF> start)
{
    KanbanCardList* list = listOf(card);
    // True only on the first call of a drag, so the grab point and the ghost's face stay fixed
    // while the pointer moves.
    if (m_drag != card) {
        // The drag starts: the ghost takes the card's face and the point where it was grabbed.
        const QRectF rect = cardRect(card).value_or(QRect());
        // A card at (100, 40) pressed at (110, 55) gives (10, 15); with the pointer at (210, 95)
        // the ghost then goes to (200, 80).
        m_grab = start.value_or(at) - rect.topLeft();
        if (const auto* e = list ? list->entry(card) : nullptr)
            m_ghost->setFace(*e);
    }
    // From here on refresh() and fitColumns() hold off, which keeps the list and its entries in
    // place under the pointer.
    m_drag = card;
    m_dragAt = at;
    if (list)
        list->setDragged(card);
    // Read anew on each move, because the board can change during the drag while the columns on
    // screen do not; a card deleted meanwhile has no ghost.
    const Kanban b = board();
    if (list && KanbanOps::locate(b, card)) {
        m_ghost->place(at - m_grab);
        m_ghost->show();
        m_ghost->raise();
    } else {
        m_ghost->hide();
    }
    const Frames<QUuid> f = frames();
    const auto drop = KanbanCardOps::target(b, f, card, at);
    if (drop) {
        const QRectF col = f.value(drop->column);
        // The marker's height in an empty column, just under its heading. Otherwise it sits 4
        // above the card that the drop goes before, or 2 below the last card: a card with its top
        // at 100 puts it at 96.
        double y = col.top() + 28;
        if (drop->before)
            y = f.value(*drop->before).top() - 4;
        else if (const auto* c = [&]() -> const Kanban::Column* {
                     for (const auto& x : b.columns)
                         if (x.id == drop->column)
                             return &x;
                     return nullptr;
                 }(); c && !c->cards.empty())
            y = f.value(c->cards.back().id).bottom() + 2;
        // Inset by 4 on both sides: a column at 14 that is 220 wide gets a marker at 18 that is
        // 212 wide.
        m_marker->setGeometry(int(col.left()) + 4, int(y), int(col.width()) - 8, 2);
        m_marker->show();
        m_marker->raise();
    } else {
        m_marker->hide();
    }
    // A request is carried out only when it differs from the last one, so small pointer moves over
    // the same target do not scroll again and again.
    if (const auto scroll = KanbanCardOps::autoscroll(b, f, viewportKey(), card, at); scroll && scroll != m_scrollTo) {
        m_scrollTo = scroll;
        applyScroll(*scroll);
    }
}

void KanbanCardView::applyScroll(const KanbanCardOps::Scroll& scroll)
{
    // Without a column the target is itself a column and the row scrolls sideways; with one, the
    // target is a card and that column's list scrolls.
    if (!scroll.column) {
        if (QWidget* c = m_columns.value(scroll.target))
            m_area->ensureWidgetVisible(c, 0, 0);
    } else if (QScrollArea* list = m_lists.value(*scroll.column)) {
        // The point is the card's centre and the margins are half its size, so the whole card
        // comes into view: a card 60 high needs 30 above and 30 below its centre.
        if (const auto* e = static_cast<KanbanCardList*>(list->widget())->entry(scroll.target))
            list->ensureVisible(e->rect.center().x(), e->rect.center().y(), e->rect.width() / 2, e->rect.height() / 2);
    }
}

void KanbanCardView::drop()
{
    if (!m_drag)
        return;
    const QUuid card = *m_drag;
    if (KanbanCardList* list = listOf(card))
        list->setDragged(std::nullopt);
    // Worked out again from the last pointer position, on the board as it is now, so a change made
    // during the drag is taken into account.
    const auto target = KanbanCardOps::target(board(), frames(), card, m_dragAt);
    // Cleared before the change below: the refresh that follows the edit would otherwise still see
    // a drag and return early.
    m_drag.reset();
    m_scrollTo.reset();
    m_marker->hide();
    m_ghost->hide();
    m_refreshPending = false;
    // A successful move comes back as a refresh through the document. With no target or a failed
    // edit nothing would, so the columns catch up here with what was held off during the drag.
    if (!target || !change([&](Kanban& b) { KanbanOps::move(b, card, target->column, target->before); }))
        refresh();
}

} // namespace vesk

#include "moc_kanban_card_view.cpp"
