#pragma once
// Web views are drawn by the web engine into GPU textures that the window composes with its
// widgets. A window that holds no such view yet draws without the GPU; the first web view put
// into it (the drawing layer on the first drawing tool, a web card, a studio's preview) turns
// it into a GPU-composed window, and the windowing system then replaces the window's native
// window: the whole window, menu bar included, shows black for a moment.
//
// prepare() makes a top-level window GPU-composed from its first frame, so that web views come
// and go without touching its native window. Main thread only.
class QWidget;

namespace vesk::WebComposition {

// Prepares `window` (its top-level) before it is first shown; once shown, the change happens
// now rather than when the first web view arrives. Again on the same window changes nothing.
// On a platform that composes nothing (offscreen, minimal) it does nothing.
void prepare(QWidget& window);

// Whether `window` (its top-level) has been prepared.
bool prepared(const QWidget& window);

} // namespace vesk::WebComposition
