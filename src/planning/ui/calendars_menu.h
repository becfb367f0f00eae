#pragma once
// The calendar card's calendars popover content: access to the system calendars while it is
// not granted; once it is, the calendars to show (grouped by source) and the calendar that a
// double click on a day creates its event in. Built afresh each time the popover opens; the
// card applies the choices.
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace vesk {

class CalendarsMenu : public QWidget {
    Q_OBJECT
public:
    // `shown`: the calendars the card shows; `write`: where its new events go (none: the card).
    CalendarsMenu(const QStringList& shown, const std::optional<QString>& write, QWidget* parent);

Q_SIGNALS:
    void shownChanged(const QString& calendarId, bool shown);
    // An empty id: new events go to the card itself.
    void writeCalendarChosen(const QString& calendarId);
    // The access button was clicked: the card asks for access (or, after a denial, takes the
    // click as the consent).
    void accessAsked();
};

} // namespace vesk
