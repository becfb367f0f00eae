#include "ui_kit/card_hover.h"

#include <QApplication>
#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QToolTip>
#include <QWidget>

namespace vesk::CardHover {

void refresh(QWidget* card)
{
    QGraphicsProxyWidget* proxy = card ? card->graphicsProxyWidget() : nullptr;
    QGraphicsScene* scene = proxy ? proxy->scene() : nullptr;
    if (!scene || scene->views().isEmpty() || !proxy->isVisible() || QApplication::mouseButtons() != Qt::NoButton)
        return;
    QGraphicsView* view = scene->views().first();
    QWidget* viewport = view->viewport();
    const QPoint screen = QCursor::pos();
    const QPoint at = viewport->mapFromGlobal(screen);
    if (!viewport->rect().contains(at) || !viewport->isVisible())
        return;
    // Only where the card is what the pointer is over: not under another tile.
    QGraphicsItem* top = view->itemAt(at);
    if (!top || (top != proxy && !proxy->isAncestorOf(top)))
        return;
    // A move of the pointer to where it is: the view hands the card's widgets their enter and
    // leave as for any move.
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(screen), Qt::NoButton, Qt::NoButton,
                     QApplication::keyboardModifiers());
    QApplication::sendEvent(viewport, &move);
    // The application asks for a tooltip only once the pointer has rested after a real move (a
    // click stops the count): it is asked for here, as after such a rest, unless the pointer
    // moved on meanwhile (the application counts again then).
    const int rest = viewport->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, viewport);
    QTimer::singleShot(rest, viewport, [viewport, screen] {
        if (QCursor::pos() != screen || QApplication::mouseButtons() != Qt::NoButton || QToolTip::isVisible())
            return;
        QHelpEvent help(QEvent::ToolTip, viewport->mapFromGlobal(screen), screen);
        QApplication::sendEvent(viewport, &help);
    });
}

} // namespace vesk::CardHover
