#include "ui_kit/floating.h"

#include <QGraphicsProxyWidget>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QTimer>
#include <QWidget>

#include <algorithm>

namespace vesk::Floating {

namespace {

QRect roomAt(QPoint at, const QWidget* near)
{
    const QScreen* screen = QGuiApplication::screenAt(at);
    if (!screen && near)
        screen = near->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

void detach(QWidget* window)
{
    if (!window)
        return;
    // Setting the flags of a shown window hides it: a window is detached before it shows.
    if (!(window->windowFlags() & Qt::BypassGraphicsProxyWidget))
        window->setWindowFlag(Qt::BypassGraphicsProxyWidget, true);
    // A window made with a parent on the canvas was put into the scene right then: taken out
    // again, it shows on the screen.
    if (QGraphicsProxyWidget* proxy = window->graphicsProxyWidget(); proxy && window->parentWidget()) {
        proxy->setWidget(nullptr);
        delete proxy;
    }
}

QPoint screenPoint(const QWidget* widget, QPoint local)
{
    // QWidget::mapToGlobal maps through a graphics proxy and the first view of its scene.
    return widget ? widget->mapToGlobal(local) : local;
}

void popup(QMenu* menu, QPoint at)
{
    if (!menu)
        return;
    detach(menu);
    menu->popup(at);
}

void popupBelow(QMenu* menu, const QWidget* anchor)
{
    popup(menu, screenPoint(anchor, QPoint(0, anchor ? anchor->height() : 0)));
}

void showAt(QWidget* window, QPoint at)
{
    if (!window)
        return;
    detach(window);
    const QRect room = roomAt(at, window->parentWidget());
    if (room.isValid()) {
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - window->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - window->height())));
    }
    window->move(at);
    window->show();
    window->raise();
    if (!(window->windowType() == Qt::Popup))
        window->activateWindow();
}

void showBelow(QWidget* window, const QWidget* anchor)
{
    if (!window)
        return;
    if (!anchor) {
        showAt(window, window->pos());
        return;
    }
    QPoint at = screenPoint(anchor, QPoint(0, anchor->height() + 4));
    const QRect room = roomAt(at, anchor);
    if (room.isValid() && at.y() + window->height() > room.bottom() + 1) {
        const int above = screenPoint(anchor, QPoint(0, 0)).y() - window->height() - 4;
        if (above >= room.top())
            at.setY(above);
    }
    showAt(window, at);
}

namespace {

QPoint centredPoint(const QWidget* window, const QWidget* over)
{
    const QPoint centre = over ? screenPoint(over, over->rect().center()) : window->pos();
    return centre - QPoint(window->width() / 2, window->height() / 2);
}

} // namespace

void centreOn(QWidget* window, const QWidget* over)
{
    if (!window)
        return;
    detach(window);
    window->adjustSize();
    QPoint at = centredPoint(window, over);
    const QRect room = roomAt(at, over);
    if (room.isValid()) {
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - window->width())));
        at.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - window->height())));
    }
    // A dialog keeps a position it was given instead of centring itself on its parent.
    window->move(at);
}

void showCentred(QWidget* window, const QWidget* over)
{
    if (!window)
        return;
    showAt(window, centredPoint(window, over));
}

void later(QObject* owner, std::function<void()> fn)
{
    QTimer::singleShot(0, owner, std::move(fn));
}

} // namespace vesk::Floating
