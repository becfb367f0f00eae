#pragma once
// The calendar card's calendars popover content: access to the system calendars while it is
// not granted; once it is, the calendars to show (grouped by source) and the calendar that a
// double click on a day creates its event in. Built afresh each time the popover opens; the
// card applies the choices and shows them back (showChoices), so the "New events" picker
// offers the calendars ticked now and names the card's choice.
#include "platform/calendar/system_calendars.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>
#include <vector>

class QCheckBox;
class QComboBox;

namespace vesk {

class CalendarsMenu : public QWidget {
    Q_OBJECT
public:
    // `shown`: the calendars the card shows; `write`: where its new events go (none: the card).
    CalendarsMenu(const QStringList& shown, const std::optional<QString>& write, QWidget* parent);

    // Shows the card's choices as they are now: the ticks, and the picker's entries (the
    // writable calendars among `shown`) with `write` chosen ("To Vesk's calendar" when it is
    // none or not among them).
    void showChoices(const QStringList& shown, const std::optional<QString>& write);

Q_SIGNALS:
    void shownChanged(const QString& calendarId, bool shown);
    // An empty id: new events go to the card itself.
    void writeCalendarChosen(const QString& calendarId);
    // The access button was clicked: the card asks for access (or, after a denial, takes the
    // click as the consent).
    void accessAsked();

private:
    std::vector<SystemCalendar> m_calendars;
    QList<QCheckBox*> m_toggles;
    QComboBox* m_picker = nullptr;
};

} // namespace vesk
