#include "planning/ui/calendar_chip_drag.h"

#include "planning/ui/calendar_card.h"
#include "records/calendar_event.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsEffect>
#include <QMouseEvent>

#include <algorithm>
#include <climits>

namespace vesk {

namespace {

// The floating label's shadow.
constexpr int kShadowBlur = 16, kShadowDrop = 4;

// A rectangle of the floating label with the room its shadow takes around it, and a seam of
// two pixels more: on a board zoomed to a fraction the tile's picture is repainted in whole
// screen pixels, and the shadow's outermost column may fall in the one past its rectangle.
QRect shadowed(const QRect& r)
{
    constexpr int seam = 2;
    return r.adjusted(-kShadowBlur - seam, -kShadowBlur - seam, kShadowBlur + seam, kShadowBlur + kShadowDrop + seam);
}

} // namespace

CalendarChipDrag::CalendarChipDrag(CalendarCardView* card) : QObject(card), m_card(card) {}

bool CalendarChipDrag::eventFilter(QObject* watched, QEvent* event)
{
    // Only the pointer's events concern the drag: the others come also while the card is being
    // destroyed (its chips are hidden then), when it is a card no more.
    const QEvent::Type type = event->type();
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
        return QObject::eventFilter(watched, event);
    auto* chip = qobject_cast<EventLabel*>(watched);
    if (!chip || chip->isExternal())
        return QObject::eventFilter(watched, event);
    QWidget* grid = m_card->grid();
    switch (type) {
    case QEvent::MouseButtonPress: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            m_pressedChip = chip;
            m_pressAt = QPointF(chip->mapTo(grid, me->position().toPoint()));
        }
        break;
    }
    case QEvent::MouseMove: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_pressedChip && (me->buttons() & Qt::LeftButton)) {
            const QPointF at = grid->mapFromGlobal(me->globalPosition());
            if (m_event || (at - m_pressAt).manhattanLength() >= 4) {
                move(m_pressAt, at);
                return true;
            }
        }
        break;
    }
    case QEvent::MouseButtonRelease: {
        auto* me = static_cast<QMouseEvent*>(event);
        if (m_event) {
            end(grid->mapFromGlobal(me->globalPosition()));
            return true;
        }
        m_pressedChip = nullptr;
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void CalendarChipDrag::move(QPointF start, QPointF position)
{
    QWidget* grid = m_card->grid();
    const QList<CalendarDayCell*> cells = m_card->cells();
    if (!m_event) {
        for (CalendarDayCell* c : cells)
            for (EventLabel* chip : c->chips())
                if (!chip->isExternal() && QRectF(QRect(chip->mapTo(grid, QPoint(0, 0)), chip->size())).contains(start)) {
                    m_event = chip->property("event").toUuid();
                    m_pressedChip = chip;
                }
        if (!m_event)
            return;
        for (CalendarDayCell* c : cells)
            for (EventLabel* chip : c->chips())
                if (chip->property("event").toUuid() == *m_event) {
                    auto* fade = new QGraphicsOpacityEffect(chip);
                    fade->setOpacity(0.35);
                    chip->setGraphicsEffect(fade);
                }
    }
    const std::vector<CalendarEvent> all = m_card->events();
    const auto ev = std::find_if(all.begin(), all.end(), [&](const CalendarEvent& e) { return e.id == *m_event; });
    if (ev != all.end()) {
        if (!m_floating) {
            m_floating = new EventLabel(*ev, grid);
            m_floating->setObjectName(QStringLiteral("floatingLabel"));
            m_floating->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_floating->setFixedWidth(90);
            auto* shadow = new QGraphicsDropShadowEffect(m_floating);
            shadow->setColor(QColor(0, 0, 0, 89));
            shadow->setBlurRadius(kShadowBlur);
            shadow->setOffset(0, kShadowDrop);
            m_floating->setGraphicsEffect(shadow);
            m_floating->show();
        }
        // The label's shadow reaches past its rectangle: the grid paints both the place it
        // leaves and the one it takes, shadow included (on the board the card is drawn through
        // its tile, which repaints only what it is told).
        const QRect before = shadowed(m_floating->geometry());
        m_floating->move(QPoint(static_cast<int>(position.x() - 20), static_cast<int>(position.y() - 8)));
        m_floating->raise();
        grid->update(before.united(shadowed(m_floating->geometry())));
    }
    for (CalendarDayCell* c : cells)
        c->setDropTarget(c->geometry().contains(position.toPoint()));
    page(position);
}

void CalendarChipDrag::page(QPointF position)
{
    const QList<CalendarDayCell*> cells = m_card->cells();
    if (!m_event || cells.isEmpty())
        return;
    int top = INT_MAX, bottom = INT_MIN;
    for (CalendarDayCell* c : cells) {
        top = std::min(top, c->geometry().top());
        bottom = std::max(bottom, c->geometry().bottom() + 1);
    }
    if (position.y() < top - 4 || position.y() > bottom + 4) {
        if (!m_paged) {
            m_paged = true;
            m_card->setMonth(m_card->month().addMonths(position.y() < top - 4 ? -1 : 1));
        }
    } else {
        m_paged = false;
    }
}

void CalendarChipDrag::end(QPointF position)
{
    if (m_event) {
        for (CalendarDayCell* c : m_card->cells())
            if (c->geometry().contains(position.toPoint())) {
                m_card->moveEvent(*m_event, c->day());
                break;
            }
    }
    m_event.reset();
    m_paged = false;
    if (m_floating) {
        m_card->grid()->update(shadowed(m_floating->geometry()));
        m_floating->hide();
        m_floating->deleteLater();
        m_floating = nullptr;
    }
    if (m_pressedChip && m_pressedChip->parentWidget() == m_card->grid())
        m_pressedChip->deleteLater();
    m_pressedChip = nullptr;
    m_card->refresh();
}

void CalendarChipDrag::keepPressedChip()
{
    if (!m_pressedChip)
        return;
    m_pressedChip->setParent(m_card->grid());
    m_pressedChip->setGeometry(-1000, -1000, 1, 1);
    m_pressedChip->show();
}

void CalendarChipDrag::raiseFloating()
{
    if (m_floating)
        m_floating->raise();
}

} // namespace vesk

#include "moc_calendar_chip_drag.cpp"
