#pragma once
// The OpenGL context the web engine shares with the windows that show its pages is made only
// when the first page is about to be: not at start-up. Linking the web engine makes the
// application object create that context as it starts (loading the GL driver, which on a machine
// without a GPU is a software renderer and tens of milliseconds of work) even when no web page
// ever shows; a window of cards and consoles draws without it.
//
// deferSharedContext() is called once before the application object exists; ensureSharedContext()
// before anything of the web engine is made (a profile, a page, a view, a window composed for web
// views): it makes the context then, as the engine would have at start-up. Without deferSharedContext() (the tests' programs) the engine's own
// start-up stays as it was and ensureSharedContext() does nothing. Main thread only.
namespace vesk::WebEngineStart {

void deferSharedContext();
void ensureSharedContext();
// Whether the shared context is still to be made.
bool deferred();

} // namespace vesk::WebEngineStart
