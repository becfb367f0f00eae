/*
 * Lays out a day's heading and one clickable row per event, then swaps that list for an event's
 * editor inside the same popover. A click builds the editor and hands it to detail(), which hides
 * the list and adds a holder with the editor and a back button. The list stays alive while hidden,
 * so going back only drops the holder and shows the list again. The popover is fitted after each
 * swap.
 */
#include "planning/ui/calendar_day_list.h"
#include "board/board_document.h"
#include "common/local_format.h"
#include "records/calendar_event.h"

#include "ui_kit/theme.h"
#include "planning/ui/calendar_card_look.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

CalendarDayList::CalendarDayList(QDate day, const std::vector<CalendarEvent>& own,
                                 const std::vector<SystemEvent>& external, BoardDocument* document,
                                 Orders& orders, const QUuid& card, CalendarPopover* popover)
    : QWidget(popover), m_popover(popover)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(6);
    setFixedWidth(240);
    col->addWidget(Theme::plainLabel(weekdayDayAndMonth(day),
                                     Theme::systemFont(13, QFont::DemiBold), Theme::text(), this));
    // The rows' handlers hold a guarded pointer, so a document destroyed while the list is open
    // reads as null instead of dangling.
    const QPointer<BoardDocument> doc(document);
    for (const CalendarEvent& e : own) {
        auto* row = new EventLabel(e, this);
        row->setObjectName(QStringLiteral("dayListOwn"));
        row->setFixedHeight(20);
        // The handler runs long after the loop and may outlive the vector passed in, so it keeps
        // the id by value.
        const QUuid id = e.id;
        connect(row, &EventLabel::clicked, this, [this, doc, orders = &orders, card, id] {
            detail(new EventEditor(doc, *orders, card, id));
        });
        col->addWidget(row);
    }
    for (const SystemEvent& x : external) {
        auto* row = new EventLabel(x, CalendarLook::calendarColor(x.calendarId), this);
        row->setObjectName(QStringLiteral("dayListExternal"));
        row->setFixedHeight(20);
        connect(row, &EventLabel::clicked, this, [this, x] { detail(new ExternalEventEditor(x)); });
        col->addWidget(row);
    }
}

void CalendarDayList::detail(QWidget* editor)
{
    hide();
    auto* holder = new QWidget(m_popover);
    auto* hc = new QVBoxLayout(holder);
    hc->setContentsMargins(0, 0, 0, 0);
    auto* back = CalendarLook::plainButton(QStringLiteral("\u2039 All events"), holder, 12, QFont::Normal);
    back->setObjectName(QStringLiteral("allEvents"));
    hc->addWidget(back, 0, Qt::AlignLeft);
    // The editor was made without a parent. From here the holder owns it, so deleting the holder
    // on the way back deletes the editor too.
    editor->setParent(holder);
    hc->addWidget(editor);
    m_popover->layout()->addWidget(holder);
    m_popover->fit();
    // Once shown, the editor's wrapped lines know their width: the popover fits them then.
    QTimer::singleShot(0, m_popover, &CalendarPopover::fit);
    if (auto* name = editor->findChild<QLineEdit*>())
        name->setFocus(Qt::PopupFocusReason);
    CalendarPopover* popover = m_popover;
    connect(back, &QPushButton::clicked, popover, [holder, this, popover] {
        holder->hide();
        holder->deleteLater();
        show();
        popover->fit();
    });
}

} // namespace vesk

#include "moc_calendar_day_list.cpp"
