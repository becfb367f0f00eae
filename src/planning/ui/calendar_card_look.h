#pragma once
// The look the calendar card's pieces share: its flat text buttons and the colour of a system
// calendar.
#include <QColor>
#include <QFont>
#include <QString>

class QPushButton;
class QWidget;

namespace vesk::CalendarLook {

// A flat button of plain secondary text with a pointing cursor.
QPushButton* plainButton(const QString& text, QWidget* parent, double size = 11.5, QFont::Weight weight = QFont::Medium);
// The colour of the system calendar `id`; the accent when there is no such calendar.
QColor calendarColor(const QString& id);

} // namespace vesk::CalendarLook
