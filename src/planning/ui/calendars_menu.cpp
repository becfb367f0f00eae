/*
 * Builds the popover in one pass and in one of two shapes: without access, an explanation and a
 * button that asks for it; with access, a tick per calendar and a picker for new events. The
 * user's changes leave as signals carrying calendar ids. showChoices writes the card's state back
 * into the same widgets with their signals blocked, so that writing does not return as a choice.
 * The calendars are read once, in the constructor, and showChoices works from that copy.
 */
#include "planning/ui/calendars_menu.h"

#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "planning/ui/event_editor.h"
#include "platform/calendar/system_calendars.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

CalendarsMenu::CalendarsMenu(const QStringList& shown, const std::optional<QString>& write, QWidget* parent)
    : QWidget(parent)
{
    setFixedWidth(320);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 16, 16, 16);
    col->setSpacing(10);
    col->addWidget(Theme::plainLabel(QStringLiteral("System calendars"), Theme::systemFont(13, QFont::DemiBold), Theme::text(), this));
    auto text = [this](const QString& t, const QColor& color = Theme::textSecondary()) {
        auto* l = Theme::wrappedLabel(t, Theme::systemFont(12), color, this);
        return l;
    };
    SystemCalendars& sc = SystemCalendars::shared();
    if (sc.status() != SystemCalendars::Status::granted) {
        col->addWidget(text(QStringLiteral("Google, iCloud, Outlook \u2014 synced into ") + sc.root()
                            + QStringLiteral(" by a calendar sync tool. Vesk will see their events and can add new ones.")));
        if (sc.status() == SystemCalendars::Status::denied)
            col->addWidget(text(QStringLiteral("Access denied. Vesk reads no calendar until you allow it."), Theme::amber()));
        auto* allow = new VeskButton(QStringLiteral("Allow calendar access"), sc.status() == SystemCalendars::Status::notDetermined, this);
        allow->setObjectName(QStringLiteral("allowAccess"));
        // The card asks (or, after a denial, takes the click as the consent) once the click is over.
        connect(allow, &QPushButton::clicked, this, &CalendarsMenu::accessAsked);
        col->addWidget(allow, 0, Qt::AlignLeft);
        // Ending here leaves m_toggles empty and m_picker null, which is why showChoices tests the
        // picker before it fills it.
        return;
    }
    m_calendars = sc.calendars();
    const std::vector<SystemCalendar>& calendars = m_calendars;
    if (calendars.empty())
        col->addWidget(text(QStringLiteral("No calendars. Add one to ") + sc.root()
                            + QStringLiteral(" (a calendar sync tool keeps it current).")));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(260);
    auto* list = new QWidget(scroll);
    auto* lc = new QVBoxLayout(list);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(6);
    QString group;
    bool first = true;
    for (const SystemCalendar& c : calendars) {
        // A heading is added whenever the source differs from the one before: sources A, A, B give
        // two headings, but A, B, A would give three, so the grouping rests on the order of the
        // list. `first` gives the first calendar a heading even if its source is empty.
        if (first || c.source != group) {
            lc->addWidget(Theme::sectionLabel(c.source, list));
            group = c.source;
            first = false;
        }
        auto* toggle = new QCheckBox(c.title, list);
        toggle->setObjectName(QStringLiteral("calendarToggle"));
        toggle->setProperty("calendar", c.id);
        toggle->setFont(Theme::systemFont(12.5));
        QPixmap dot(8, 8);
        dot.fill(Qt::transparent);
        {
            // The inner block ends the painter before the pixmap is handed to the icon.
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(CalendarFaces::calendarColor(c.color));
            p.drawEllipse(0, 0, 8, 8);
        }
        toggle->setIcon(QIcon(dot));
        // Set before toggled is connected, so the initial tick emits no shownChanged.
        toggle->setChecked(shown.contains(c.id));
        const QString id = c.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { Q_EMIT shownChanged(id, on); });
        lc->addWidget(toggle);
        m_toggles << toggle;
    }
    lc->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll);

    auto* row = new QHBoxLayout;
    row->addWidget(text(QStringLiteral("New events")));
    m_picker = new QComboBox(this);
    m_picker->setObjectName(QStringLiteral("newEvents"));
    m_picker->setToolTip(QStringLiteral("Double-click a day creates the event here; agent orders live only in Vesk's calendar"));
    // activated comes only from the user's choice, not from setCurrentIndex, so filling the picker
    // chooses nothing.
    connect(m_picker, &QComboBox::activated, this, [this](int i) {
        Q_EMIT writeCalendarChosen(m_picker->itemData(i).toString());
    });
    row->addWidget(m_picker, 1);
    col->addLayout(row);
    showChoices(shown, write);
}

void CalendarsMenu::showChoices(const QStringList& shown, const std::optional<QString>& write)
{
    for (QCheckBox* toggle : std::as_const(m_toggles)) {
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(shown.contains(toggle->property("calendar").toString()));
    }
    if (!m_picker)
        return;
    QList<std::pair<QString, QString>> entries{{QStringLiteral("To Vesk's calendar"), QString()}};
    for (const SystemCalendar& c : m_calendars)
        if (shown.contains(c.id) && c.writable)
            entries.append({c.fullName(), c.id});
    const QSignalBlocker quiet(m_picker);
    // Text, id and order must all agree; otherwise the picker is refilled from scratch.
    bool same = m_picker->count() == entries.size();
    for (int i = 0; same && i < entries.size(); ++i)
        same = m_picker->itemText(i) == entries[i].first && m_picker->itemData(i).toString() == entries[i].second;
    if (!same) {
        m_picker->clear();
        for (const auto& [text, id] : entries)
            m_picker->addItem(text, id);
    }
    // findData gives -1 for an id that is not offered, and that falls back to entry 0. With
    // entries Vesk, a, b and `write` = b, the index is 2; once b is unticked it is -1 and the
    // first entry shows.
    const int chosen = write ? m_picker->findData(*write) : 0;
    m_picker->setCurrentIndex(chosen > 0 ? chosen : 0);
}

} // namespace vesk

#include "moc_calendars_menu.cpp"
