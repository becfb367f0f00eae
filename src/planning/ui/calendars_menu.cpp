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
        return;
    }
    const std::vector<SystemCalendar> calendars = sc.calendars();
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
            QPainter p(&dot);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            p.setBrush(CalendarFaces::calendarColor(c.color));
            p.drawEllipse(0, 0, 8, 8);
        }
        toggle->setIcon(QIcon(dot));
        toggle->setChecked(shown.contains(c.id));
        const QString id = c.id;
        connect(toggle, &QCheckBox::toggled, this, [this, id](bool on) { Q_EMIT shownChanged(id, on); });
        lc->addWidget(toggle);
    }
    lc->addStretch(1);
    scroll->setWidget(list);
    col->addWidget(scroll);

    auto* row = new QHBoxLayout;
    row->addWidget(text(QStringLiteral("New events")));
    auto* picker = new QComboBox(this);
    picker->setObjectName(QStringLiteral("newEvents"));
    picker->setToolTip(QStringLiteral("Double-click a day creates the event here; agent orders live only in Vesk's calendar"));
    picker->addItem(QStringLiteral("To Vesk's calendar"), QString());
    for (const SystemCalendar& c : calendars)
        if (shown.contains(c.id) && c.writable) {
            picker->addItem(c.fullName(), c.id);
            if (write == c.id)
                picker->setCurrentIndex(picker->count() - 1);
        }
    connect(picker, &QComboBox::activated, this, [this, picker](int i) {
        Q_EMIT writeCalendarChosen(picker->itemData(i).toString());
    });
    row->addWidget(picker, 1);
    col->addLayout(row);
}

} // namespace vesk
