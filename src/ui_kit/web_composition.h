#pragma once
// Web views are drawn by the web engine into GPU textures that the window composes with its
// widgets. A window that holds no such view draws without the GPU, and cheaply: a frame hands
// only what changed to the display. Once GPU-composed, every frame composes the whole window
// (with a software GL, milliseconds per frame on every keystroke of a console), so a window
// composes only when it shows web views.
//
// The first web view put into a window that draws without the GPU turns it into a GPU-composed
// one, and the windowing system then replaces the window's native window: the whole window
// shows black for a moment. prepare() makes that change before the window is first shown when
// it will show web views (its first frame is composed), or at one chosen moment before the
// first view is made; web views then come and go without touching the native window again.
// Every maker of a web view prepares its window through forView(), so no view ever makes the
// change at a moment of its own; what makes views at the user's request in a shown window (a
// drawing tool, a studio) makes them through whenPrepared(), under a still of the window.
// Main thread only.
#include <functional>

class QObject;
class QWidget;

namespace vesk::WebComposition {

// Prepares the window of `widget` (its top-level): before it is first shown, it is composed
// from its first frame; once shown, its native window is made again now. Again on the same
// window changes nothing. A window stays composed once prepared: going back would make its
// native window again, the black moment each time its web views come and go.
// On a platform that composes nothing (offscreen, minimal) only the state is kept.
void prepare(QWidget& widget);

// Prepares the window of `widget` as prepare() does; a shown window is covered first with a
// still of itself, its native window made again under the still once that is on screen, and the
// still taken away once the new one has drawn: the user sees the window as it was for a moment
// instead of black. Until then the window is not prepared yet; a web view made meanwhile
// prepares it at once.
void prepareCovered(QWidget& widget);

// Runs `make`, which puts web views into the window of `widget`, once that window is prepared:
// at once when it is, or where it is prepared at once (see prepareCovered()); else the window is
// covered with a still as prepareCovered() does, and `make` runs under the still right after the
// native window was made again, so the view never turns the window itself at a moment the still
// could not be painted first. Never runs when `context` has gone by then.
void whenPrepared(QWidget& widget, QObject& context, std::function<void()> make);

// Whether the window of `widget` has been prepared (or holds a part that was, before it
// joined the window).
bool prepared(const QWidget& widget);

// Prepares the window of `parent` (when given) and returns `parent`: for the constructor of a
// web view, before the view is made.
QWidget* forView(QWidget* parent);

} // namespace vesk::WebComposition
