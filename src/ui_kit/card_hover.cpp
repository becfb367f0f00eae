#include "ui_kit/card_hover.h"

#include <QCursor>
#include <QGuiApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QWidget>

namespace vesk::CardHover {

void refresh(QWidget* card)
{
    QGraphicsProxyWidget* proxy = card ? card->graphicsProxyWidget() : nullptr;
    QGraphicsScene* scene = proxy ? proxy->scene() : nullptr;
    if (!scene || scene->views().isEmpty() || !proxy->isVisible())
        return;
    QGraphicsView* view = scene->views().first();
    const QPoint screen = QCursor::pos();
    const QPoint at = view->viewport()->mapFromGlobal(screen);
    if (!view->viewport()->rect().contains(at))
        return;
    // Only where the card is what the pointer is over: not under another tile.
    QGraphicsItem* top = view->itemAt(at);
    if (!top || (top != proxy && !proxy->isAncestorOf(top)))
        return;
    const QPointF scenePos = view->mapToScene(at);
    QGraphicsSceneHoverEvent move(QEvent::GraphicsSceneHoverMove);
    move.setWidget(view->viewport());
    move.setScenePos(scenePos);
    move.setLastScenePos(scenePos);
    move.setPos(proxy->mapFromScene(scenePos));
    move.setLastPos(move.pos());
    move.setScreenPos(screen);
    move.setLastScreenPos(screen);
    move.setModifiers(QGuiApplication::keyboardModifiers());
    scene->sendEvent(proxy, &move);
}

} // namespace vesk::CardHover
