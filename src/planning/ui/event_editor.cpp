/*
 * Draws calendar events as small labels and edits them in forms that can sit in a popover.
 * EventEditor works directly on the tile: a control's signal goes through write(), which stores
 * the changed event list, and the tile subscription calls load(), which fills the controls again.
 * The flag m_loading breaks that circle, as controls filled by load() also emit change signals.
 * ExternalEventEditor works the other way round: edits stay in its controls until finish()
 * compares them with the event it was opened on and saves once, at the latest from the destructor.
 */
#include "planning/ui/event_editor.h"
#include "board/board_document.h"
#include "board/tile_followers.h"
#include "common/local_format.h"
#include "records/calendar_event.h"

#include "ui_kit/floating.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "planning/calendar_scheduler.h"
#include "planning/card_access.h"
#include "planning/kanban_ops.h"
#include "planning/linked_agents.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTimeEdit>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace CalendarFaces {

// Joins marks, time and title in that order. A missed event at minute 545 titled Standup gives the
// warning sign, a space, then "9:05 Standup". An event without minutes is an all-day one and shows
// no time.
QString eventText(const CalendarEvent& e)
{
    QString marks;
    // U+FE0E after a symbol asks for its plain text form instead of a colour emoji, so it is drawn
    // in the label's text colour.
    if (e.missed)
        marks += QStringLiteral("\u26A0\uFE0E");
    if (e.order) {
        marks += QStringLiteral("\u26A1\uFE0E");
        // The question mark belongs to the order mark, so a pending flag on an event without an
        // order shows nothing. An unset flag compares unequal to true and counts as not pending.
        if (e.pendingApproval == true)
            marks += QLatin1Char('?');
    }
    if (e.repeats)
        marks += QStringLiteral("\u21BB");
    QString out = marks;
    if (!marks.isEmpty())
        out += QLatin1Char(' ');
    if (e.minutes)
        out += QString::asprintf("%d:%02d ", static_cast<int>(*e.minutes / 60), static_cast<int>(*e.minutes % 60));
    return out + e.title;
}

// Wraps a stored index of any sign into the palette. With six colours, -1 % 6 is -1, adding 6
// gives 5, and the last % 6 keeps 5; 7 becomes 1. The size is cast to a signed type first, since
// an unsigned remainder would break this for negative numbers.
QColor eventColor(std::int64_t color)
{
    const auto& p = KanbanOps::palette();
    const std::int64_t n = static_cast<std::int64_t>(p.size());
    const KanbanOps::Rgb& c = p[static_cast<std::size_t>(((color % n) + n) % n)];
    return QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue));
}

// A string that QColor can't parse gives the accent colour. ExternalEventEditor relies on this
// when the event's calendar no longer exists and it passes an empty string.
QColor calendarColor(const QString& color)
{
    const QColor c(color);
    return c.isValid() ? c : Theme::accent();
}

QString externalText(const SystemEvent& e)
{
    if (e.allDay)
        return e.title;
    return shortTime(e.start.toDateTime().toLocalTime().time()) + QLatin1Char(' ') + e.title;
}

} // namespace CalendarFaces

// --- Labels -------------------------------------------------------------------------------

EventLabel::EventLabel(const CalendarEvent& event, QWidget* parent)
    : QLabel(parent), m_color(CalendarFaces::eventColor(event.color))
{
    // Plain text is set explicitly because QLabel would otherwise guess the format and could
    // render a title containing tags as rich text.
    setTextFormat(Qt::PlainText);
    setText(CalendarFaces::eventText(event));
    setFont(Theme::systemFont(10));
    setFixedHeight(16);
    setContentsMargins(4, 0, 4, 0);
    setMinimumWidth(0);
    // The Ignored policy keeps a long title from widening the column it sits in; the label takes
    // the width it is given and the text is cut off there.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Theme::text());
    setPalette(pal);
}

EventLabel::EventLabel(const SystemEvent& event, const QColor& calendarColor, QWidget* parent)
    : QLabel(parent), m_color(calendarColor), m_external(true)
{
    setTextFormat(Qt::PlainText);
    setText(CalendarFaces::externalText(event));
    setFont(Theme::systemFont(10));
    setFixedHeight(16);
    // The wider left margin makes room for the dot that paintEvent() draws from x = 4 to 9,
    // leaving 3 pixels before the text.
    setContentsMargins(12, 0, 4, 0);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, Theme::text());
    setPalette(pal);
}

// Paints the rounded background first and lets QLabel draw the text over it. The inner block ends
// the painter before the base call, because QLabel opens its own and a widget can have only one
// active painter.
void EventLabel::paintEvent(QPaintEvent* event)
{
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel outline is centred on the edge of this rectangle, so the inset of a
        // quarter pixel keeps its outer half inside the widget.
        const QRectF r = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
        QColor fill = m_color;
        fill.setAlphaF(m_external ? 0.18f : 0.3f);
        p.setBrush(fill);
        if (m_external) {
            QColor line = m_color;
            line.setAlphaF(0.5f);
            p.setPen(QPen(line, 0.5));
        } else {
            p.setPen(Qt::NoPen);
        }
        p.drawRoundedRect(r, 4, 4);
        if (m_external) {
            p.setPen(Qt::NoPen);
            p.setBrush(m_color);
            p.drawEllipse(QRectF(4, (height() - 5) / 2.0, 5, 5));
        }
    }
    QLabel::paintEvent(event);
}

void EventLabel::mousePressEvent(QMouseEvent* event)
{
    // A label ignores presses; a chip takes the left one, or its release (and the click) goes
    // to whatever took the press instead (on the canvas, the tile under the card).
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        QLabel::mousePressEvent(event);
}

// A release counts as a click only when the pointer is still over the label, so dragging off it
// cancels. The signal goes out last: nothing here touches the label after its receivers have run.
void EventLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        event->accept();
        Q_EMIT clicked();
    }
}

// --- Popover ------------------------------------------------------------------------------

CalendarPopover::CalendarPopover(QWidget* anchor) : QFrame(anchor, Qt::Popup | Qt::FramelessWindowHint)
{
    // Closing deletes the popover together with its children, so an ExternalEventEditor inside it
    // saves its edits at that point through its destructor.
    setAttribute(Qt::WA_DeleteOnClose);
    Floating::detach(this);
    setObjectName(QStringLiteral("calendarPopover"));
    Styles::roundedBox(this, Theme::surface1(), 8, Theme::borderStrong());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
}

// The size is settled before the popover is placed, so that it is positioned with its final
// height.
void CalendarPopover::present(QWidget* anchor)
{
    fit();
    Floating::showBelow(this, anchor);
}

void CalendarPopover::fit()
{
    // The layouts inside take what they hold now first, the innermost before those around it.
    const QList<QWidget*> inside = findChildren<QWidget*>();
    // findChildren() lists a parent before its children, so walking the list backwards reaches
    // inner layouts first. An outer layout activated earlier would measure its children by their
    // old sizes.
    for (auto it = inside.crbegin(); it != inside.crend(); ++it)
        if ((*it)->layout())
            (*it)->layout()->activate();
    adjustSize();
    // A wrapped line (a banner's text) is as tall as the width the popover ends up with.
    if (layout() && layout()->hasHeightForWidth())
        resize(width(), std::max(height(), layout()->totalHeightForWidth(width())));
}

// Turns a plain hide into a close, without which WA_DeleteOnClose would not apply and the hidden
// popover would stay in memory. closed() is emitted before that, while the popover and its
// contents still exist.
void CalendarPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT closed();
    close();
}

// --- Own event editor ------------------------------------------------------------------------

namespace {

QLabel* caption(const QString& text, QWidget* parent)
{
    return Theme::plainLabel(text, Theme::systemFont(11), Theme::textSecondary(), parent);
}

// A row's title, tied to the control it names.
QLabel* title(const QString& text, QWidget* control, QWidget* parent)
{
    QLabel* t = caption(text, parent);
    t->setBuddy(control);
    return t;
}

// A control with its title on its left, the titles of a form one width.
QHBoxLayout* titledRow(const QString& text, QWidget* control, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    QLabel* t = title(text, control, parent);
    // "Repeat" is the longest title passed to this function, so its width lines up all the
    // controls. A longer title would push its own control to the right unless it is measured here
    // instead.
    t->setMinimumWidth(QFontMetrics(t->font()).horizontalAdvance(QStringLiteral("Repeat")) + 8);
    row->addWidget(t);
    row->addWidget(control, 1);
    return row;
}

// A text field as tall as its text, from 2 to 5 lines; a longer text scrolls inside it.
class GrowingField : public QPlainTextEdit {
public:
    explicit GrowingField(QWidget* parent) : QPlainTextEdit(parent)
    {
        // Tab moves on to the next control of the form, so a tab character can't be typed here.
        setTabChangesFocus(true);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this, [this] { fit(); });
        fit();
    }

protected:
    // A new width wraps the lines differently and so may change their number. The height set by
    // fit() causes another resize, which ends there because the height then already matches.
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        fit();
    }

private:
    void fit()
    {
        // The plain layout measures the document in lines, wrapped lines counted.
        const int lines = std::clamp(int(std::lround(document()->documentLayout()->documentSize().height())), 2, 5);
        const QMargins m = contentsMargins();
        // The height is the clamped line count times the line spacing, plus document margin, frame
        // and contents margins. An empty text measures one line and gets two; a text of seven
        // lines gets five.
        const int h = lines * fontMetrics().lineSpacing() + int(std::ceil(2 * document()->documentMargin())) + 2 * frameWidth()
                      + m.top() + m.bottom();
        // The second test catches a field that happens to have the right height but has not been
        // fixed to it yet.
        if (h != height() || minimumHeight() != h)
            setFixedHeight(h);
    }
};

QPlainTextEdit* growingField(const QString& placeholder, QWidget* parent)
{
    auto* f = new GrowingField(parent);
    f->setPlaceholderText(placeholder);
    return f;
}

// Returns the box and hands its text label back through `text`, empty, for the caller to fill. The
// layout moves the buttons into the box, so showing or hiding the box takes them along.
QWidget* banner(const QString& symbolText, QLabel*& text, QList<VeskButton*> buttons, QWidget* parent)
{
    auto* w = new QFrame(parent);
    w->setObjectName(QStringLiteral("banner"));
    QColor tint = Theme::amber();
    tint.setAlphaF(0.1f);
    Styles::roundedBox(w, tint, 8);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(8);
    row->addWidget(Theme::plainLabel(symbolText, Theme::systemFont(13), Theme::amber(), w), 0, Qt::AlignTop);
    text = Theme::wrappedLabel(QString(), Theme::systemFont(11), Theme::text(), w);
    row->addWidget(text, 1);
    for (VeskButton* b : buttons)
        row->addWidget(b, 0, Qt::AlignVCenter);
    return w;
}

} // namespace

// Builds the controls, then connects them, then subscribes to the tile and loads. The connections
// already exist when load() fills the controls, so every slot on a signal that programmatic
// changes also emit needs the m_loading check.
EventEditor::EventEditor(BoardDocument* document, Orders& orders, const QUuid& card, const QUuid& event,
                         QWidget* parent)
    : QWidget(parent), m_document(document), m_orders(orders), m_card(card), m_event(event)
{
    setFixedWidth(300);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);

    m_name = new QLineEdit(this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    col->addLayout(titledRow(QStringLiteral("Name"), m_name, this));

    m_day = new QDateEdit(this);
    m_day->setCalendarPopup(true);
    col->addLayout(titledRow(QStringLiteral("Day"), m_day, this));

    m_allDay = new QCheckBox(QStringLiteral("All day"), this);
    col->addWidget(m_allDay);

    // Title and time field share a widget of their own, so load() can hide both at once for an
    // all-day event.
    m_timeRow = new QWidget(this);
    m_time = new QTimeEdit(m_timeRow);
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    auto* timeRow = titledRow(QStringLiteral("Time"), m_time, m_timeRow);
    // As the top layout of a widget this row would get the style's default margins and no longer
    // line up with the other rows.
    timeRow->setContentsMargins(0, 0, 0, 0);
    m_timeRow->setLayout(timeRow);
    col->addWidget(m_timeRow);

    m_repeat = new QComboBox(this);
    // The order matters: entry 0 means no repeat, and entry i is stored as the Repeat value i - 1.
    // A new entry has to match the enum's order.
    m_repeat->addItems({QStringLiteral("No repeat"), QStringLiteral("Daily"), QStringLiteral("Weekdays"), QStringLiteral("Weekly")});
    col->addLayout(titledRow(QStringLiteral("Repeat"), m_repeat, this));

    // The two text fields take the width under their titles.
    m_notes = growingField(QStringLiteral("Notes"), this);
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    notes->addWidget(title(QStringLiteral("Notes"), m_notes, this));
    notes->addWidget(m_notes);
    col->addLayout(notes);
    m_order = growingField(QStringLiteral("Order to agents at this time (optional)"), this);
    auto* order = new QVBoxLayout;
    order->setSpacing(4);
    order->addWidget(title(QStringLiteral("Order to agents at this time (optional)"), m_order, this));
    order->addWidget(m_order);
    col->addLayout(order);

    m_approve = new VeskButton(QStringLiteral("Approve"), true, this);
    QLabel* approvalText = nullptr;
    m_approval = banner(QStringLiteral("\u26E8"), approvalText, {m_approve}, this);
    approvalText->setText(QStringLiteral("An agent proposed this order \u2014 it won't fire until you approve it"));
    col->addWidget(m_approval);

    m_skip = new VeskButton(QStringLiteral("Skip"), false, this);
    m_sendNow = new VeskButton(QStringLiteral("Send now"), true, this);
    m_missed = banner(QStringLiteral("\u23F0"), m_missedText, {m_skip, m_sendNow}, this);
    col->addWidget(m_missed);

    m_recipients = Theme::wrappedLabel(QString(), Theme::systemFont(11), Theme::textTertiary(), this);
    col->addWidget(m_recipients);

    auto* swatchRow = new QHBoxLayout;
    swatchRow->setSpacing(6);
    for (int i = 0; i < 6; ++i) {
        auto* s = new QPushButton(this);
        s->setObjectName(QStringLiteral("swatch%1").arg(i));
        s->setToolTip(KanbanOps::colorNames()[static_cast<std::size_t>(i)]);
        s->setFixedSize(16, 16);
        s->setCursor(Qt::PointingHandCursor);
        // The index is captured by value because the loop variable is gone by the time of a click.
        // It is stored as the event's colour, so swatch order and palette order must agree.
        connect(s, &QPushButton::clicked, this, [this, i] { write([i](CalendarEvent& e) { e.color = i; }); });
        swatchRow->addWidget(s);
        m_swatches << s;
    }
    swatchRow->addStretch(1);
    col->addLayout(swatchRow);

    // textEdited fires for typing but not for setText(), so this slot needs no loading check of
    // its own. A title changed by the user also clears byAgent.
    connect(m_name, &QLineEdit::textEdited, this, [this](const QString& t) {
        write([&](CalendarEvent& e) {
            e.title = t;
            e.byAgent.reset();
        });
    });
    connect(m_day, &QDateEdit::dateChanged, this, [this](QDate d) {
        if (m_loading)
            return;
        const CalendarSystem cal = CalendarSystem::current();
        // The event stores the start of the chosen day as a point in time; load() turns it back
        // into a date with dayOf().
        write([&](CalendarEvent& e) { e.day = cal.startOfDay(d); });
    });
    connect(m_allDay, &QCheckBox::toggled, this, [this](bool on) {
        if (m_loading)
            return;
        // All day is not a separate flag: it means that the event has no minutes. Unticking
        // therefore has to supply a time, and allDayMinutes is the one used.
        write([on](CalendarEvent& e) {
            if (on)
                e.minutes.reset();
            else
                e.minutes = CalendarRules::allDayMinutes;
        });
    });
    connect(m_time, &QTimeEdit::timeChanged, this, [this](QTime t) {
        if (m_loading)
            return;
        // Minutes count from midnight, so 14:30 is stored as 870.
        write([t](CalendarEvent& e) { e.minutes = t.hour() * 60 + t.minute(); });
    });
    connect(m_repeat, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (m_loading)
            return;
        write([i](CalendarEvent& e) {
            // Weekly is entry 3 and is stored as Repeat value 2. An index of -1, which a combo box
            // reports when nothing is selected, also counts as no repeat.
            if (i <= 0)
                e.repeats.reset();
            else
                e.repeats = static_cast<CalendarEvent::Repeat>(i - 1);
        });
    });
    connect(m_notes, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        const QString t = m_notes->toPlainText();
        write([&](CalendarEvent& e) { e.notes = t; });
    });
    connect(m_order, &QPlainTextEdit::textChanged, this, [this] {
        if (m_loading)
            return;
        const QString t = m_order->toPlainText();
        write([&](CalendarEvent& e) {
            // An emptied field removes the order instead of storing an empty one, since labels,
            // banners and the recipients line test only whether an order is present.
            if (t.isEmpty())
                e.order.reset();
            else
                e.order = t;
        });
    });
    connect(m_approve, &QPushButton::clicked, this, [this] { write([](CalendarEvent& e) { e.pendingApproval.reset(); }); });
    // Skip and Send now settle the missed firing in the tile first: a firing whose settlement
    // could not be stored is not sent.
    connect(m_skip, &QPushButton::clicked, this, [this] {
        // Recording the missed time as fired settles it without sending anything.
        write([](CalendarEvent& e) {
            if (e.missed)
                e.firedAt = e.missed;
            e.missed.reset();
        });
    });
    connect(m_sendNow, &QPushButton::clicked, this, [this] {
        // This copy is taken before write() clears the missed time, so send() gets the event as it
        // was, with that time still set.
        const auto before = current();
        if (!before || !before->missed)
            return;
        if (write([](CalendarEvent& e) {
                e.firedAt = e.missed;
                e.missed.reset();
            })
            && m_document)
            CalendarScheduler::send(m_orders, m_document->board(), *before, m_card);
    });

    if (m_document)
        TileFollowers::of(*m_document).subscribe(m_card, this, [this] { load(); });
    load();
}

// Looks the event up in the tile each time and returns a copy, so no pointer into the list is held
// across a change. The result is empty when the document, the tile, its events or this event is
// gone.
std::optional<CalendarEvent> EventEditor::current() const
{
    if (!m_document)
        return std::nullopt;
    const Tile* t = m_document->tile(m_card);
    if (!t || !t->events)
        return std::nullopt;
    for (const CalendarEvent& e : *t->events)
        if (e.id == m_event)
            return e;
    return std::nullopt;
}

// Applies `fn` to the event in a fresh copy of the tile's list, then stores the whole list. It
// returns false while loading, when the tile or event is gone, or when storing fails. Send now
// depends on that result, so a failure must not be reported as true.
bool EventEditor::write(const std::function<void(CalendarEvent&)>& fn)
{
    if (m_loading || !m_document)
        return false;
    const Tile* t = m_document->tile(m_card);
    if (!t)
        return false;
    std::vector<CalendarEvent> events = CalendarCard::current(*t);
    for (CalendarEvent& e : events)
        if (e.id == m_event) {
            const CalendarEvent before = e;
            fn(e);
            // An edit that changes nothing counts as success but is not stored, which spares the
            // tile a needless write.
            if (e == before)
                return true;
            return CalendarCard::set(*m_document, events, m_card);
        }
    return false;
}

void EventEditor::load()
{
    // From here to the end of the function write() refuses every change. An early return in
    // between would leave the flag set and the form unable to store anything.
    m_loading = true;
    const CalendarSystem cal = CalendarSystem::current();
    CalendarEvent e;
    if (auto c = current()) {
        e = *c;
    } else {
        // When the event can't be found, these values only fill the form. The new id is not
        // m_event and nothing is stored, so write() finds no match either.
        e.id = QUuid::createUuid();
        e.day = Date::now();
        e.color = 2;
    }
    // The tile's change brings control back here while the user types. Setting the text would move
    // the cursor, so a focused name field is left alone; the two text fields below are set only
    // when their text differs.
    if (m_name->text() != e.title && !m_name->hasFocus())
        m_name->setText(e.title);
    m_day->setDate(cal.dayOf(e.day));
    m_allDay->setChecked(!e.minutes);
    m_timeRow->setVisible(e.minutes.has_value());
    // The remainder keeps the hour in QTime's range: 1440 minutes would give hour 24, which is
    // invalid, and becomes 0:00.
    if (e.minutes)
        m_time->setTime(QTime(static_cast<int>(*e.minutes / 60) % 24, static_cast<int>(*e.minutes % 60)));
    m_repeat->setCurrentIndex(e.repeats ? static_cast<int>(*e.repeats) + 1 : 0);
    if (m_notes->toPlainText() != e.notes)
        m_notes->setPlainText(e.notes);
    if (m_order->toPlainText() != e.order.value_or(QString()))
        m_order->setPlainText(e.order.value_or(QString()));
    // isVisibleTo() tells whether a banner would show if the editor did, so the comparison also
    // works before the popover opens, when isVisible() would be false for both.
    const bool banners = m_approval->isVisibleTo(this) || m_missed->isVisibleTo(this);
    // The banners exclude each other: an order still awaiting approval shows only the approval
    // one, even if its time was missed, so Send now is not offered for it.
    m_approval->setVisible(e.pendingApproval == true && e.order);
    m_missed->setVisible(e.missed && e.order && e.pendingApproval != true);
    // The popover the editor is in takes the editor's new height: its rows stay together.
    if (banners != (m_approval->isVisibleTo(this) || m_missed->isVisibleTo(this)) && window() != this)
        QTimer::singleShot(0, this, [this] {
            // This runs from the event loop, after load() has finished, so the new visibility and
            // texts are all in place when the size is taken. The timer is tied to the editor and
            // does not fire once that is destroyed.
            if (auto* popover = qobject_cast<CalendarPopover*>(window()))
                popover->fit();
            else
                window()->adjustSize();
        });
    if (e.missed)
        m_missedText->setText(QStringLiteral("Order missed ") + CalendarScheduler::formatted(*e.missed)
                              + QStringLiteral(" \u2014 Vesk was closed"));
    m_recipients->setVisible(e.order.has_value());
    if (m_document) {
        QStringList names;
        for (const Tile& t : LinkedAgents::of(*m_document, m_card))
            names << t.title;
        m_recipients->setText(names.isEmpty() ? QStringLiteral("Connect agents (\U0001F517) so the order has someone to go to")
                                              : QStringLiteral("Will be sent to: ") + names.join(QStringLiteral(", ")));
    }
    // The stored colour is wrapped as in eventColor(), so the marked swatch matches the label: 7
    // marks swatch 1. The fixed 6 must stay equal to the palette's size.
    for (int i = 0; i < m_swatches.size(); ++i)
        Styles::colorSwatch(m_swatches[i], CalendarFaces::eventColor(i), i == ((e.color % 6) + 6) % 6);
    m_loading = false;
}

// --- External event editor ----------------------------------------------------------------

ExternalEventEditor::ExternalEventEditor(const SystemEvent& event, QWidget* parent) : QWidget(parent), m_event(event)
{
    const auto calendar = SystemCalendars::shared().calendar(event.calendarId);
    // An event whose calendar is missing or read-only can be looked at only: its fields are
    // disabled, it gets no Delete button and finish() saves nothing.
    m_editable = calendar && calendar->writable;
    setFixedWidth(300);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* dot = new QLabel(this);
    dot->setFixedSize(8, 8);
    Styles::roundedFill(dot, CalendarFaces::calendarColor(calendar ? calendar->color : QString()), 4);
    header->addWidget(dot);
    header->addWidget(Theme::plainLabel(calendar ? calendar->fullName() : QStringLiteral("Calendar removed"),
                                        Theme::systemFont(11), Theme::textSecondary(), this),
                      1);
    col->addLayout(header);

    m_name = new QLineEdit(event.title, this);
    m_name->setPlaceholderText(QStringLiteral("Name"));
    col->addWidget(m_name);
    m_allDay = new QCheckBox(QStringLiteral("All day"), this);
    m_allDay->setChecked(event.allDay);
    col->addWidget(m_allDay);
    auto* startRow = new QHBoxLayout;
    startRow->addWidget(caption(QStringLiteral("Start"), this));
    m_start = new QDateTimeEdit(event.start.toDateTime().toLocalTime(), this);
    m_start->setCalendarPopup(true);
    auto format = [this] {
        m_start->setDisplayFormat(m_allDay->isChecked() ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    format();
    connect(m_allDay, &QCheckBox::toggled, this, format);
    startRow->addWidget(m_start, 1);
    col->addLayout(startRow);
    m_notes = growingField(QStringLiteral("Notes"), this);
    m_notes->setPlainText(event.notes);
    col->addWidget(m_notes);

    auto* footer = new QHBoxLayout;
    m_open = new VeskButton(QStringLiteral("Open in Calendar"), false, this);
    connect(m_open, &QPushButton::clicked, this, [] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(SystemCalendars::shared().root()));
    });
    footer->addWidget(m_open);
    footer->addStretch(1);
    if (m_editable) {
        m_delete = new VeskButton(QStringLiteral("Delete"), false, this);
        connect(m_delete, &QPushButton::clicked, this, [this] {
            // The flag is set only when removal succeeds. It stops finish() from saving the
            // deleted event again when the form goes away.
            if (SystemCalendars::shared().remove(m_event))
                m_removed = true;
        });
        footer->addWidget(m_delete);
    }
    col->addLayout(footer);

    for (QWidget* w : {static_cast<QWidget*>(m_name), static_cast<QWidget*>(m_allDay), static_cast<QWidget*>(m_start),
                       static_cast<QWidget*>(m_notes)})
        w->setEnabled(m_editable);
    // An occurrence of a series keeps its times: only the series' title and notes change here.
    if (event.recurring) {
        // This has to come after the loop above, which enables every field of an editable event
        // and would undo it.
        m_allDay->setEnabled(false);
        m_start->setEnabled(false);
    }
}

// The child controls still exist while this body runs, as QWidget deletes them only afterwards, so
// finish() can read them.
ExternalEventEditor::~ExternalEventEditor() { finish(); }

// Saves at most once: m_finished makes the destructor's call do nothing if finish() was called
// earlier, and edits made after that first call are not stored.
void ExternalEventEditor::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_editable || m_removed)
        return;
    // Starting from the original event keeps every field that the form does not show.
    SystemEvent e = m_event;
    e.title = m_name->text();
    e.notes = m_notes->toPlainText();
    const bool allDay = m_allDay->isChecked();
    const QDateTime pickedLocal = m_start->dateTime();
    // An all-day event is compared by date alone, because its field shows no time and a difference
    // there would count as an edit the user never made.
    const bool timesTouched = allDay != m_event.allDay
                              || (allDay ? pickedLocal.date() != m_event.start.toDateTime().toLocalTime().date()
                                         : pickedLocal != m_event.start.toDateTime().toLocalTime());
    if (!timesTouched && e.title == m_event.title && e.notes == m_event.notes)
        return;  // nothing changed: the calendar file stays as it is
    if (timesTouched && !m_event.recurring) {
        // The form has no end field, so the original length is kept and the end follows the start.
        const double length = m_event.end.seconds - m_event.start.seconds;
        const CalendarSystem cal = CalendarSystem::current();
        e.allDay = allDay;
        if (allDay) {
            const QDate first = pickedLocal.date();
            // An all-day event keeps its number of days; a timed one becomes one day.
            const qint64 days =
                m_event.allDay ? std::max<qint64>(1, static_cast<qint64>(std::llround(length / 86400.0))) : 1;
            // The end is the start of the day after the last one. Three days are 259200 seconds,
            // and 259200 / 86400 gives 3; with a day of 23 hours it is about 2.96, which rounds to
            // 3 as well. Taking startOfDay() for both ends keeps them on midnight across a clock
            // change.
            e.start = cal.startOfDay(first);
            e.end = cal.startOfDay(first.addDays(days));
        } else {
            e.start = Date::fromDateTime(pickedLocal);
            // An all-day event given a time lasts one hour. A timed one keeps its length but gets
            // at least 30 minutes: a moved 10-minute event ends 1800 seconds after its new start.
            e.end = Date{e.start.seconds + (m_event.allDay ? 3600.0 : std::max(length, 1800.0))};
        }
    }
    SystemCalendars::shared().save(e, timesTouched);
}

} // namespace vesk

#include "moc_event_editor.cpp"
