/*
 * Shows one tile's calendar as a month grid, mixing events stored in the tile with events read
 * from system calendars. An edit copies the tile's event list, changes the copy and writes it
 * back; the subscription to the tile then queues a refresh. System events come from a background
 * read identified by its query, and a result is kept only while that query is still awaited. A
 * refresh rebuilds the chips, so editors find their anchor chip by id each time they open. The
 * card tracks one popover, and presenting another closes it.
 */
#include "planning/ui/calendar_card.h"

#include "board/board_document.h"
#include "board/tile_followers.h"
#include "common/clock.h"
#include "common/prompts.h"
#include "orchestration/orchestration.h"
#include "planning/calendar_scheduler.h"
#include "planning/card_access.h"
#include "planning/kanban_ops.h"
#include "planning/linked_agents.h"
#include "planning/ui/calendar_card_look.h"
#include "planning/ui/calendar_chip_drag.h"
#include "planning/ui/calendar_day_list.h"
#include "planning/ui/calendars_menu.h"
#include "planning/ui/linked_agents_caption.h"
#include "records/calendar_event.h"
#include "ui_kit/floating.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"

#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace vesk {

using CalendarLook::plainButton;

// The refresh at the end must stay last: it writes to the title, the calendars button, the caption
// and the grid, which have to exist by then. The document may be null; the card then has no events
// of its own and its edits do nothing.
CalendarCardView::CalendarCardView(BoardDocument* document, Orders& orders, const QUuid& tile, Prompts* prompts,
                                   QWidget* parent)
    : QWidget(parent), m_document(document), m_orders(orders), m_prompts(prompts), m_tile(tile), m_cal(CalendarSystem::current()),
      m_month(CalendarGrid::monthOf(Clock::system().now().toLocalTime().date())),
      m_drag(new CalendarChipDrag(this))
{
    // paintEvent fills the background itself.
    setAttribute(Qt::WA_StyledBackground, false);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(8);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_title = Theme::plainLabel(QString(), Theme::systemFont(14, QFont::DemiBold), Theme::text(), this);
    header->addWidget(m_title);
    header->addStretch(1);
    auto* nav = new QFrame(this);
    nav->setObjectName(QStringLiteral("calendarNav"));
    Look::setPanel(nav, {.fill = Theme::surface2(), .radius = 7, .edge = Theme::border()});
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(1, 1, 1, 1);
    navRow->setSpacing(0);
    auto* back = plainButton(QStringLiteral("\u2039"), nav, 14, QFont::DemiBold);
    back->setObjectName(QStringLiteral("previousMonth"));
    back->setToolTip(QStringLiteral("Previous month"));
    back->setFixedSize(24, 24);
    auto* today = plainButton(QStringLiteral("Today"), nav);
    today->setObjectName(QStringLiteral("today"));
    today->setFixedHeight(24);
    auto* forward = plainButton(QStringLiteral("\u203A"), nav, 14, QFont::DemiBold);
    forward->setObjectName(QStringLiteral("nextMonth"));
    forward->setToolTip(QStringLiteral("Next month"));
    forward->setFixedSize(24, 24);
    navRow->addWidget(back);
    navRow->addWidget(today);
    navRow->addWidget(forward);
    header->addWidget(nav);
    m_calendarsButton = plainButton(QStringLiteral("\U0001F4C5+"), this, 12);
    m_calendarsButton->setObjectName(QStringLiteral("calendarsButton"));
    m_calendarsButton->setToolTip(QStringLiteral("System calendars: Google, iCloud, Outlook"));
    header->addWidget(m_calendarsButton);
    col->addLayout(header);
    connect(back, &QPushButton::clicked, this, &CalendarCardView::previousMonth);
    connect(forward, &QPushButton::clicked, this, &CalendarCardView::nextMonth);
    connect(today, &QPushButton::clicked, this, &CalendarCardView::showToday);
    connect(m_calendarsButton, &QPushButton::clicked, this, &CalendarCardView::openCalendarsMenu);

    m_caption = new LinkedAgentsCaption(this);
    col->addWidget(m_caption);

    auto* weekRow = new QHBoxLayout;
    weekRow->setSpacing(4);
    for (const QString& s : CalendarGrid::weekdaySymbols(m_cal)) {
        auto* l = Theme::plainLabel(s, Theme::systemFont(10.5, QFont::DemiBold), Theme::textTertiary(), this);
        l->setAlignment(Qt::AlignCenter);
        // Ignoring the text's own width and giving each label the same stretch makes the weekday
        // columns equally wide, whatever the length of the names.
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        weekRow->addWidget(l, 1);
        m_weekdays << l;
    }
    col->addLayout(weekRow);

    m_grid = new CalendarMonthGrid(this);
    col->addWidget(m_grid, 1);
    connect(m_grid, &CalendarMonthGrid::dayDoubleClicked, this, &CalendarCardView::createOn);
    connect(m_grid, &CalendarMonthGrid::overflowClicked, this, &CalendarCardView::openDayList);
    connect(m_grid, &CalendarMonthGrid::externalClicked, this, &CalendarCardView::openSystemEditor);
    // While a chip is being dragged, a click on it does not open the editor.
    connect(m_grid, &CalendarMonthGrid::ownClicked, this, [this](const QUuid& id) {
        if (!m_drag->event())
            openEditor(id);
    });

    if (m_document) {
        TileFollowers::of(*m_document).subscribe(m_tile, this, [this] { scheduleRefresh(); });
        // Group and tile changes matter to a card whose own tile is untouched, since the caption
        // names the linked agents and expands groups.
        connect(m_document, &BoardDocument::groupsChanged, this, &CalendarCardView::scheduleRefresh);
        connect(m_document, &BoardDocument::tilesInserted, this, &CalendarCardView::scheduleRefresh);
        connect(m_document, &BoardDocument::tilesRemoved, this, &CalendarCardView::scheduleRefresh);
    }
    // A change in the calendars only queues a refresh; the query built there decides whether
    // anything is read again.
    connect(&SystemCalendars::shared(), &SystemCalendars::changed, this, &CalendarCardView::scheduleRefresh);
    refresh();
}

CalendarCardView::~CalendarCardView()
{
    // Deleted here, while m_popover, m_editing and m_openSystem, which its closed handlers touch,
    // still exist.
    if (m_popover)
        delete m_popover.data();
}

QWidget* CalendarCardView::make(OpenBoard& board, Orders& orders, const Tile& tile, Prompts* prompts)
{
    return new CalendarCardView(board.document(), orders, tile.id, prompts);
}

std::vector<CalendarEvent> CalendarCardView::events() const
{
    // No document and a tile that is gone both read as an empty list. The result is a copy, so
    // callers may change it freely before passing it to writeEvents.
    if (!m_document)
        return {};
    const Tile* t = m_document->tile(m_tile);
    return t ? CalendarCard::current(*t) : std::vector<CalendarEvent>{};
}

QStringList CalendarCardView::systemIDs() const
{
    QStringList out;
    if (const Tile* t = m_document ? m_document->tile(m_tile) : nullptr; t && t->systemCalendars)
        for (const QString& id : *t->systemCalendars)
            out << id;
    return out;
}

std::optional<QString> CalendarCardView::writeID() const
{
    if (const Tile* t = m_document ? m_document->tile(m_tile) : nullptr)
        return t->writeCalendar;
    // No value means that createOn stores new events in the tile itself.
    return std::nullopt;
}

void CalendarCardView::setMonth(QDate month)
{
    // Any day of the month may be passed, as showToday does. Reducing it first means a day within
    // the shown month compares equal and causes no rebuild.
    month = CalendarGrid::monthOf(month);
    if (month == m_month)
        return;
    m_month = month;
    refresh();
}

void CalendarCardView::showToday() { setMonth(Clock::system().now().toLocalTime().date()); }

void CalendarCardView::scheduleRefresh()
{
    // Several changes in one turn of the event loop share one refresh. A direct call to refresh
    // clears the flag, and the timer that is still pending then finds nothing to do.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued)
            refresh();
    });
}

void CalendarCardView::readCalendars(const SystemCalendars::Query& query)
{
    // The same query is already being read, so repeated refreshes during a read stop here. A
    // different query starts its own read beside the older one, whose result calendarsRead then
    // drops.
    if (m_reading == query)
        return;
    m_reading = query;
    // The watcher is the card's child: a read that ends after the card is gone goes nowhere.
    auto* watcher = new QFutureWatcher<std::vector<SystemEvent>>(this);
    // Connected before the future is set, so a read that ends quickly cannot finish unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, query] {
        // The watcher is the sender of this signal, so it is deleted only once control returns to
        // the event loop; its result can still be taken on the next line.
        watcher->deleteLater();
        calendarsRead(query, watcher->result());
    });
    // The read runs on a pool thread. It gets its own copy of the query and touches no member of
    // the card.
    watcher->setFuture(QtConcurrent::run([query] { return SystemCalendars::read(query); }));
}

void CalendarCardView::calendarsRead(const SystemCalendars::Query& query, std::vector<SystemEvent> events)
{
    // A read overtaken by a later one is dropped: the later one brings what the card shows now.
    if (m_reading != query)
        return;
    m_reading.reset();
    m_external = std::move(events);
    // Recorded before the refresh, which would otherwise see a mismatch and start the same read
    // again. If the query has changed meanwhile, that refresh does start a new read.
    m_externalFor = query;
    refresh();
}

void CalendarCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::surface1());
}

void CalendarCardView::refresh()
{
    // Cleared first, so that a change arriving after this point can queue another refresh.
    m_refreshQueued = false;
    m_title->setText(QLocale().toString(m_month, QStringLiteral("MMMM yyyy")));
    const QStringList shown = systemIDs();
    QPalette pal = m_calendarsButton->palette();
    pal.setColor(QPalette::ButtonText, shown.isEmpty() ? Theme::textTertiary() : Theme::textSecondary());
    m_calendarsButton->setPalette(pal);
    if (m_document)
        m_caption->setAgents(LinkedAgents::of(*m_document, m_tile));

    // The dragged chip survives the rebuild (it holds the pointer grab); the rest goes.
    m_drag->keepPressedChip();

    // The list must not be empty, as its first and last days bound the query. The range ends at
    // the start of the day after the last one, which covers that last day whole: a grid ending on
    // 5 April asks up to the start of 6 April.
    const std::vector<QDate> days = CalendarGrid::days(m_month, m_cal);
    const SystemCalendars::Query query =
        SystemCalendars::shared().query(shown, m_cal.startOfDay(days.front()), m_cal.startOfDay(days.back().addDays(1)));
    if (query.folders.empty()) {
        m_external.clear();
        m_externalFor = query;
        // With no calendar to read, forgetting the awaited query also makes a read still under way
        // end without effect.
        m_reading.reset();
    } else if (m_externalFor != query) {
        // Until the read is back the grid shows what it had for the same calendars and days
        // (a change on disk), else none.
        if (!m_externalFor || m_externalFor->folders != query.folders || m_externalFor->from != query.from
            || m_externalFor->to != query.to)
            m_external.clear();
        readCalendars(query);
    }
    CalendarMonthGrid::Content content;
    content.days = days;
    content.month = m_month;
    content.own = events();
    content.external = m_external;
    content.faded = m_drag->event();
    // Own chips report to two filters: the card, for the context menu, and the drag helper, for
    // moving them.
    content.ownChipFilters = {this, m_drag};
    m_grid->rebuild(content, m_cal);
    // Done after the rebuild, since newly made widgets could otherwise lie over the floating chip.
    m_drag->raiseFloating();
}

CalendarDayCell* CalendarCardView::cell(QDate day) const { return m_grid->cell(day); }
QList<CalendarDayCell*> CalendarCardView::cells() const { return m_grid->cells(); }
QWidget* CalendarCardView::grid() const { return m_grid; }

bool CalendarCardView::writeEvents(const std::vector<CalendarEvent>& events)
{
    if (!m_document)
        return false;
    const Tile* t = m_document->tile(m_tile);
    if (!t)
        return false;
    // An unchanged list counts as success but makes no document edit. False is left for a missing
    // document, a missing tile or a write that did not go through.
    if (CalendarCard::current(*t) == events)
        return true;
    return CalendarCard::set(*m_document, events, m_tile);
}

void CalendarCardView::moveEvent(const QUuid& event, QDate day)
{
    std::vector<CalendarEvent> all = events();
    // Only the day changes. The time of day is a separate field, so an event with minutes 570
    // keeps 570 on its new day. An unknown id leaves the list equal to the stored one, and
    // writeEvents then edits nothing.
    for (CalendarEvent& e : all)
        if (e.id == event)
            e.day = m_cal.startOfDay(day);
    writeEvents(all);
}

void CalendarCardView::present(CalendarPopover* popover, QWidget* anchor)
{
    // The previous popover is closed before the new one takes its place in m_popover.
    if (m_popover && m_popover != popover)
        m_popover->close();
    m_popover = popover;
    // The comparison protects a newer popover: if the old one reports its closing late, m_popover
    // already points elsewhere and must stay.
    connect(popover, &CalendarPopover::closed, this, [this, popover] {
        if (m_popover == popover)
            m_popover = nullptr;
    });
    popover->present(anchor ? anchor : this);
}

// --- Creating and editing -------------------------------------------------------------------

void CalendarCardView::createOn(QDate day)
{
    if (const auto target = writeID()) {
        // When a write calendar is set but the event cannot be added there, control falls through
        // and the event is stored in the tile instead.
        if (auto made = SystemCalendars::shared().add(QStringLiteral("Event"), day, std::nullopt, QString(), *target)) {
            // Shown at once; the read that the change starts brings it back with the rest.
            if (systemIDs().contains(made->calendarId))
                m_external.push_back(*made);
            // The editor is anchored to a chip, so the grid is rebuilt before it opens. If the
            // write calendar is not among the shown ones there is no chip, and openSystemEditor
            // returns without opening anything.
            refresh();
            openSystemEditor(made->identifier);
            return;
        }
    }
    CalendarEvent e;
    e.title = QStringLiteral("Event");
    e.day = m_cal.startOfDay(day);
    // The same index that the Color menu writes through recolor: 2 is its third entry.
    e.color = 2;
    std::vector<CalendarEvent> all = events();
    all.push_back(e);
    if (!writeEvents(all))
        return;
    // Refreshed directly rather than waiting for the queued refresh, because openEditor needs the
    // new event's chip right away.
    refresh();
    openEditor(e.id);
}

void CalendarCardView::openEditor(const QUuid& event)
{
    // The chip that shows the event: in the shown month first.
    EventLabel* anchor = nullptr;
    // An event can have chips on several days. The first one found is taken, and one inside the
    // month replaces it only if it lies outside. In April, with chips on 30 March, 2 April and 9
    // April, the first is taken, the second replaces it and the third does not. The cast relies on
    // a chip's parent being its day cell.
    for (CalendarDayCell* c : m_grid->cells())
        for (EventLabel* chip : c->chips())
            if (chip->property("event").toUuid() == event && (!anchor || c->inMonth()))
                if (!anchor || !anchor->parentWidget() || !static_cast<CalendarDayCell*>(anchor->parentWidget())->inMonth())
                    anchor = chip;
    // An event without a chip in the grid, for example one in another month, opens no editor.
    if (!anchor)
        return;
    // Set before present closes the previous popover. When the editor for A gives way to one for
    // B, A's closed handler finds B here and leaves it alone.
    m_editing = event;
    auto* pop = new CalendarPopover(this);
    auto* editor = new EventEditor(m_document, m_orders, m_tile, event, pop);
    pop->layout()->addWidget(editor);
    // The field that looks focused has the keys, not the board behind the popover.
    editor->nameField()->setFocus(Qt::PopupFocusReason);
    connect(pop, &CalendarPopover::closed, this, [this, event] {
        if (m_editing == event)
            m_editing.reset();
    });
    present(pop, anchor);
}

void CalendarCardView::openSystemEditor(const QString& identifier)
{
    EventLabel* anchor = nullptr;
    // Here the first matching chip wins, whether or not its day belongs to the shown month.
    for (CalendarDayCell* c : m_grid->cells())
        for (EventLabel* chip : c->chips())
            if (!anchor && chip->property("identifier").toString() == identifier)
                anchor = chip;
    const auto found = std::find_if(m_external.begin(), m_external.end(),
                                    [&](const SystemEvent& e) { return e.identifier == identifier; });
    // Both are needed: the chip as anchor and the event's data for the editor. A new read may have
    // dropped the event since the click.
    if (!anchor || found == m_external.end())
        return;
    m_openSystem = identifier;
    auto* pop = new CalendarPopover(this);
    auto* editor = new ExternalEventEditor(*found, pop);
    pop->layout()->addWidget(editor);
    editor->nameField()->setFocus(Qt::PopupFocusReason);
    connect(pop, &CalendarPopover::closed, this, [this, identifier] {
        if (m_openSystem == identifier)
            m_openSystem.reset();
    });
    present(pop, anchor);
}

void CalendarCardView::openDayList(QDate day)
{
    CalendarDayCell* c = cell(day);
    auto* pop = new CalendarPopover(this);
    pop->setObjectName(QStringLiteral("dayList"));
    pop->layout()->addWidget(new CalendarDayList(day, CalendarGrid::ownOn(events(), day, m_cal),
                                                 CalendarGrid::externalOn(m_external, day, m_cal), m_document, m_orders,
                                                 m_tile, pop));
    // The day may have no cell in the current grid, or its cell no overflow button; the list then
    // opens at the card itself.
    present(pop, c && c->overflowButton() ? static_cast<QWidget*>(c->overflowButton()) : this);
}


void CalendarCardView::duplicate(const QUuid& event)
{
    std::vector<CalendarEvent> all = events();
    for (const CalendarEvent& e : all)
        if (e.id == event) {
            // The copy is made before the list grows, because push_back may move the elements and
            // leave e dangling. For the same reason the loop is left right after the write. The
            // fresh id lets later edits tell the two events apart.
            CalendarEvent copy = e;
            copy.id = QUuid::createUuid();
            all.push_back(copy);
            writeEvents(all);
            return;
        }
}

void CalendarCardView::recolor(const QUuid& event, int color)
{
    std::vector<CalendarEvent> all = events();
    for (CalendarEvent& e : all)
        if (e.id == event) {
            e.color = color;
            writeEvents(all);
            return;
        }
}

void CalendarCardView::remove(const QUuid& event)
{
    std::vector<CalendarEvent> all = events();
    const auto before = all.size();
    std::erase_if(all, [&](const CalendarEvent& e) { return e.id == event; });
    // If nothing was erased the id was unknown, and no write is attempted.
    if (all.size() != before)
        writeEvents(all);
}

// --- Calendars popover ------------------------------------------------------------------------

void CalendarCardView::setShown(const QString& calendarId, bool shown)
{
    if (!m_document)
        return;
    // The list is read inside the edit, so the change applies to the tile's present choices and
    // not to those the menu was opened with.
    m_document->editTile(m_tile, BoardDocument::Part::payload, [&](Tile& t) {
        std::vector<QString> ids = t.systemCalendars.value_or(std::vector<QString>{});
        if (shown) {
            // Showing a calendar that is already listed adds no second entry.
            if (std::find(ids.begin(), ids.end(), calendarId) == ids.end())
                ids.push_back(calendarId);
        } else {
            std::erase(ids, calendarId);
            // A hidden calendar also stops being the write target; otherwise new events would go
            // where this card does not show them.
            if (t.writeCalendar == calendarId)
                t.writeCalendar.reset();
        }
        // An empty selection is stored as no value, so a tile whose last calendar was hidden
        // equals one that never had any in this field.
        if (ids.empty())
            t.systemCalendars.reset();
        else
            t.systemCalendars = ids;
    });
}

void CalendarCardView::setWriteCalendar(const std::optional<QString>& id)
{
    if (!m_document)
        return;
    m_document->editTile(m_tile, BoardDocument::Part::payload, [&](Tile& t) { t.writeCalendar = id; });
}

QWidget* CalendarCardView::calendarsMenu(QWidget* parent)
{
    auto* menu = new CalendarsMenu(systemIDs(), writeID(), parent);
    connect(menu, &CalendarsMenu::shownChanged, this, &CalendarCardView::setShown);
    // The popover shows the card's choices as the tile holds them after each change.
    if (m_document)
        TileFollowers::of(*m_document).subscribe(m_tile, menu, [this, menu] { menu->showChoices(systemIDs(), writeID()); });
    // The menu reports an empty id for no write calendar, which becomes an absent value in the
    // tile.
    connect(menu, &CalendarsMenu::writeCalendarChosen, this, [this](const QString& id) {
        setWriteCalendar(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    // The consent question is modal: it is asked once the click is over and the popover gone,
    // never from inside the click (which would return to a button that no longer exists).
    connect(menu, &CalendarsMenu::accessAsked, this, [this] {
        if (m_popover)
            m_popover->close();
        Floating::later(this, [this] {
            SystemCalendars& s = SystemCalendars::shared();
            // After an earlier refusal no question is put: this click alone switches access on.
            if (s.status() == SystemCalendars::Status::denied) {
                s.setStatus(SystemCalendars::Status::granted);  // the user's own click is the consent
                return;
            }
            // Without prompts there is no way to ask, so the access status stays as it is.
            if (!m_prompts)
                return;
            // The callback holds the prompts pointer and not the card, so the answer does not
            // depend on the card still being there. Answer 0 is the first button, Allow.
            s.requestAccess([prompts = m_prompts](std::function<void(bool)> answer) {
                prompts->ask(Question{QStringLiteral("Allow Vesk to use your calendars?"),
                                      QStringLiteral("Vesk reads the calendars in ") + SystemCalendars::shared().root()
                                          + QStringLiteral(", shows their events on calendar cards and adds the events "
                                                           "you or your agents create there."),
                                      {QStringLiteral("Allow"), QStringLiteral("Don't Allow")}, std::nullopt, {}, std::nullopt},
                             &SystemCalendars::shared(), [answer = std::move(answer)](const Answer& a) { answer(a.is(0)); });
            });
        });
    });
    return menu;
}

void CalendarCardView::openCalendarsMenu()
{
    // A second click on the button closes the menu instead of opening another. The popover is
    // recognised by the object name given below, so the two strings must match.
    if (m_popover && m_popover->objectName() == QLatin1String("calendarsMenu")) {
        m_popover->close();
        return;
    }
    auto* pop = new CalendarPopover(this);
    pop->setObjectName(QStringLiteral("calendarsMenu"));
    pop->layout()->addWidget(calendarsMenu(pop));
    present(pop, m_calendarsButton);
}

// --- The own chips' menu and dragging ---------------------------------------------------

bool CalendarCardView::eventFilter(QObject* watched, QEvent* event)
{
    auto* chip = qobject_cast<EventLabel*>(watched);
    // Only a context menu request on one of the tile's own chips is handled here; other events
    // take the usual path.
    if (!chip || chip->isExternal() || event->type() != QEvent::ContextMenu)
        return QWidget::eventFilter(watched, event);
    // The id is taken now and the actions capture it rather than the chip, since a refresh may
    // replace the chip while the menu is open.
    const QUuid id = chip->property("event").toUuid();
    auto* menu = new QMenu(this);
    // The menu hides before the chosen action's handler runs, so its deletion has to wait for the
    // event loop.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater, Qt::QueuedConnection);
    menu->addAction(QStringLiteral("Edit"), this, [this, id] { openEditor(id); });
    menu->addAction(QStringLiteral("Duplicate"), this, [this, id] { duplicate(id); });
    QMenu* colors = menu->addMenu(QStringLiteral("Color"));
    // The position in this menu is the colour number that recolor stores, so the order of the
    // names must follow the palette.
    for (int i = 0; i < 6; ++i)
        colors->addAction(KanbanOps::colorNames()[static_cast<std::size_t>(i)], this, [this, id, i] { recolor(id, i); });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Delete"), this, [this, id] { remove(id); });
    Floating::popup(menu, static_cast<QContextMenuEvent*>(event)->globalPos());
    // Marks the request as handled, so the chip does not process it as well.
    return true;
}

// Drag state lives in the helper alone. refresh and the click handler ask that same object, so
// these calls only pass on and keep nothing.
void CalendarCardView::dragMove(QPointF start, QPointF position) { m_drag->move(start, position); }
void CalendarCardView::dragEnd(QPointF position) { m_drag->end(position); }
std::optional<QUuid> CalendarCardView::dragging() const { return m_drag->event(); }
EventLabel* CalendarCardView::floatingLabel() const { return m_drag->floatingLabel(); }

} // namespace vesk

#include "moc_calendar_card.cpp"
