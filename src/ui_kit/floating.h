#pragma once
// Popups, menus and dialogs opened from a widget that may sit on the board canvas, inside a
// QGraphicsProxyWidget. Qt embeds a window whose parent lives in a proxy into the graphics
// scene: clipped by the tile, drawn under a title bar of its own and deaf to most clicks.
// Everything a card opens goes through here instead, so it is a real top-level window at the
// right point of the screen. And since a nested event loop inside a scene's mouse handler
// returns to a widget or a pointer grab that may be gone, nothing opened here waits: menus
// pop up, dialogs open, and a question asked from a click is put off until the click is over.
// Main thread only.
#include <QPoint>

#include <functional>

class QMenu;
class QObject;
class QWidget;

namespace vesk::Floating {

// Makes `window` (a popup, a menu or a dialog, not shown yet) a top-level window of its own
// even when its parent is on the canvas. Its child windows (submenus, a combo box's list)
// follow it.
void detach(QWidget* window);

// The screen point of `local` in `widget`, through the canvas's scroll and zoom when the
// widget is on it.
QPoint screenPoint(const QWidget* widget, QPoint local);

// Pops `menu` up at the screen point `at` (detached, moved onto the screen) and returns at
// once; the choice runs the chosen action.
void popup(QMenu* menu, QPoint at);
// Pops `menu` up under `anchor`'s bottom-left corner.
void popupBelow(QMenu* menu, const QWidget* anchor);

// Shows `window` (detached) with its top-left corner at the screen point `at`, moved so it
// fits the screen there.
void showAt(QWidget* window, QPoint at);
// Shows `window` (detached) under `anchor`, or above it when there is no room below.
void showBelow(QWidget* window, const QWidget* anchor);
// Detaches `window` and moves it to the centre of `over` on the screen, without showing it
// (for a dialog about to run).
void centreOn(QWidget* window, const QWidget* over);
// Shows `window` (detached) centred on `over`.
void showCentred(QWidget* window, const QWidget* over);

// Runs `fn` once the event being handled now has returned, unless `owner` is gone by then.
// For a modal question asked from a click.
void later(QObject* owner, std::function<void()> fn);

} // namespace vesk::Floating
