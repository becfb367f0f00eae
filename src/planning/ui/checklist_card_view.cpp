/*
 * Shows one tile's checklist and turns the user's actions into edits of that tile. The card's own
 * edits go through change into the document; when the tile's payload changes, refresh compares its
 * list with m_items, the list last shown, and updates what differs. Rows are a pool of widgets
 * laid over the part in view and reused for other items, so a row knows its item by an id stored
 * on it, not by its position. Dragging and the item keys work on copies of the list first and edit
 * the tile only at the end.
 */
#include "planning/ui/checklist_card_view.h"

#include "board/board_document.h"
#include "board/tile_followers.h"
#include "orders/orders.h"
#include "planning/card_access.h"
#include "planning/linked_agents.h"
#include "planning/ui/linked_agents_caption.h"
#include "records/checklist.h"
#include "ui_kit/card_hover.h"
#include "ui_kit/floating.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The dynamic property that ties a row, and the objects inside it, to an item id.
// layoutRowsChanged writes it; the row's actions and the event filter read it.
const char* kItem = "veskItem";

// Null for an object without the property, which is how eventFilter tells the parts of a row from
// other watched objects.
QUuid itemOf(const QObject* o) { return o->property(kItem).toUuid(); }

QPushButton* plainButton(const QString& text, const QColor& color, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(Theme::systemFont(11.5));
    Look::setBareButton(b, color);
    return b;
}

// A glyph that acts as a button (the tick and the delete cross of a row): painted in its own
// colour, no panel, no style sheet.
class GlyphButton : public QAbstractButton {
public:
    GlyphButton(double pixelSize, QWidget* parent) : QAbstractButton(parent)
    {
        QFont f = Theme::systemFont(pixelSize);
        setFont(f);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setGlyph(const QString& glyph, const QColor& color)
    {
        if (glyph == text() && color == m_color)
            return;
        setText(glyph);
        m_color = color;
        update();
    }
    // An empty glyph is measured as an open circle, so a button that has no glyph yet still gets a
    // usable width.
    QSize sizeHint() const override
    {
        const QFontMetrics fm(font());
        return QSize(fm.horizontalAdvance(text().isEmpty() ? QStringLiteral("\u25CB") : text()) + 8, fm.height() + 4);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_color);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    QColor m_color = Theme::textTertiary();
};

// The tick of a row: an open circle while the objective is open, the filled accent circle
// with its check mark once it is done.
class TickButton : public QAbstractButton {
public:
    explicit TickButton(QWidget* parent) : QAbstractButton(parent)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    void setDone(bool done)
    {
        if (done == m_done)
            return;
        m_done = done;
        update();
    }
    bool done() const { return m_done; }
    QSize sizeHint() const override { return QSize(kSide + 6, kSide + 4); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Centred whatever size the layout gives: at the hint's 21 by 19 the circle starts at (3,
        // 2).
        const QRectF circle(QPointF((width() - kSide) / 2.0, (height() - kSide) / 2.0), QSizeF(kSide, kSide));
        if (m_done) {
            DoneRing::paintCheck(p, circle);
            return;
        }
        p.setPen(QPen(Theme::textTertiary(), 1.3));
        p.setBrush(Qt::NoBrush);
        // Inset by half the pen's width of 1.3, so the stroke stays inside the 15 by 15 square
        // instead of spilling over its edge.
        p.drawEllipse(circle.adjusted(0.65, 0.65, -0.65, -0.65));
    }

private:
    static constexpr int kSide = 15;
    bool m_done = false;
};

// An undo step that puts back what a clear or a deletion took; doing it again does nothing.
class RestoreCommand : public QUndoCommand {
public:
    RestoreCommand(const QString& name, std::function<void()> restore) : QUndoCommand(name), m_restore(std::move(restore)) {}
    void undo() override { m_restore(); }
    // QUndoStack::push calls redo at once, and by then the items have already been taken from the
    // list.
    void redo() override {}

private:
    std::function<void()> m_restore;
};

} // namespace

ChecklistCardView::ChecklistCardView(BoardDocument* document, Orders& orders, const QUuid& tile, QWidget* parent)
    : QWidget(parent), m_document(document), m_orders(orders), m_tile(tile)
{
    setObjectName(QStringLiteral("checklistCard"));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    m_ring = new DoneRing(this);
    m_counter = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textSecondary(), this);
    m_clear = plainButton(QStringLiteral("Clear done"), Theme::textTertiary(), this);
    m_undo = plainButton(QStringLiteral("Undo"), Theme::accent(), this);
    m_undo->setToolTip(QStringLiteral("Restore cleared (Ctrl+Z)"));
    m_send = new QToolButton(this);
    m_send->setText(QStringLiteral("\u27A4"));
    m_send->setAutoRaise(true);
    m_send->setAccessibleName(QStringLiteral("Send to agent"));
    Look::setBareButton(m_send, Theme::textTertiary());
    // The menu opens on the click, as a window of its own, and the click returns at once.
    m_menu = new QMenu(this);
    connect(m_send, &QToolButton::clicked, this, [this] { Floating::popupBelow(sendMenu(), m_send); });
    header->addWidget(m_ring);
    header->addWidget(m_counter);
    header->addStretch(1);
    header->addWidget(m_undo);
    header->addWidget(m_clear);
    header->addWidget(m_send);
    layout->addLayout(header);

    m_caption = new LinkedAgentsCaption(this);
    layout->addWidget(m_caption);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The bar is hidden but still holds the scroll position, which layoutRowsChanged reads to find
    // the items in view.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    // It has no layout: rows are placed by setGeometry from rowRect, and refresh gives the host
    // the height of the whole list, so the scroll range also covers items that have no widget.
    m_rowsHost = new QWidget;
    m_scroll->setWidget(m_rowsHost);
    // Both are watched for their Resize: a new width changes the rectangle of the rows, a new
    // height changes how many are in view.
    m_rowsHost->installEventFilter(this);
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &ChecklistCardView::layoutRows);
    layout->addWidget(m_scroll, 1);
    // A child of the viewport, so dragTo can place it directly with the coordinates that frames
    // returns.
    m_dropLine = new QFrame(m_scroll->viewport());
    m_dropLine->setFixedHeight(2);
    Look::setPanel(m_dropLine, {.fill = Theme::accent(), .radius = 1});
    m_dropLine->hide();
    // Over the rows, not clipped by them, so its shadow shows below the last row too.
    m_preview = Theme::plainLabel(QString(), Theme::systemFont(13), Theme::text(), this);
    m_preview->setObjectName(QStringLiteral("dragPreview"));
    // The preview lies under the pointer during a drag, so it lets the mouse through.
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setContentsMargins(10, 6, 10, 6);
    Look::setPanel(m_preview, {.fill = Theme::surface3(), .radius = 8});
    auto* shadow = new QGraphicsDropShadowEffect(m_preview);
    shadow->setColor(QColor(0, 0, 0, 89));
    shadow->setBlurRadius(10);
    shadow->setOffset(0, 5);
    m_preview->setGraphicsEffect(shadow);
    m_preview->hide();

    auto* newRow = new QFrame(this);
    newRow->setObjectName(QStringLiteral("newRow"));
    Look::setPanel(newRow, {.fill = Theme::surface2(), .radius = 8});
    auto* newLayout = new QHBoxLayout(newRow);
    newLayout->setContentsMargins(8, 8, 8, 8);
    newLayout->setSpacing(8);
    newLayout->addWidget(Theme::plainLabel(QStringLiteral("+"), Theme::systemFont(11), Theme::textTertiary(), newRow));
    m_new = new QLineEdit(newRow);
    m_new->setPlaceholderText(QStringLiteral("Add an objective"));
    m_new->setFrame(false);
    m_new->setFont(Theme::systemFont(13));
    Look::setBareField(m_new, Theme::text());
    m_new->installEventFilter(this);
    newLayout->addWidget(m_new, 1);
    layout->addWidget(newRow);

    connect(m_new, &QLineEdit::returnPressed, this, [this] {
        const QString draft = m_new->text();
        // A draft that addDraft does not take stays in the field for the user to go on with.
        bool added = false;
        change([&](Checklist& l) { added = ChecklistOps::addDraft(l, draft); });
        if (added)
            m_new->clear();
    });
    connect(m_clear, &QPushButton::clicked, this, &ChecklistCardView::clearDone);
    connect(m_undo, &QPushButton::clicked, this, [this] {
        if (m_cleared)
            restore(*m_cleared);
    });

    if (m_document) {
        TileFollowers::of(*m_document).subscribe(m_tile, this, [this](BoardDocument::Parts parts) {
            if (parts & BoardDocument::Part::payload)
                refresh();
        });
        TileFollowers::of(*m_document).subscribeLinks(m_tile, this, [this] { refreshCaption(); });
        connect(m_document, &BoardDocument::replaced, this, &ChecklistCardView::refresh);
    }
    refresh();
    refreshCaption();
}

// An empty list stands for a missing document or tile, so callers need no check of their own.
Checklist ChecklistCardView::list() const
{
    const Tile* t = m_document ? m_document->tile(m_tile) : nullptr;
    return t ? ChecklistCard::current(*t) : Checklist{};
}

// Passes `fn` to ChecklistOps::edit for this tile and returns its result, or false without a
// document. clearDone and the delete action register an undo step only when this is true.
template <class Fn>
bool ChecklistCardView::change(Fn&& fn)
{
    return m_document && ChecklistOps::edit(*m_document, m_tile, std::forward<Fn>(fn));
}

// Finds the text field of an item, scrolling to the item first when it has no row widget. Null
// when the id is not in the list shown.
QLineEdit* ChecklistCardView::field(const QUuid& item)
{
    const int index = indexOf(item);
    if (index < 0)
        return nullptr;
    if (!m_rows.contains(item)) {
        const QRect r = rowRect(index);
        // The margin is half the row's height plus one around its centre, so the whole row comes
        // into view and not just its middle.
        m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + 1);
        // Called directly, so the row is there for the lookup below even if the scroll value did
        // not change.
        layoutRows();
    }
    QWidget* r = m_rows.value(item);
    return r ? r->findChild<QLineEdit*>() : nullptr;
}

int ChecklistCardView::indexOf(const QUuid& item) const { return m_index.value(item, -1); }

// Rows sit at a fixed pitch, so the place follows from the index alone, without a widget: at a row
// height of 24, index 3 starts at 3 * 28 = 84. The spacing must equal the 4 in layoutRowsChanged,
// which turns scroll positions back into indexes.
QRect ChecklistCardView::rowRect(int index) const
{
    constexpr int spacing = 4;
    return QRect(0, index * (m_rowHeight + spacing), m_rowsHost->width(), m_rowHeight);
}

void ChecklistCardView::refreshCaption()
{
    if (m_document)
        m_caption->setAgents(LinkedAgents::of(*m_document, m_tile));
}

// Brings the card in line with the tile: it finds the changed range, corrects the index and the
// done count, updates the header and then the rows. With an unchanged list the range is empty, and
// rows that already show their item are left alone.
void ChecklistCardView::refresh()
{
    // The tile's list itself, shared rather than copied.
    const Tile* tile = m_document ? m_document->tile(m_tile) : nullptr;
    // Held for the whole function, since `l` and `items` are references into it.
    const Payload<Checklist> shown = tile && tile->checklist ? tile->checklist : Payload<Checklist>(Checklist{});
    const Checklist& l = *shown;

    // Only the items between the unchanged start and the unchanged end of the list are taken
    // again, and only the places from the first of them down. The chunks the list shown shares
    // with the list now are the same without comparing their items.
    const ChunkedList<Checklist::Item>& items = l.items;
    // A reference to m_items itself, so it stands for the old list only until m_items is assigned
    // below.
    const ChunkedList<Checklist::Item>& shownBefore = m_items;
    const std::size_t before = shownBefore.size(), n = items.size();
    // The shared end is taken first: an edit that wrote an item without changing it leaves
    // equal lists whose chunks differ only there.
    const std::size_t most = std::min(before, n);
    std::size_t tail = std::min(items.sharedTail(shownBefore), most);
    // Head and tail are capped so that together they never exceed the shorter list; otherwise an
    // item could count as both unchanged start and unchanged end. From A, B, C to A, C the cap is
    // 2: head takes A, tail takes C, and B alone is left as changed.
    std::size_t head = std::min(items.sharedHead(shownBefore), most - tail);
    // Past the shared chunks, items are compared one by one. The bound is tested first, so neither
    // iterator is read at its end.
    for (auto o = shownBefore.begin() + std::ptrdiff_t(head), k = items.begin() + std::ptrdiff_t(head);
         head < most - tail && *o == *k; ++o, ++k)
        ++head;
    for (auto o = shownBefore.rbegin() + std::ptrdiff_t(tail), k = items.rbegin() + std::ptrdiff_t(tail);
         tail < most - head && *o == *k; ++o, ++k)
        ++tail;
    // The items done are counted again only between the unchanged start and end.
    for (auto it = shownBefore.begin() + std::ptrdiff_t(head), end = shownBefore.end() - std::ptrdiff_t(tail); it != end; ++it) {
        // Old items leave the index and the count before the new ones enter, so an item that only
        // moved inside the range ends up counted once and at its new place.
        m_index.remove(it->id);
        m_done -= it->done ? 1 : 0;
    }
    for (auto it = items.begin() + std::ptrdiff_t(head), end = items.end() - std::ptrdiff_t(tail); it != end; ++it)
        m_done += it->done ? 1 : 0;
    m_items = items;
    {
        // With equal lengths the unchanged end keeps its places and only the range is written.
        // Otherwise everything from head on has shifted: from A, B, C to A, C the loop runs from 1
        // to 2 and moves C from place 2 to 1.
        const std::size_t end = n == before ? n - tail : n;
        std::size_t i = head;
        for (auto it = items.begin() + std::ptrdiff_t(head); i < end; ++it, ++i)
            m_index.insert(it->id, int(i));
    }
    // Items with the same id share one entry, so the index is then smaller than the list.
    if (std::size_t(m_index.size()) != n) {
        // Items sharing an id: the last one's place, as a whole new index gives it.
        m_index.clear();
        int i = 0;
        for (const auto& item : items)
            m_index.insert(item.id, i++);
    }

    const int done = int(m_done);
    // An empty list shows no progress, which also avoids dividing by zero.
    m_ring->setProgress(n == 0 ? 0.0 : double(done) / double(n));
    m_counter->setText(QString::number(done) + QLatin1Char('/') + QString::number(n));
    // isHidden still tells the old state here, so it equals the wanted visibility exactly when a
    // button is about to change; this must be read before the setVisible calls. isVisible would
    // not do, since it is also false while a parent is hidden.
    const bool swapped = m_undo->isHidden() == m_cleared.has_value() || m_clear->isHidden() == (!m_cleared && done >= 1);
    m_undo->setVisible(m_cleared.has_value());
    m_clear->setVisible(!m_cleared && done >= 1);
    if (swapped) {
        // "Undo" comes where "Clear done" was, under the pointer that clicked it: the pointer is
        // over "Undo" now (its tooltip shows) without having to move first.
        if (QLayout* l = layout())
            l->activate();
        // Comes after the layout is activated, so the buttons already have their new places.
        CardHover::refresh(this);
    }
    const bool open = ChecklistOps::anyOpen(l);
    m_send->setEnabled(open);
    if (const QString tip = open ? QStringLiteral("Send open objectives to an agent") : QStringLiteral("No open objectives");
        m_send->toolTip() != tip)
        m_send->setToolTip(tip);

    // The height is measured once, on a sample row that then joins the spares for later use. It
    // has to be known before rowRect and layoutRowsChanged are used below, as both work from it.
    if (m_rowHeight == 0) {
        QWidget* sample = makeRow();
        m_rowHeight = sample->sizeHint().height();
        sample->hide();
        m_spare.push_back(sample);
    }
    // QRect::bottom is the last line inside the rectangle, hence the + 1: with three rows of 24
    // the last spans 56 to 79 and the host is 80 high, with no gap after it.
    const int height = m_items.empty() ? 0 : rowRect(int(m_items.size()) - 1).bottom() + 1;
    m_rowsHost->setFixedHeight(height);
    // The same range as for the index: rows outside it have neither new content nor a new place.
    layoutRowsChanged(head, n == before ? n - tail : n);
    if (m_dragItem)
        placePreview();
}

// Takes the full range, because a scroll or a resize can touch any row in view, not just those
// with changed items.
void ChecklistCardView::layoutRows() { layoutRowsChanged(0, m_items.size()); }

// Gives a widget to the items in view, and keeps those of the dragged item and the one being typed
// in. Rows no longer wanted go to m_spare in a first pass, so the second can reuse them before it
// makes new ones. `from` and `to` bound the items whose existing rows are written again.
void ChecklistCardView::layoutRowsChanged(std::size_t from, std::size_t to)
{
    // Rows keep their widgets by item id, so a field being typed in is never rebuilt.
    const int top = m_scroll->verticalScrollBar()->value();
    const int bottom = top + std::max(m_scroll->viewport()->height(), 1);
    const int pitch = m_rowHeight + 4;
    // One row more is taken on either side. With a pitch of 28, a scroll value of 280 and a view
    // 140 high, top / pitch is 10 and bottom / pitch is 15, so items 9 to 16 get rows. An empty
    // list gives last = -1 and no rows.
    const int first = std::max(0, top / pitch - 1);
    const int last = std::min(int(m_items.size()) - 1, bottom / pitch + 1);
    QSet<QUuid> wanted;
    for (int i = first; i <= last; ++i)
        wanted.insert(std::as_const(m_items)[std::size_t(i)].id);
    // The dragged row stays even when scrolled out of view, because its widget receives the mouse
    // moves that carry the drag on.
    if (m_dragItem && m_index.contains(*m_dragItem))
        wanted.insert(*m_dragItem);
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        QWidget* r = it.value();
        // The focused row keeps its widget only while its item is still listed; when the item is
        // gone, the row becomes a spare like any other.
        const bool typing = r->isAncestorOf(QApplication::focusWidget()) && m_index.contains(it.key());
        if (typing)
            wanted.insert(it.key());
        if (!wanted.contains(it.key())) {
            r->hide();
            m_spare.push_back(r);
            it = m_rows.erase(it);
        } else {
            ++it;
        }
    }
    for (const QUuid& id : std::as_const(wanted)) {
        QWidget* r = m_rows.value(id);
        const auto index = std::size_t(m_index.value(id));
        // A row that already shows its item and lies outside the range needs nothing. An item
        // without a row goes on even from outside the range, since the widget it gets is new or
        // last showed another item.
        if (r && (index < from || index >= to))
            continue;
        if (!r) {
            if (!m_spare.empty()) {
                r = m_spare.back();
                m_spare.pop_back();
            } else {
                r = makeRow();
            }
            // The id goes on the inner objects too, because the event filter may be handed the
            // tick or the field and reads the id straight from it.
            for (QObject* o : r->findChildren<QObject*>())
                o->setProperty(kItem, id);
            r->setProperty(kItem, id);
            m_rows.insert(id, r);
        }
        updateRow(r, std::as_const(m_items)[index]);
        r->setGeometry(rowRect(int(index)));
        r->show();
    }
}

// Builds a row without an item; layoutRowsChanged assigns one. The row, its tick and its field get
// the event filter but the delete cross does not, so a press on the cross starts no drag.
QWidget* ChecklistCardView::makeRow()
{
    auto* r = new QWidget(m_rowsHost);
    auto* h = new QHBoxLayout(r);
    h->setContentsMargins(0, 3, 0, 3);
    h->setSpacing(8);
    auto* tick = new TickButton(r);
    tick->setObjectName(QStringLiteral("tick"));
    auto* text = new QLineEdit(r);
    text->setFrame(false);
    text->setFont(Theme::systemFont(13));
    text->installEventFilter(this);
    auto* remove = new GlyphButton(9, r);
    remove->setObjectName(QStringLiteral("delete"));
    remove->setGlyph(QStringLiteral("\u2715"), Theme::textTertiary());
    remove->setToolTip(QStringLiteral("Delete"));
    remove->setAccessibleName(QStringLiteral("Delete"));
    h->addWidget(tick);
    h->addWidget(text, 1);
    h->addWidget(remove);
    r->installEventFilter(this);
    tick->installEventFilter(this);

    // A row serves one item after another: each action reads the item the row shows now.
    connect(tick, &QAbstractButton::clicked, this, [this, r] {
        const QUuid id = itemOf(r);
        change([&](Checklist& l) { ChecklistOps::toggle(l, id); });
    });
    // textEdited comes from typing and not from setText, so updateRow can fill the field without
    // writing back to the tile.
    connect(text, &QLineEdit::textEdited, this, [this, r](const QString& typed) {
        const QUuid id = itemOf(r);
        change([&](Checklist& l) { ChecklistOps::setText(l, id, typed); });
    });
    connect(text, &QLineEdit::returnPressed, this, [this, r] {
        const QUuid id = itemOf(r);
        // Stays empty when nothing is inserted. focus looks the new id up in m_index, so it relies
        // on refresh having taken in the edit by then.
        std::optional<QUuid> fresh;
        change([&](Checklist& l) { fresh = ChecklistOps::insertAfter(l, id); });
        if (fresh)
            focus(*fresh);
    });
    connect(remove, &QAbstractButton::clicked, this, [this, r] {
        // Copied before the edit, because the refresh it brings may give this row to another item.
        const QUuid id = itemOf(r);
        // Taken before the edit too, while the removed item is still in the list for the undo step
        // to put back.
        const auto snapshot = list().items;
        if (change([&](Checklist& l) { ChecklistOps::remove(l, id); }))
            registerUndo(QStringLiteral("Delete objective"), snapshot);
    });
    return r;
}

// Writes only what differs from what the row shows. While the user types, the tile's text normally
// comes back equal to the field's, so setText is skipped and the caret stays where it is.
void ChecklistCardView::updateRow(QWidget* r, const Checklist::Item& item)
{
    // The cast relies on makeRow giving the name "tick" to a TickButton; the class has no
    // Q_OBJECT, so qobject_cast cannot find it.
    auto* tick = static_cast<TickButton*>(r->findChild<QAbstractButton*>(QStringLiteral("tick")));
    tick->setDone(item.done);
    tick->setAccessibleName(item.done ? QStringLiteral("Mark as not done") : QStringLiteral("Mark as done"));
    auto* text = r->findChild<QLineEdit*>();
    if (text->text() != item.text) {
        text->setText(item.text);
        // A text longer than the row shows its start, not where a caret put at its end is.
        if (!text->hasFocus())
            text->setCursorPosition(0);
    }
    if (text->font().strikeOut() != item.done) {
        QFont f = text->font();
        f.setStrikeOut(item.done);
        text->setFont(f);
    }
    const QColor color = item.done ? Theme::textTertiary() : Theme::text();
    // The base colour is tested as well, so a new field gets its transparent background even when
    // its text colour already fits.
    if (text->palette().color(QPalette::Text) != color || text->palette().color(QPalette::Base) != Qt::transparent) {
        QPalette p = text->palette();
        p.setColor(QPalette::Text, color);
        p.setColor(QPalette::Base, Qt::transparent);
        text->setPalette(p);
    }
    // A reused row must lose the fade of the item it showed before, and a row newly given to the
    // dragged item must take it on.
    dim(r, m_dragItem == item.id);
}

// The effect itself records whether a row is faded. The widget owns it, and setting a null effect
// deletes it.
void ChecklistCardView::dim(QWidget* r, bool dragged)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(r->graphicsEffect());
    if (dragged && !effect) {
        effect = new QGraphicsOpacityEffect(r);
        effect->setOpacity(kDraggedOpacity);
        r->setGraphicsEffect(effect);
    } else if (!dragged && effect) {
        r->setGraphicsEffect(nullptr);
    }
}

// 1.0 both for an item that is not faded and for one without a row widget.
double ChecklistCardView::rowOpacity(const QUuid& item) const
{
    QWidget* r = m_rows.value(item);
    const auto* effect = r ? qobject_cast<QGraphicsOpacityEffect*>(r->graphicsEffect()) : nullptr;
    return effect ? effect->opacity() : 1.0;
}

void ChecklistCardView::placePreview()
{
    // The dragged row's text, as wide as the row, at the rows' left edge with its top 14 points
    // above the pointer; none when the item or its row is gone.
    const int index = m_dragItem ? indexOf(*m_dragItem) : -1;
    if (index < 0) {
        m_preview->hide();
        return;
    }
    const QString text = std::as_const(m_items)[std::size_t(index)].text;
    // The preview is a child of the card, while m_dragAt is in viewport coordinates, so the
    // viewport's origin is added: with the origin at y 60 and the pointer at 100, the top lands at
    // 60 + 100 - 14 = 146.
    const QPoint origin = m_scroll->viewport()->mapTo(this, QPoint(0, 0));
    const int width = rowRect(index).width();
    m_preview->setFixedWidth(width);
    // The 20 is the preview's left and right margin of 10 each; a very narrow row gives 0 rather
    // than a negative width.
    m_preview->setText(m_preview->fontMetrics().elidedText(text, Qt::ElideRight, std::max(0, width - 20)));
    m_preview->adjustSize();
    m_preview->move(origin.x(), origin.y() + int(std::lround(m_dragAt.y())) - 14);
    m_preview->show();
    m_preview->raise();
}

void ChecklistCardView::focus(const ChecklistOps::Focus& where)
{
    if (std::holds_alternative<ChecklistOps::NewField>(where)) {
        m_new->setFocus();
        return;
    }
    // For an id that is not listed field returns null, and the keyboard focus stays where it is.
    if (QLineEdit* f = field(std::get<QUuid>(where))) {
        f->setFocus();
        const QRect r = f->parentWidget()->geometry();
        m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + 1);
    }
}

// Clears the done items and holds the returned snapshot in m_cleared, which shows "Undo" in place
// of "Clear done" for m_undoWindowMs. The step in the window's history is separate and remains
// after that time.
void ChecklistCardView::clearDone()
{
    ChunkedList<Checklist::Item> snapshot;
    if (!change([&](Checklist& l) { snapshot = ChecklistOps::clearDone(l); }))
        return;
    m_cleared = snapshot;
    // A refresh caused by the edit ran before m_cleared was set; this one brings up the Undo
    // button.
    refresh();
    registerUndo(QStringLiteral("Clear done"), snapshot);
    QTimer::singleShot(m_undoWindowMs, this, [this, snapshot] {
        // The timer ends only the clear that started it: after a restore m_cleared is empty, and
        // after another clear with a different snapshot it no longer matches. With the card as
        // context, the timer does not fire once the card is gone.
        if (m_cleared == snapshot) {
            m_cleared.reset();
            refresh();
        }
    });
}

void ChecklistCardView::restore(const ChunkedList<Checklist::Item>& snapshot)
{
    change([&](Checklist& l) { ChecklistOps::restore(l, snapshot); });
    // Reset only after the edit: the Undo button passes *m_cleared itself as `snapshot`, and an
    // earlier reset would destroy the list being restored.
    m_cleared.reset();
    refresh();
}

void ChecklistCardView::registerUndo(const QString& name, const ChunkedList<Checklist::Item>& snapshot)
{
    // Without a stack there is no history step, but the Undo button still works, as it uses
    // m_cleared.
    if (!m_undoStack)
        return;
    // The step outlives the card in the window's history: it restores the tile in the document
    // (nothing when the tile is gone) and, while the card is there, takes its Undo button away.
    QPointer<ChecklistCardView> self(this);
    QPointer<BoardDocument> document = m_document;
    const QUuid tile = m_tile;
    m_undoStack->push(new RestoreCommand(name, [self, document, tile, snapshot] {
        if (self) {
            self->restore(snapshot);
        } else if (document) {
            ChecklistOps::edit(*document, tile, [&](Checklist& l) { ChecklistOps::restore(l, snapshot); });
        }
    }));
}

void ChecklistCardView::setUndoStack(QUndoStack* stack) { m_undoStack = stack; }

// Fills the same menu anew on each call, so it offers the agents and open objectives of that
// moment. The actions keep their own copies of both and send what was open when the menu was
// filled.
QMenu* ChecklistCardView::sendMenu()
{
    m_menu->clear();
    if (!m_document)
        return m_menu;
    const Board& board = m_document->board();
    const auto open = ChecklistOps::openObjectives(list());
    const auto connected = LinkedAgents::runningOnly(m_orders.terminals(), LinkedAgents::of(board, m_tile));
    const auto running = LinkedAgents::runningAgents(m_orders.terminals(), board);
    Orders* orders = &m_orders;
    const QUuid card = m_tile;
    // Guarded, so an action chosen after the document is gone sends nothing.
    QPointer<BoardDocument> doc = m_document;
    if (!connected.empty()) {
        m_menu->addAction(QStringLiteral("To connected (%1)").arg(connected.size()), this, [orders, doc, card, open, connected] {
            if (doc)
                for (const Tile& t : connected)
                    ChecklistOps::send(*orders, doc->board(), card, open, t);
        });
        m_menu->addSeparator();
    }
    if (running.empty())
        m_menu->addAction(QStringLiteral("No running agents"))->setEnabled(false);
    for (const Tile& t : running)
        m_menu->addAction(menuText(t.title), this, [orders, doc, card, open, t] {
            if (doc)
                ChecklistOps::send(*orders, doc->board(), card, open, t);
        });
    return m_menu;
}

// Worked out from the indexes, so items without a row widget have a frame too. The frames are in
// viewport coordinates: scrolled down by 100, the first item's top is at -100.
Frames<QUuid> ChecklistCardView::frames() const
{
    Frames<QUuid> f;
    const QPoint origin = m_rowsHost->mapTo(m_scroll->viewport(), QPoint(0, 0));
    for (int i = 0; i < int(m_items.size()); ++i)
        f.rects.insert(std::as_const(m_items)[std::size_t(i)].id, QRectF(rowRect(i).translated(origin)));
    return f;
}

std::optional<QRectF> ChecklistCardView::viewport() const { return QRectF(QPointF(0, 0), m_scroll->viewport()->size()); }

// One step of a drag, with `at` in viewport coordinates. It moves the preview and the drop line
// and scrolls if needed, but leaves the tile alone; the list changes only in drop.
void ChecklistCardView::dragTo(const QUuid& item, QPointF at)
{
    m_dragItem = item;
    m_dragAt = at;
    if (QWidget* r = m_rows.value(item))
        dim(r, true);
    placePreview();
    const Checklist l = list();
    const Frames<QUuid> f = frames();
    const auto target = ChecklistOps::dropTarget(l, item, f, at.y());
    // Before a row the line fills the lower half of the gap of 4: a row at 28 puts it at 26 to 28.
    // Without a target row it goes 1 below the lowest row, and in an empty list it stays at 0.
    double y = 0;
    if (const QUuid* before = std::get_if<QUuid>(&target))
        y = f.value(*before).top() - 2;
    else if (!l.items.empty())
        for (const auto& i : l.items)
            y = std::max(y, f.value(i.id).bottom() + 1);
    m_dropLine->setGeometry(0, int(y), m_scroll->viewport()->width(), 2);
    m_dropLine->show();
    m_dropLine->raise();
    // Mouse moves keep asking for the same scroll while the pointer stays near one place;
    // comparing with m_scrollTo carries each request out once.
    if (const auto scroll = ChecklistOps::autoscroll(l, f, viewport(), at.y()); scroll && scroll != m_scrollTo) {
        m_scrollTo = scroll;
        if (const int index = indexOf(scroll->item); index >= 0) {
            const QRect r = rowRect(index);
            m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2);
        }
    }
}

void ChecklistCardView::drop()
{
    if (!m_dragItem)
        return;
    const QUuid item = *m_dragItem;
    // Worked out again from the last point, with the list and scroll position as they are now,
    // rather than kept from dragTo.
    const auto target = ChecklistOps::dropTarget(list(), item, frames(), m_dragAt.y());
    change([&](Checklist& l) {
        if (const QUuid* before = std::get_if<QUuid>(&target))
            ChecklistOps::move(l, item, *before);
        else
            ChecklistOps::move(l, item, std::nullopt);
    });
    // Cleared only after the edit, so a refresh during it may still draw the row faded; dim below
    // takes the fade away.
    m_dragItem.reset();
    if (QWidget* r = m_rows.value(item))
        dim(r, false);
    m_scrollTo.reset();
    m_dropLine->hide();
    m_preview->hide();
}

// One filter serves the scrolled area, the item fields, the new-item field and the dragging of
// rows. Returning true keeps the event from the watched widget; the resize, caret and press
// branches only look on and let it through.
bool ChecklistCardView::eventFilter(QObject* watched, QEvent* event)
{
    if ((watched == m_rowsHost || watched == m_scroll->viewport()) && event->type() == QEvent::Resize) {
        layoutRows();
        return false;
    }
    // An item's field shows its text from the start while it is not being typed in; taking
    // the keys other than by a click, it has the caret at the end.
    if (auto* line = qobject_cast<QLineEdit*>(watched); line && line != m_new) {
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            line->end(false);
        else if (event->type() == QEvent::FocusOut)
            line->setCursorPosition(0);
    }
    // The keyboard of the item fields and the new-item field.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == m_new) {
            // Up goes from the new-item field to the last item; with an empty list the key is left
            // to the field.
            if (key->key() == Qt::Key_Up) {
                const Checklist l = list();
                if (!l.items.empty()) {
                    focus(l.items.back().id);
                    return true;
                }
            }
            return false;
        }
        if (qobject_cast<QLineEdit*>(watched)) {
            std::optional<ChecklistOps::Key> k;
            switch (key->key()) {
            case Qt::Key_Backspace: k = ChecklistOps::Key::backspace; break;
            case Qt::Key_Up: k = ChecklistOps::Key::up; break;
            case Qt::Key_Down: k = ChecklistOps::Key::down; break;
            case Qt::Key_Return:
            case Qt::Key_Enter: k = ChecklistOps::Key::enter; break;
            default: break;
            }
            if (!k)
                return false;
            const bool command = key->modifiers() & Qt::ControlModifier;
            const bool option = key->modifiers() & Qt::AltModifier;
            ChecklistOps::KeyResult result;
            const QUuid item = itemOf(watched);
            const Checklist l = list();
            // Only edit the tile when the key changes the list.
            Checklist probe = l;
            // The key is tried on the copy first: `handled` tells whether the card takes it, and
            // the comparison tells whether the tile needs an edit. A handled key that leaves the
            // list equal can still move the focus.
            result = ChecklistOps::key(probe, item, *k, command, option);
            // The field then treats the key as usual; a Backspace not handled here deletes a
            // character.
            if (!result.handled)
                return false;
            if (probe != l)
                change([&](Checklist& c) { ChecklistOps::key(c, item, *k, command, option); });
            if (result.focus)
                focus(*result.focus);
            return true;
        }
    }
    // Dragging a row by any point of it (the tick, the text, the edge): starts after 4 points.
    // A press on the text still puts the caret there; a drag moves the row instead of selecting.
    if (auto* w = qobject_cast<QWidget*>(watched); w && !itemOf(w).isNull()) {
        if (event->type() == QEvent::MouseButtonPress) {
            // The press is only noted, so clicks and the caret work as usual. The point is kept in
            // global coordinates because the watched widget can move as the rows scroll.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                m_pressAt = static_cast<QMouseEvent*>(event)->globalPosition();
        } else if (event->type() == QEvent::MouseMove && m_pressAt && (static_cast<QMouseEvent*>(event)->buttons() & Qt::LeftButton)) {
            const QPointF g = static_cast<QMouseEvent*>(event)->globalPosition();
            // manhattanLength adds both axes, so 2 right and 2 down already make 4. Once a drag is
            // on, the distance no longer counts, and going back to the start does not end it.
            if (m_dragItem || (g - *m_pressAt).manhattanLength() >= 4) {
                dragTo(itemOf(w), m_scroll->viewport()->mapFromGlobal(g));
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonRelease) {
            m_pressAt.reset();
            if (m_dragItem) {
                // The release that ends a drag is kept from the widget, so a drag begun on the
                // tick does not also toggle it.
                drop();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace vesk

#include "moc_checklist_card_view.cpp"
