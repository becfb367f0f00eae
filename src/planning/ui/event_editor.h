#pragma once
// The pieces of the calendar card that show or edit one event: the one-line labels of an own
// event and of a system calendar event, the popover frame, the editor of an own event (which
// writes every change into the card's tile at once) and the editor of a system calendar event
// (which writes to the calendar file when it closes, and only what the user changed).
#include "board/board_fwd.h"
#include "planning/calendar_rules.h"
#include "platform/calendar/system_calendars.h"
#include "records/calendar_event.h"

#include <QFrame>
#include <QLabel>
#include <QPointer>
#include <QUuid>

#include <functional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;
class QTimeEdit;
class QVBoxLayout;

namespace vesk {

class Orders;

class VeskButton;

namespace CalendarFaces {

// The text of an own event's label: the marks (missed ⚠, order ⚡ with "?" while it waits
// for approval, repeat ↻), a space when there is a mark, "H:MM " for a timed event, the title.
QString eventText(const CalendarEvent& event);
// The colour of a palette index (taken modulo six; a negative index counts from the end).
QColor eventColor(std::int64_t color);
// The colour of a system calendar ("#rrggbb", else the accent).
QColor calendarColor(const QString& color);
// The text of a system event's label: "short time " for a timed event, then the title.
QString externalText(const SystemEvent& event);

} // namespace CalendarFaces

// A one-line label 16 px tall on a rounded tint: an own event's face, or a system event's
// face (with its calendar's dot and an outline). Text is always plain.
class EventLabel : public QLabel {
    Q_OBJECT
public:
    EventLabel(const CalendarEvent& event, QWidget* parent = nullptr);
    EventLabel(const SystemEvent& event, const QColor& calendarColor, QWidget* parent = nullptr);

    bool isExternal() const { return m_external; }

Q_SIGNALS:
    void clicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QColor m_color;
    bool m_external = false;
};

// A framed popup that closes on a click outside; `closed` when it goes away, however. It is a
// window of its own, also when the card is on the canvas.
class CalendarPopover : public QFrame {
    Q_OBJECT
public:
    explicit CalendarPopover(QWidget* anchor);
    // Shows the popover below `anchor` (above when there is no room).
    void present(QWidget* anchor);
    // Takes the size its content asks for, wrapped lines included.
    void fit();

Q_SIGNALS:
    void closed();

protected:
    void hideEvent(QHideEvent* event) override;
};

// The editor of one own event of the calendar tile `card` in `document`. It reads the event
// from the tile every time the tile changes, and writes each edit into the tile at once; an
// event that is gone shows an empty form whose edits are dropped.
class EventEditor : public QWidget {
    Q_OBJECT
public:
    // "Send now" goes through `orders`, which outlives the editor.
    EventEditor(BoardDocument* document, Orders& orders, const QUuid& card, const QUuid& event,
                QWidget* parent = nullptr);

    // The event as the tile holds it, or nothing when it is gone.
    std::optional<CalendarEvent> current() const;

    QLineEdit* nameField() const { return m_name; }
    QDateEdit* dayField() const { return m_day; }
    QCheckBox* allDayToggle() const { return m_allDay; }
    QTimeEdit* timeField() const { return m_time; }
    QComboBox* repeatPicker() const { return m_repeat; }
    QPlainTextEdit* notesField() const { return m_notes; }
    QPlainTextEdit* orderField() const { return m_order; }
    QWidget* approvalBanner() const { return m_approval; }
    QWidget* missedBanner() const { return m_missed; }
    QLabel* missedText() const { return m_missedText; }
    QLabel* recipientsLine() const { return m_recipients; }
    VeskButton* approveButton() const { return m_approve; }
    VeskButton* skipButton() const { return m_skip; }
    VeskButton* sendNowButton() const { return m_sendNow; }
    QList<QWidget*> swatches() const { return m_swatches; }

private:
    void load();
    // Applies `fn` to the tile's event; false (nothing written) when it is gone or the tile
    // could not be written.
    bool write(const std::function<void(CalendarEvent&)>& fn);

    QPointer<BoardDocument> m_document;
    Orders& m_orders;
    QUuid m_card, m_event;
    bool m_loading = false;
    QLineEdit* m_name;
    QDateEdit* m_day;
    QCheckBox* m_allDay;
    QTimeEdit* m_time;
    QComboBox* m_repeat;
    QPlainTextEdit* m_notes;
    QPlainTextEdit* m_order;
    QWidget* m_approval;
    QWidget* m_missed;
    QLabel* m_missedText;
    QLabel* m_recipients;
    VeskButton* m_approve;
    VeskButton* m_skip;
    VeskButton* m_sendNow;
    QWidget* m_timeRow;
    QList<QWidget*> m_swatches;
};

// The editor of one system calendar event. Nothing is written while typing; when the editor
// closes (`finish`, or its destruction) the event is saved only when a value was changed, an
// all-day event spanning several days keeps its span, an occurrence of a series gets only
// its title and notes changed, and a read-only calendar's event is never written.
class ExternalEventEditor : public QWidget {
    Q_OBJECT
public:
    explicit ExternalEventEditor(const SystemEvent& event, QWidget* parent = nullptr);
    ~ExternalEventEditor() override;

    // Saves (when something changed) once; later calls do nothing.
    void finish();
    bool removed() const { return m_removed; }
    bool editable() const { return m_editable; }

    QLineEdit* nameField() const { return m_name; }
    QCheckBox* allDayToggle() const { return m_allDay; }
    QDateTimeEdit* startField() const { return m_start; }
    QPlainTextEdit* notesField() const { return m_notes; }
    VeskButton* deleteButton() const { return m_delete; }
    VeskButton* openButton() const { return m_open; }

private:
    SystemEvent m_event;
    bool m_editable = false;
    bool m_removed = false;
    bool m_finished = false;
    QLineEdit* m_name;
    QCheckBox* m_allDay;
    QDateTimeEdit* m_start;
    QPlainTextEdit* m_notes;
    VeskButton* m_delete = nullptr;
    VeskButton* m_open;
};

} // namespace vesk
