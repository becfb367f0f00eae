/*
 * Draws a month as a grid of day cells, each with its number, up to three event chips and a button
 * for the rest. rebuild() discards the old cells and makes new ones from the content it is given.
 * Each cell is filled from the top down: chips, then the overflow button, then finish(), whose
 * stretch has to come last to hold the rest up. Events are not changed here: clicks leave as
 * signals that carry the day or the event's id, for the owner to act on.
 */
#include "planning/ui/calendar_month_grid.h"

#include "common/clock.h"
#include "planning/ui/calendar_card_look.h"
#include "planning/ui/calendar_grid.h"
#include "records/calendar_event.h"
#include "ui_kit/theme.h"

#include <QGraphicsEffect>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

// --- Day cell -----------------------------------------------------------------------------

CalendarDayCell::CalendarDayCell(QDate day, bool today, bool inMonth, QWidget* parent)
    : QFrame(parent), m_day(day), m_today(today), m_inMonth(inMonth)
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

// The chips are looked up as direct children, not kept in a list, so a pressed chip that a drag
// has moved out to the grid no longer counts here.
QList<EventLabel*> CalendarDayCell::chips() const { return findChildren<EventLabel*>(QString(), Qt::FindDirectChildrenOnly); }

void CalendarDayCell::setDropTarget(bool on)
{
    // A drag calls this on every cell at each pointer move, so only the cells whose state changes
    // are repainted.
    if (m_drop == on)
        return;
    m_drop = on;
    update();
}

void CalendarDayCell::addChip(EventLabel* chip) { m_layout->addWidget(chip); }

void CalendarDayCell::setOverflow(QPushButton* more)
{
    m_more = more;
    m_layout->addWidget(more, 0, Qt::AlignLeft);
}

void CalendarDayCell::finish() { m_layout->addStretch(1); }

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
        // The pen is centred on its path: an inset of 0.75, half its width of 1.5, keeps the whole
        // stroke inside the cell, where it is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
}

void CalendarDayCell::mousePressEvent(QMouseEvent* event)
{
    // The cell takes the left press so the second click of a double click reaches it too (on
    // the canvas, a press nobody takes goes to the tile, and so does the double click).
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QFrame::mousePressEvent(event);
}

void CalendarDayCell::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Q_EMIT doubleClicked(m_day);
}

// --- Month grid ---------------------------------------------------------------------------

CalendarMonthGrid::CalendarMonthGrid(QWidget* parent) : QWidget(parent)
{
    m_layout = new QGridLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(4);
}

// Expects content.days in order as whole weeks, since the index alone sets row and column, and
// content.month as the first of its month, or no cell would count as inside it. During a drag,
// keepPressedChip() has to run before this and raiseFloating() after it, because the old cells go
// together with the chips in them.
void CalendarMonthGrid::rebuild(const Content& content, const CalendarSystem& cal)
{
    for (CalendarDayCell* c : std::as_const(m_cells)) {
        m_layout->removeWidget(c);
        c->hide();
        // Not deleted on the spot: a rebuild can start inside an event of one of these chips, such
        // as the release that ends a drag. Hiding them keeps them from showing among the new cells
        // until then.
        c->deleteLater();
    }
    m_cells.clear();

    // Read once before the loop, so the cells of one build agree on today even if midnight passes
    // meanwhile.
    const QDate today = Clock::system().now().toLocalTime().date();
    const std::vector<QDate>& days = content.days;
    for (std::size_t i = 0; i < days.size(); ++i) {
        auto* cell = new CalendarDayCell(days[i], days[i] == today, CalendarGrid::monthOf(days[i]) == content.month, this);
        connect(cell, &CalendarDayCell::doubleClicked, this, &CalendarMonthGrid::dayDoubleClicked);
        const std::vector<CalendarEvent> own = CalendarGrid::ownOn(content.own, days[i], cal);
        const std::vector<SystemEvent> external = CalendarGrid::externalOn(content.external, days[i], cal);
        const std::size_t ownShown = std::min<std::size_t>(3, own.size());
        for (std::size_t k = 0; k < ownShown; ++k)
            cell->addChip(ownChip(own[k], cell->day(), content, cell));
        // Own events take the three places first and system events get what is left. With 2 own
        // and 4 system events, 2 and 1 are shown and the button reads "+3 more". As ownShown is at
        // most 3, the unsigned subtraction cannot wrap.
        const std::size_t extShown = std::min(external.size(), 3 - ownShown);
        for (std::size_t k = 0; k < extShown; ++k)
            cell->addChip(externalChip(external[k], cell));
        const std::size_t total = own.size() + external.size();
        if (total >= 4) {
            auto* more = CalendarLook::plainButton(QStringLiteral("+%1 more").arg(total - 3), cell, 9.5, QFont::Normal);
            more->setObjectName(QStringLiteral("overflow"));
            const QDate day = cell->day();
            connect(more, &QPushButton::clicked, this, [this, day] { Q_EMIT overflowClicked(day); });
            cell->setOverflow(more);
        }
        cell->finish();
        m_layout->addWidget(cell, static_cast<int>(i / 7), static_cast<int>(i % 7));
        m_cells << cell;
        // A child added to a parent already on screen stays hidden until shown; in a grid not yet
        // visible, the cells appear along with it.
        if (isVisible())
            cell->show();
    }
    // The layout keeps stretches between builds, so all six possible rows are set. After a month
    // of six weeks, one of five must put row 5 back to 0, or the empty row would still take its
    // share of the height.
    for (int r = 0; r < 6; ++r)
        m_layout->setRowStretch(r, r < static_cast<int>(days.size() / 7) ? 1 : 0);
    for (int c = 0; c < 7; ++c)
        m_layout->setColumnStretch(c, 1);
    // Places the cells now, not on a later turn of the loop, so that a drag testing their geometry
    // right after a rebuild finds them in position.
    m_layout->activate();
}

EventLabel* CalendarMonthGrid::ownChip(const CalendarEvent& event, QDate day, const Content& content, QWidget* parent)
{
    auto* chip = new EventLabel(event, parent);
    chip->setObjectName(QStringLiteral("ownChip"));
    // The drag reads this property back to learn which event was pressed and to find that event's
    // chips on other days.
    chip->setProperty("event", event.id);
    chip->setProperty("day", day);
    // The same opacity the drag sets when it begins, so a chip made anew by a rebuild looks like
    // the one it replaces.
    if (content.faded && *content.faded == event.id) {
        auto* fade = new QGraphicsOpacityEffect(chip);
        fade->setOpacity(0.35);
        chip->setGraphicsEffect(fade);
    }
    // New chips start without filters, so each build installs them again. Qt calls the filter
    // installed last first, so the list's order matters where two want the same event.
    for (QObject* filter : content.ownChipFilters)
        chip->installEventFilter(filter);
    chip->setContextMenuPolicy(Qt::DefaultContextMenu);
    const QUuid id = event.id;
    connect(chip, &EventLabel::clicked, this, [this, id] { Q_EMIT ownClicked(id); });
    return chip;
}

EventLabel* CalendarMonthGrid::externalChip(const SystemEvent& event, QWidget* parent)
{
    auto* chip = new EventLabel(event, CalendarLook::calendarColor(event.calendarId), parent);
    chip->setObjectName(QStringLiteral("externalChip"));
    chip->setProperty("identifier", event.identifier);
    if (auto c = SystemCalendars::shared().calendar(event.calendarId))
        // Calendar names come from other programs: shown as text, never read as markup.
        chip->setToolTip(QStringLiteral("<span>") + c->fullName().toHtmlEscaped() + QStringLiteral("</span>"));
    const QString id = event.identifier;
    connect(chip, &EventLabel::clicked, this, [this, id] { Q_EMIT externalClicked(id); });
    return chip;
}

// Null when the day is not in the grid now, as can happen once the month has turned.
CalendarDayCell* CalendarMonthGrid::cell(QDate day) const
{
    for (CalendarDayCell* c : m_cells)
        if (c->day() == day)
            return c;
    return nullptr;
}

} // namespace vesk

#include "moc_calendar_month_grid.cpp"
