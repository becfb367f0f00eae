/*
 * Builds the popup that edits one kanban card and keeps its controls in step with the board. The
 * controls turn user actions into small functions on the card, which write() hands to the view;
 * the editor keeps the card's id, not a copy, and value() looks the card up afresh. refresh()
 * carries data the other way, from the card to the controls, with m_loading raised so that its own
 * setters don't come back as edits. The assignee takes another path: its menu is rebuilt at each
 * opening and its entries call KanbanCardOps::assign.
 */
#include "planning/ui/kanban_card_editor.h"

#include "board/board_document.h"
#include "common/clock.h"
#include "planning/card_access.h"
#include "planning/ui/kanban_card_parts.h"
#include "planning/ui/kanban_card_view.h"
#include "planning/ui/linked_agents_caption.h"
#include "records/kanban.h"
#include "ui_kit/dot.h"
#include "ui_kit/floating.h"
#include "ui_kit/theme.h"
#include "ui_kit/styles.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

using KanbanCardParts::flatButton;

namespace {

// Due dates are compared for equality, so every date the editor writes or checks goes through here
// and gets the same local time of day.
Date startOfDay(const QDate& day) { return Date::fromDateTime(day.startOfDay()); }

} // namespace

// The view is held as a bare pointer and used by each read and write, so it must outlive the
// editor.
KanbanCardEditor::KanbanCardEditor(KanbanCardView* card, const QUuid& id, QWidget* parent)
    : QFrame(parent, Qt::Popup), m_view(card), m_id(id)
{
    // A window of its own, also when the card is on the canvas (its menus follow it).
    Floating::detach(this);
    setObjectName(QStringLiteral("kanbanEditor"));
    Styles::roundedBox(this, Theme::surface2(), 10, Theme::border());
    setFixedWidth(370);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(16, 16, 16, 16);
    v->setSpacing(12);
    // The title row: the priority's circle, then the name, on one field-like panel.
    auto* titleRow = new QFrame(this);
    titleRow->setObjectName(QStringLiteral("titleRow"));
    titleRow->setFixedHeight(34);
    Styles::roundedBox(titleRow, Theme::surface1(), 9, Theme::border());
    auto* th = new QHBoxLayout(titleRow);
    th->setContentsMargins(12, 0, 12, 0);
    th->setSpacing(9);
    m_dot = new Dot(7, Theme::textTertiary(), titleRow);
    th->addWidget(m_dot, 0, Qt::AlignVCenter);
    m_title = new QLineEdit(titleRow);
    m_title->setPlaceholderText(QStringLiteral("Name"));
    m_title->setFrame(false);
    m_title->setFont(Theme::systemFont(14, QFont::DemiBold));
    Styles::bareTitleField(m_title, Theme::text());
    th->addWidget(m_title, 1);
    v->addWidget(titleRow);
    m_notes = new QPlainTextEdit(this);
    m_notes->setPlaceholderText(QStringLiteral("Notes"));
    m_notes->setFont(Theme::systemFont(12.5));
    Styles::popoverField(m_notes);
    // Measured after the font is set: four lines plus 20 pixels, so a line spacing of 16 gives 84.
    m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 4 + 20);
    v->addWidget(m_notes);

    // The fixed label width lines up the controls of all rows; the date row passes an empty label
    // to sit under the due chips.
    const auto row = [&](const QString& label) {
        auto* h = new QHBoxLayout;
        h->setSpacing(6);
        auto* l = Theme::plainLabel(label, Theme::systemFont(12), Theme::textTertiary(), this);
        l->setFixedWidth(74);
        h->addWidget(l);
        v->addLayout(h);
        return h;
    };
    QHBoxLayout* assignee = row(QStringLiteral("Assignee"));
    m_assignee = flatButton(QString(), Theme::textSecondary(), 12, this);
    m_assignee->setPopupMode(QToolButton::InstantPopup);
    m_assignee->setToolTip(QStringLiteral("The agent gets the task as an order; the card moves to In progress, and to Done "
                                          "when it's finished"));
    m_menu = new QMenu(m_assignee);
    Floating::detach(m_menu);
    m_assignee->setMenu(m_menu);
    // The menu stays empty until it is about to open, so it lists the agents and groups the board
    // has at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, [this] { assigneeMenu(); });
    assignee->addWidget(m_assignee);
    assignee->addStretch(1);

    QHBoxLayout* priority = row(QStringLiteral("Priority"));
    // Chips are appended in order, so a chip's index in m_priority is its priority; refresh() and
    // priorityChip() rely on that.
    for (int p = 0; p <= 3; ++p) {
        std::optional<QColor> dot;
        if (p > 0)
            dot = KanbanCardParts::priorityColor(p);
        auto* chip = new KanbanCardParts::Chip(KanbanCardOps::chipLabel(p), dot, this);
        connect(chip, &QToolButton::clicked, this, [this, p] { write([p](Kanban::Card& c) { c.priority = p; }); });
        priority->addWidget(chip);
        m_priority << chip;
    }
    priority->addStretch(1);

    QHBoxLayout* due = row(QStringLiteral("Due"));
    // The labels are the keys of m_due, and refresh() repeats this table: change both together, or
    // its lookup yields a null chip.
    const std::pair<QString, int> choices[] = {{QStringLiteral("Today"), 0}, {QStringLiteral("Tomorrow"), 1}, {QStringLiteral("Next week"), 7}};
    for (const auto& [label, days] : choices) {
        auto* chip = new KanbanCardParts::Chip(label, std::nullopt, this);
        const int d = days;
        connect(chip, &QToolButton::clicked, this, [this, d] {
            // The day is worked out at the click, so an editor left open past midnight still
            // counts from the current day. "Next week" clicked on 30 March gives 6 April.
            const Date day = startOfDay(Clock::system().now().toLocalTime().date().addDays(d));
            write([day](Kanban::Card& c) {
                // Clicking the chip of the date already set takes the date off again.
                if (c.due == day)
                    c.due.reset();
                else
                    c.due = day;
            });
        });
        due->addWidget(chip);
        m_due.insert(label, chip);
    }
    due->addStretch(1);

    QHBoxLayout* date = row(QString());
    m_date = new QDateEdit(this);
    m_date->setCalendarPopup(true);
    // dateChanged also fires when refresh() sets the date, hence the m_loading check.
    connect(m_date, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        if (m_loading)
            return;
        const Date day = startOfDay(d);
        write([day](Kanban::Card& c) { c.due = day; });
    });
    m_clearDue = flatButton(QStringLiteral("\u2715"), Theme::textTertiary(), 9, this);
    m_clearDue->setToolTip(QStringLiteral("No date"));
    connect(m_clearDue, &QToolButton::clicked, this, [this] { write([](Kanban::Card& c) { c.due.reset(); }); });
    date->addWidget(m_date);
    date->addWidget(m_clearDue);
    date->addStretch(1);

    // textEdited fires for typing but not for setText(), so no m_loading check is needed here; the
    // notes' textChanged fires for both.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& t) { write([t](Kanban::Card& c) { c.title = t; }); });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        const QString t = m_notes->toPlainText();
        write([t](Kanban::Card& c) {
            c.notes = t;
            // Dropped in the same change as the new text, so agentNotes never stays beside notes
            // edited here.
            c.agentNotes.reset();
        });
    });
    refresh();
}

Kanban::Card KanbanCardEditor::value() const
{
    // A local copy of the board: changing the returned card alters nothing on it, edits have to go
    // through write().
    const Kanban b = m_view->board();
    if (const auto at = KanbanOps::locate(b, m_id))
        return b.columns[at->first].cards[at->second];
    Kanban::Card blank;
    return blank;
}

void KanbanCardEditor::write(const std::function<void(Kanban::Card&)>& fn)
{
    // The lambda refers to fn by reference, so it is valid only during this call and must not be
    // stored.
    m_view->change([&](Kanban& b) { KanbanCardOps::mutate(b, m_id, fn); });
}

void KanbanCardEditor::refresh()
{
    const Kanban::Card c = value();
    // What the user typed is in the tile already, so only changes from elsewhere reach the fields.
    m_loading = true;
    // Setting equal text would still move the cursor and clear the undo history.
    if (m_title->text() != c.title)
        m_title->setText(c.title);
    if (m_notes->toPlainText() != c.notes)
        m_notes->setPlainText(c.notes);
    // Gives the reference something lasting to bind to when the view has no document.
    static const Board none;
    const Board& board = m_view->document() ? m_view->document()->board() : none;
    const auto name = KanbanCard::name(c.assignee, board);
    m_assignee->setText(name.value_or(QStringLiteral("Nobody")) + QStringLiteral("  \u2195"));
    Styles::pickerButton(m_assignee, c.assignee ? Theme::text() : Theme::textSecondary());
    m_dot->setColor(KanbanCardParts::priorityColor(c.priority));
    // A priority outside 0 to 3 leaves all four chips unselected.
    for (int p = 0; p <= 3; ++p)
        m_priority[p]->setSelected(c.priority == p);
    const QDate today = Clock::system().now().toLocalTime().date();
    const std::pair<QString, int> choices[] = {{QStringLiteral("Today"), 0}, {QStringLiteral("Tomorrow"), 1}, {QStringLiteral("Next week"), 7}};
    // An empty due date equals none of these days, so no chip is selected.
    for (const auto& [label, days] : choices)
        m_due.value(label)->setSelected(c.due == startOfDay(today.addDays(days)));
    // Without a due date both controls are hidden, and a chip sets the first one.
    m_date->setVisible(c.due.has_value());
    m_clearDue->setVisible(c.due.has_value());
    if (c.due)
        m_date->setDate(c.due->toDateTime().toLocalTime().date());
    // Must be reached on every path: while the flag is up, edits to the notes and the date are
    // ignored.
    m_loading = false;
}

QMenu* KanbanCardEditor::assigneeMenu()
{
    // Deletes the actions of the previous opening, so pointers to them must not be kept.
    m_menu->clear();
    BoardDocument* doc = m_view->document();
    if (!doc)
        return m_menu;
    // Becomes null if the document is destroyed before an entry is chosen; the choice then does
    // nothing.
    const QPointer<BoardDocument> guard(doc);
    const QUuid tile = m_view->tile(), card = m_id;
    Orders* orders = &m_view->orders();
    const auto assign = [orders, guard, tile, card](std::optional<QUuid> to) {
        if (guard)
            KanbanCardOps::assign(*orders, *guard, tile, card, to);
    };
    m_menu->addAction(QStringLiteral("Nobody"), this, [assign] { assign(std::nullopt); });
    const auto consoles = KanbanCardOps::assignable(doc->board());
    const auto groups = doc->board().groups.value_or(std::vector<Board::Group>{});
    // The hint is disabled and can't be chosen; "Nobody" stays available above it.
    if (consoles.empty() && groups.empty()) {
        m_menu->addSeparator();
        m_menu->addAction(QStringLiteral("No agents on the board \u2014 add Claude"))->setEnabled(false);
    }
    if (!consoles.empty()) {
        m_menu->addSeparator();
        for (const Tile& t : consoles) {
            // Copied for the lambda, since t refers into a local list that is gone when the action
            // fires.
            const QUuid id = t.id;
            m_menu->addAction(menuText(t.title), this, [assign, id] { assign(id); });
        }
    }
    if (!groups.empty()) {
        m_menu->addSeparator();
        for (const auto& g : groups) {
            // Agents and groups are passed on alike, as a bare id.
            const QUuid id = g.id;
            m_menu->addAction(menuText(QStringLiteral("Group \u00AB") + g.name + QStringLiteral("\u00BB")), this, [assign, id] { assign(id); });
        }
    }
    return m_menu;
}

// value() gives null for a priority out of range, where indexing would not be allowed.
KanbanCardParts::Chip* KanbanCardEditor::priorityChip(int priority) const { return m_priority.value(priority); }
KanbanCardParts::Chip* KanbanCardEditor::dueChip(const QString& label) const { return m_due.value(label); }

} // namespace vesk

#include "moc_kanban_card_editor.cpp"
