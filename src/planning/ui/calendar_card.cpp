#include "planning/ui/calendar_card.h"

#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "orchestration/orchestration.h"
#include "planning/calendar_scheduler.h"
#include "planning/card_access.h"
#include "planning/linked_agents.h"
#include "planning/ui/linked_agents_caption.h"
#include "planning/kanban_ops.h"
#include "planning/ui/event_editor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QFutureWatcher>
#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QIcon>
#include <QPixmap>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <climits>

namespace vesk {

namespace CalendarGrid {

QDate monthOf(QDate day) { return QDate(day.year(), day.month(), 1); }

std::vector<QDate> days(QDate month, const CalendarSystem& cal)
{
    const QDate first = monthOf(month);
    const int lead = (first.dayOfWeek() - static_cast<int>(cal.firstDay) + 7) % 7;
    const QDate start = first.addDays(-lead);
    const int rows = (lead + first.daysInMonth() + 6) / 7;
    std::vector<QDate> out;
    for (int i = 0; i < rows * 7; ++i)
        out.push_back(start.addDays(i));
    return out;
}

std::vector<CalendarEvent> ownOn(const std::vector<CalendarEvent>& events, QDate day, const CalendarSystem& cal)
{
    std::vector<CalendarEvent> out;
    for (const CalendarEvent& e : events)
        if (CalendarRules::occursOn(e, day, cal))
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const CalendarEvent& a, const CalendarEvent& b) {
        return a.minutes.value_or(-1) < b.minutes.value_or(-1);
    });
    return out;
}

std::vector<SystemEvent> externalOn(const std::vector<SystemEvent>& events, QDate day, const CalendarSystem& cal)
{
    const Date start = cal.startOfDay(day);
    const Date next = cal.startOfDay(day.addDays(1));
    std::vector<SystemEvent> out;
    for (const SystemEvent& e : events)
        if (e.allDay ? (e.start < next && e.end > start) : (e.start >= start && e.start < next))
            out.push_back(e);
    std::stable_sort(out.begin(), out.end(), [](const SystemEvent& a, const SystemEvent& b) { return a.start < b.start; });
    return out;
}

QStringList weekdaySymbols(const CalendarSystem& cal)
{
    const QLocale locale;
    QStringList out;
    for (int i = 0; i < 7; ++i)
        out << locale.dayName((static_cast<int>(cal.firstDay) - 1 + i) % 7 + 1, QLocale::NarrowFormat);
    return out;
}

} // namespace CalendarGrid

namespace {

QPushButton* plainButton(const QString& text, QWidget* parent, double size = 11.5, QFont::Weight weight = QFont::Medium)
{
    auto* b = new QPushButton(text, parent);
    b->setFlat(true);
    b->setFont(Theme::systemFont(size, weight));
    b->setCursor(Qt::PointingHandCursor);
    QPalette pal = b->palette();
    pal.setColor(QPalette::ButtonText, Theme::textSecondary());
    b->setPalette(pal);
    return b;
}

} // namespace

// --- Day cell -----------------------------------------------------------------------------

CalendarDayCell::CalendarDayCell(CalendarCardView* card, QDate day, bool today, bool inMonth)
    : QFrame(card->grid()), m_card(card), m_day(day), m_today(today), m_inMonth(inMonth)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(4, 4, 4, 4);
    m_layout->setSpacing(2);
    const QColor color = today ? Theme::accent() : inMonth ? Theme::text() : Theme::textTertiary();
    auto* number = Theme::plainLabel(QString::number(day.day()), Theme::systemFont(11, today ? QFont::Bold : QFont::Normal),
                                     color, this);
    number->setObjectName(QStringLiteral("dayNumber"));
    m_layout->addWidget(number);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(0, 0);
}

QList<EventLabel*> CalendarDayCell::chips() const { return findChildren<EventLabel*>(QString(), Qt::FindDirectChildrenOnly); }

void CalendarDayCell::setDropTarget(bool on)
{
    if (m_drop == on)
        return;
    m_drop = on;
    update();
}

void CalendarDayCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = m_today ? Theme::accent() : Theme::surface2();
    fill.setAlphaF(m_today ? 0.1f : m_inMonth ? 1.0f : 0.4f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 6, 6);
    if (m_drop) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Theme::accent(), 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

void CalendarDayCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        m_card->createOn(m_day);
}

// --- Card ---------------------------------------------------------------------------------

CalendarCardView::CalendarCardView(BoardDocument* document, const QUuid& tile, QWidget* parent)
    : QWidget(parent), m_document(document), m_tile(tile), m_cal(CalendarSystem::current()),
      m_month(CalendarGrid::monthOf(QDate::currentDate()))
{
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
    nav->setStyleSheet(QStringLiteral("#calendarNav { background: %1; border: 1px solid %2; border-radius: 7px; }")
                           .arg(Theme::css(Theme::surface2()), Theme::css(Theme::border())));
    auto* navRow = new QHBoxLayout(nav);
    navRow->setContentsMargins(0, 0, 0, 0);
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
        l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        weekRow->addWidget(l, 1);
        m_weekdays << l;
    }
    col->addLayout(weekRow);

    m_grid = new QWidget(this);
    m_gridLayout = new QGridLayout(m_grid);
    m_gridLayout->setContentsMargins(0, 0, 0, 0);
    m_gridLayout->setSpacing(4);
    col->addWidget(m_grid, 1);

    if (m_document) {
        connect(m_document, &BoardDocument::tileChanged, this, [this](const QUuid& id) {
            if (id == m_tile)
                scheduleRefresh();
        });
        connect(m_document, &BoardDocument::groupsChanged, this, &CalendarCardView::scheduleRefresh);
        connect(m_document, &BoardDocument::tilesInserted, this, &CalendarCardView::scheduleRefresh);
        connect(m_document, &BoardDocument::tilesRemoved, this, &CalendarCardView::scheduleRefresh);
    }
    connect(&SystemCalendars::shared(), &SystemCalendars::changed, this, &CalendarCardView::scheduleRefresh);
    refresh();
}

CalendarCardView::~CalendarCardView()
{
    if (m_popover)
        delete m_popover.data();
}

QWidget* CalendarCardView::make(const Tile& tile)
{
    return new CalendarCardView(Orchestration::shared().document(), tile.id);
}

std::vector<CalendarEvent> CalendarCardView::events() const
{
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
    return std::nullopt;
}

void CalendarCardView::setMonth(QDate month)
{
    month = CalendarGrid::monthOf(month);
    if (month == m_month)
        return;
    m_month = month;
    refresh();
}

void CalendarCardView::showToday() { setMonth(QDate::currentDate()); }

void CalendarCardView::scheduleRefresh()
{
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
    if (m_reading == query)
        return;
    m_reading = query;
    // The watcher is the card's child: a read that ends after the card is gone goes nowhere.
    auto* watcher = new QFutureWatcher<std::vector<SystemEvent>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, query] {
        watcher->deleteLater();
        calendarsRead(query, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run([query] { return SystemCalendars::read(query); }));
}

void CalendarCardView::calendarsRead(const SystemCalendars::Query& query, std::vector<SystemEvent> events)
{
    // A read overtaken by a later one is dropped: the later one brings what the card shows now.
    if (m_reading != query)
        return;
    m_reading.reset();
    m_external = std::move(events);
    m_externalFor = query;
    refresh();
}

QColor CalendarCardView::calendarColor(const QString& id) const
{
    if (auto c = SystemCalendars::shared().calendar(id))
        return CalendarFaces::calendarColor(c->color);
    return Theme::accent();
}

void CalendarCardView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Theme::surface1());
}

void CalendarCardView::refresh()
{
    m_refreshQueued = false;
    m_title->setText(QLocale().toString(m_month, QStringLiteral("MMMM yyyy")));
    const QStringList shown = systemIDs();
    QPalette pal = m_calendarsButton->palette();
    pal.setColor(QPalette::ButtonText, shown.isEmpty() ? Theme::textTertiary() : Theme::textSecondary());
    m_calendarsButton->setPalette(pal);
    if (m_document)
        m_caption->setAgents(LinkedAgents::of(m_document->board(), m_tile));

    // The dragged chip survives the rebuild (it holds the pointer grab); the rest goes.
    if (m_pressedChip) {
        m_pressedChip->setParent(m_grid);
        m_pressedChip->setGeometry(-1000, -1000, 1, 1);
        m_pressedChip->show();
    }
    for (CalendarDayCell* c : std::as_const(m_cells)) {
        m_gridLayout->removeWidget(c);
        c->hide();
        c->deleteLater();
    }
    m_cells.clear();

    const std::vector<QDate> days = CalendarGrid::days(m_month, m_cal);
    const SystemCalendars::Query query =
        SystemCalendars::shared().query(shown, m_cal.startOfDay(days.front()), m_cal.startOfDay(days.back().addDays(1)));
    if (query.folders.empty()) {
        m_external.clear();
        m_externalFor = query;
        m_reading.reset();
    } else if (m_externalFor != query) {
        // Until the read is back the grid shows what it had for the same calendars and days
        // (a change on disk), else none.
        if (!m_externalFor || m_externalFor->folders != query.folders || m_externalFor->from != query.from
            || m_externalFor->to != query.to)
            m_external.clear();
        readCalendars(query);
    }
    const std::vector<CalendarEvent> own = events();
    const QDate today = QDate::currentDate();
    for (std::size_t i = 0; i < days.size(); ++i) {
        auto* cell = new CalendarDayCell(this, days[i], days[i] == today, CalendarGrid::monthOf(days[i]) == m_month);
        fillCell(cell, CalendarGrid::ownOn(own, days[i], m_cal), CalendarGrid::externalOn(m_external, days[i], m_cal));
        m_gridLayout->addWidget(cell, static_cast<int>(i / 7), static_cast<int>(i % 7));
        m_cells << cell;
        if (m_grid->isVisible())
            cell->show();
    }
    for (int r = 0; r < 6; ++r)
        m_gridLayout->setRowStretch(r, r < static_cast<int>(days.size() / 7) ? 1 : 0);
    for (int c = 0; c < 7; ++c)
        m_gridLayout->setColumnStretch(c, 1);
    m_gridLayout->activate();
    if (m_floating)
        m_floating->raise();
}

void CalendarCardView::fillCell(CalendarDayCell* cell, const std::vector<CalendarEvent>& own,
                                const std::vector<SystemEvent>& external)
{
    const std::size_t ownShown = std::min<std::size_t>(3, own.size());
    for (std::size_t i = 0; i < ownShown; ++i)
        cell->m_layout->addWidget(ownChip(own[i], cell->day(), cell));
    const std::size_t extShown = std::min(external.size(), 3 - ownShown);
    for (std::size_t i = 0; i < extShown; ++i)
        cell->m_layout->addWidget(externalChip(external[i], cell));
    const std::size_t total = own.size() + external.size();
    if (total >= 4) {
        auto* more = plainButton(QStringLiteral("+%1 more").arg(total - 3), cell, 9.5, QFont::Normal);
        more->setObjectName(QStringLiteral("overflow"));
        const QDate day = cell->day();
        connect(more, &QPushButton::clicked, this, [this, day] { openDayList(day); });
        cell->m_more = more;
        cell->m_layout->addWidget(more, 0, Qt::AlignLeft);
    }
    cell->m_layout->addStretch(1);
}

EventLabel* CalendarCardView::ownChip(const CalendarEvent& event, QDate day, QWidget* parent)
{
    auto* chip = new EventLabel(event, parent);
    chip->setObjectName(QStringLiteral("ownChip"));
    chip->setProperty("event", event.id);
    chip->setProperty("day", day);
    if (m_dragEvent && *m_dragEvent == event.id) {
        auto* fade = new QGraphicsOpacityEffect(chip);
        fade->setOpacity(0.35);
        chip->setGraphicsEffect(fade);
    }
    chip->installEventFilter(this);
    chip->setContextMenuPolicy(Qt::DefaultContextMenu);
    const QUuid id = event.id;
    connect(chip, &EventLabel::clicked, this, [this, id] {
        if (!m_dragEvent)
            openEditor(id);
    });
    return chip;
}

EventLabel* CalendarCardView::externalChip(const SystemEvent& event, QWidget* parent)
{
    auto* chip = new EventLabel(event, calendarColor(event.calendarId), parent);
    chip->setObjectName(QStringLiteral("externalChip"));
    chip->setProperty("identifier", event.identifier);
    if (auto c = SystemCalendars::shared().calendar(event.calendarId))
        // Calendar names come from other programs: shown as text, never read as markup.
        chip->setToolTip(QStringLiteral("<span>") + c->fullName().toHtmlEscaped() + QStringLiteral("</span>"));
    const QString id = event.identifier;
    connect(chip, &EventLabel::clicked, this, [this, id] { openSystemEditor(id); });
    return chip;
}

CalendarDayCell* CalendarCardView::cell(QDate day) const
{
    for (CalendarDayCell* c : m_cells)
        if (c->day() == day)
            return c;
    return nullptr;
}

bool CalendarCardView::writeEvents(const std::vector<CalendarEvent>& events)
{
    if (!m_document)
        return false;
    const Tile* t = m_document->tile(m_tile);
    if (!t)
        return false;
    if (CalendarCard::current(*t) == events)
        return true;
    return CalendarCard::set(*m_document, events, m_tile);
}

void CalendarCardView::present(CalendarPopover* popover, QWidget* anchor)
{
    if (m_popover && m_popover != popover)
        m_popover->close();
    m_popover = popover;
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
        if (auto made = SystemCalendars::shared().add(QStringLiteral("Event"), day, std::nullopt, QString(), *target)) {
            // Shown at once; the read that the change starts brings it back with the rest.
            if (systemIDs().contains(made->calendarId))
                m_external.push_back(*made);
            refresh();
            openSystemEditor(made->identifier);
            return;
        }
    }
    CalendarEvent e;
    e.title = QStringLiteral("Event");
    e.day = m_cal.startOfDay(day);
    e.color = 2;
    std::vector<CalendarEvent> all = events();
    all.push_back(e);
    if (!writeEvents(all))
        return;
    refresh();
    openEditor(e.id);
}

void CalendarCardView::openEditor(const QUuid& event)
{
    // The chip that shows the event: in the shown month first.
    EventLabel* anchor = nullptr;
    for (CalendarDayCell* c : m_cells)
        for (EventLabel* chip : c->chips())
            if (chip->property("event").toUuid() == event && (!anchor || c->inMonth()))
                if (!anchor || !anchor->parentWidget() || !static_cast<CalendarDayCell*>(anchor->parentWidget())->inMonth())
                    anchor = chip;
    if (!anchor)
        return;
    m_editing = event;
    auto* pop = new CalendarPopover(this);
    pop->layout()->addWidget(new EventEditor(m_document, m_tile, event, pop));
    connect(pop, &CalendarPopover::closed, this, [this, event] {
        if (m_editing == event)
            m_editing.reset();
    });
    present(pop, anchor);
}

void CalendarCardView::openSystemEditor(const QString& identifier)
{
    EventLabel* anchor = nullptr;
    for (CalendarDayCell* c : m_cells)
        for (EventLabel* chip : c->chips())
            if (!anchor && chip->property("identifier").toString() == identifier)
                anchor = chip;
    const auto found = std::find_if(m_external.begin(), m_external.end(),
                                    [&](const SystemEvent& e) { return e.identifier == identifier; });
    if (!anchor || found == m_external.end())
        return;
    m_openSystem = identifier;
    auto* pop = new CalendarPopover(this);
    pop->layout()->addWidget(new ExternalEventEditor(*found, pop));
    connect(pop, &CalendarPopover::closed, this, [this, identifier] {
        if (m_openSystem == identifier)
            m_openSystem.reset();
    });
    present(pop, anchor);
}

QWidget* CalendarCardView::dayListContent(QDate day, CalendarPopover* popover)
{
    auto* box = new QWidget(popover);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    box->setFixedWidth(240);
    col->addWidget(Theme::plainLabel(QLocale().toString(day, QStringLiteral("dddd d MMMM")),
                                     Theme::systemFont(13, QFont::DemiBold), Theme::text(), box));
    const std::vector<CalendarEvent> own = CalendarGrid::ownOn(events(), day, m_cal);
    const std::vector<SystemEvent> ext = CalendarGrid::externalOn(m_external, day, m_cal);
    auto detail = [this, popover, day, box](QWidget* editor) {
        box->hide();
        auto* holder = new QWidget(popover);
        auto* hc = new QVBoxLayout(holder);
        hc->setContentsMargins(0, 0, 0, 0);
        auto* back = plainButton(QStringLiteral("\u2039 All events"), holder, 12, QFont::Normal);
        back->setObjectName(QStringLiteral("allEvents"));
        hc->addWidget(back, 0, Qt::AlignLeft);
        editor->setParent(holder);
        hc->addWidget(editor);
        popover->layout()->addWidget(holder);
        popover->adjustSize();
        connect(back, &QPushButton::clicked, popover, [holder, box, popover] {
            holder->hide();
            holder->deleteLater();
            box->show();
            popover->adjustSize();
        });
        (void)day;
        (void)this;
    };
    for (const CalendarEvent& e : own) {
        auto* row = new EventLabel(e, box);
        row->setObjectName(QStringLiteral("dayListOwn"));
        row->setFixedHeight(20);
        const QUuid id = e.id;
        connect(row, &EventLabel::clicked, box, [this, id, detail] { detail(new EventEditor(m_document, m_tile, id)); });
        col->addWidget(row);
    }
    for (const SystemEvent& x : ext) {
        auto* row = new EventLabel(x, calendarColor(x.calendarId), box);
        row->setObjectName(QStringLiteral("dayListExternal"));
        row->setFixedHeight(20);
        connect(row, &EventLabel::clicked, box, [x, detail] { detail(new ExternalEventEditor(x)); });
        col->addWidget(row);
    }
    return box;
}

void CalendarCardView::openDayList(QDate day)
{
    CalendarDayCell* c = cell(day);
    auto* pop = new CalendarPopover(this);
    pop->setObjectName(QStringLiteral("dayList"));
    pop->layout()->addWidget(dayListContent(day, pop));
    present(pop, c && c->overflowButton() ? static_cast<QWidget*>(c->overflowButton()) : this);
}

void CalendarCardView::duplicate(const QUuid& event)
{
    std::vector<CalendarEvent> all = events();
    for (const CalendarEvent& e : all)
        if (e.id == event) {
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
    if (all.size() != before)
        writeEvents(all);
}

// --- Calendars popover ------------------------------------------------------------------------

void CalendarCardView::setShown(const QString& calendarId, bool shown)
{
    if (!m_document)
        return;
    m_document->editTile(m_tile, BoardDocument::Part::payload, [&](Tile& t) {
        std::vector<QString> ids = t.systemCalendars.value_or(std::vector<QString>{});
        if (shown) {
            if (std::find(ids.begin(), ids.end(), calendarId) == ids.end())
                ids.push_back(calendarId);
        } else {
            std::erase(ids, calendarId);
            if (t.writeCalendar == calendarId)
                t.writeCalendar.reset();
        }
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
    auto* box = new QWidget(parent);
    box->setFixedWidth(320);
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    col->addWidget(Theme::plainLabel(QStringLiteral("System calendars"), Theme::systemFont(13, QFont::DemiBold), Theme::text(), box));
    auto text = [box](const QString& t, const QColor& color = Theme::textSecondary()) {
        auto* l = Theme::wrappedLabel(t, Theme::systemFont(12), color, box);
        return l;
    };
    SystemCalendars& sc = SystemCalendars::shared();
    if (sc.status() != SystemCalendars::Status::granted) {
        col->addWidget(text(QStringLiteral("Google, iCloud, Outlook \u2014 synced into ") + sc.root()
                            + QStringLiteral(" by a calendar sync tool. Vesk will see their events and can add new ones.")));
        if (sc.status() == SystemCalendars::Status::denied)
            col->addWidget(text(QStringLiteral("Access denied. Vesk reads no calendar until you allow it."), Theme::amber()));
        auto* allow = new VeskButton(QStringLiteral("Allow calendar access"), sc.status() == SystemCalendars::Status::notDetermined, box);
        allow->setObjectName(QStringLiteral("allowAccess"));
        connect(allow, &QPushButton::clicked, this, [this] {
            SystemCalendars& s = SystemCalendars::shared();
            if (s.status() == SystemCalendars::Status::denied)
                s.setStatus(SystemCalendars::Status::granted);  // the user's own click is the consent
            else
                s.requestAccess();
            if (m_popover)
                m_popover->close();
        });
        col->addWidget(allow, 0, Qt::AlignLeft);
        return box;
    }
    const std::vector<SystemCalendar> calendars = sc.calendars();
    if (calendars.empty())
        col->addWidget(text(QStringLiteral("No calendars. Add one to ") + sc.root()
                            + QStringLiteral(" (a calendar sync tool keeps it current).")));
    auto* scroll = new QScrollArea(box);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(260);
    auto* list = new QWidget(scroll);
    auto* lc = new QVBoxLayout(list);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(6);
    const QStringList shown = systemIDs();
    QString group;
    bool first = true;
    for (const SystemCalendar& c : calendars) {
        if (first || c.source != group) {
            lc->addWidget(Theme::sectionLabel(c.source, list));
            group = c.source;
            first = false;
        }
        auto* box2 = new QCheckBox(c.title, list);
        box2->setObjectName(QStringLiteral("calendarToggle"));
        box2->setProperty("calendar", c.id);
        box2->setFont(Theme::systemFont(12.5));
        QPixmap dot(8, 8);
        dot.fill(Qt::transparent);
        {
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(CalendarFaces::calendarColor(c.color));
            p.drawEllipse(0, 0, 8, 8);
        }
        box2->setIcon(QIcon(dot));
        box2->setChecked(shown.contains(c.id));
        const QString id = c.id;
        connect(box2, &QCheckBox::toggled, this, [this, id](bool on) { setShown(id, on); });
        lc->addWidget(box2);
    }
    lc->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll);

    auto* row = new QHBoxLayout;
    row->addWidget(text(QStringLiteral("New events")));
    auto* picker = new QComboBox(box);
    picker->setObjectName(QStringLiteral("newEvents"));
    picker->setToolTip(QStringLiteral("Double-click a day creates the event here; agent orders live only in Vesk's calendar"));
    picker->addItem(QStringLiteral("To Vesk's calendar"), QString());
    const auto write = writeID();
    for (const SystemCalendar& c : calendars)
        if (shown.contains(c.id) && c.writable) {
            picker->addItem(c.fullName(), c.id);
            if (write == c.id)
                picker->setCurrentIndex(picker->count() - 1);
        }
    connect(picker, &QComboBox::activated, this, [this, picker](int i) {
        const QString id = picker->itemData(i).toString();
        setWriteCalendar(id.isEmpty() ? std::nullopt : std::optional<QString>(id));
    });
    row->addWidget(picker, 1);
    col->addLayout(row);
    return box;
}

void CalendarCardView::openCalendarsMenu()
{
    if (m_popover && m_popover->objectName() == QLatin1String("calendarsMenu")) {
        m_popover->close();
        return;
    }
    auto* pop = new CalendarPopover(this);
    pop->setObjectName(QStringLiteral("calendarsMenu"));
    pop->layout()->addWidget(calendarsMenu(pop));
    present(pop, m_calendarsButton);
}

// --- Dragging and the chip menu -------------------------------------------------------------

bool CalendarCardView::eventFilter(QObject* watched, QEvent* event)
{
    auto* chip = qobject_cast<EventLabel*>(watched);
    if (!chip || chip->isExternal())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressedChip = chip;
            m_pressAt = QPointF(chip->mapTo(m_grid, me->position().toPoint()));
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_pressedChip && (me->buttons() & Qt::LeftButton)) {
            const QPointF at = m_grid->mapFromGlobal(me->globalPosition());
            if (m_dragEvent || (at - m_pressAt).manhattanLength() >= 4) {
                dragMove(m_pressAt, at);
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_dragEvent) {
            dragEnd(m_grid->mapFromGlobal(me->globalPosition()));
            return true;
        }
        m_pressedChip = nullptr;
        break;
    }
    case QEvent::ContextMenu: {
        const QUuid id = chip->property("event").toUuid();
        QMenu menu(this);
        menu.addAction(QStringLiteral("Edit"), this, [this, id] { openEditor(id); });
        menu.addAction(QStringLiteral("Duplicate"), this, [this, id] { duplicate(id); });
        QMenu* colors = menu.addMenu(QStringLiteral("Color"));
        for (int i = 0; i < 6; ++i)
            colors->addAction(KanbanOps::colorNames()[static_cast<std::size_t>(i)], this, [this, id, i] { recolor(id, i); });
        menu.addSeparator();
        menu.addAction(QStringLiteral("Delete"), this, [this, id] { remove(id); });
        menu.exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void CalendarCardView::dragMove(QPointF start, QPointF position)
{
    if (!m_dragEvent) {
        for (CalendarDayCell* c : m_cells)
            for (EventLabel* chip : c->chips())
                if (!chip->isExternal() && QRectF(QRect(chip->mapTo(m_grid, QPoint(0, 0)), chip->size())).contains(start)) {
                    m_dragEvent = chip->property("event").toUuid();
                    m_pressedChip = chip;
                }
        if (!m_dragEvent)
            return;
        for (CalendarDayCell* c : m_cells)
            for (EventLabel* chip : c->chips())
                if (chip->property("event").toUuid() == *m_dragEvent) {
                    auto* fade = new QGraphicsOpacityEffect(chip);
                    fade->setOpacity(0.35);
                    chip->setGraphicsEffect(fade);
                }
    }
    m_dragAt = position;
    const std::vector<CalendarEvent> all = events();
    const auto ev = std::find_if(all.begin(), all.end(), [&](const CalendarEvent& e) { return e.id == *m_dragEvent; });
    if (ev != all.end()) {
        if (!m_floating) {
            m_floating = new EventLabel(*ev, m_grid);
            m_floating->setObjectName(QStringLiteral("floatingLabel"));
            m_floating->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_floating->setFixedWidth(90);
            auto* shadow = new QGraphicsDropShadowEffect(m_floating);
            shadow->setColor(QColor(0, 0, 0, 89));
            shadow->setBlurRadius(16);
            shadow->setOffset(0, 4);
            m_floating->setGraphicsEffect(shadow);
            m_floating->show();
        }
        m_floating->move(QPoint(static_cast<int>(position.x() - 20), static_cast<int>(position.y() - 8)));
        m_floating->raise();
    }
    for (CalendarDayCell* c : m_cells)
        c->setDropTarget(c->geometry().contains(position.toPoint()));
    page(position);
}

void CalendarCardView::page(QPointF position)
{
    if (!m_dragEvent || m_cells.isEmpty())
        return;
    int top = INT_MAX, bottom = INT_MIN;
    for (CalendarDayCell* c : m_cells) {
        top = std::min(top, c->geometry().top());
        bottom = std::max(bottom, c->geometry().bottom() + 1);
    }
    if (position.y() < top - 4 || position.y() > bottom + 4) {
        if (!m_paged) {
            m_paged = true;
            setMonth(m_month.addMonths(position.y() < top - 4 ? -1 : 1));
        }
    } else {
        m_paged = false;
    }
}

void CalendarCardView::dragEnd(QPointF position)
{
    if (m_dragEvent) {
        for (CalendarDayCell* c : m_cells)
            if (c->geometry().contains(position.toPoint())) {
                std::vector<CalendarEvent> all = events();
                for (CalendarEvent& e : all)
                    if (e.id == *m_dragEvent)
                        e.day = m_cal.startOfDay(c->day());
                writeEvents(all);
                break;
            }
    }
    m_dragEvent.reset();
    m_paged = false;
    if (m_floating) {
        m_floating->deleteLater();
        m_floating = nullptr;
    }
    if (m_pressedChip && m_pressedChip->parentWidget() == m_grid)
        m_pressedChip->deleteLater();
    m_pressedChip = nullptr;
    refresh();
}

} // namespace vesk
