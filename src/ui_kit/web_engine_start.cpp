#include "ui_kit/web_engine_start.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QSurfaceFormat>

// Qt's own accessors of the context shared across the application (exported by Qt Gui; the web
// engine's start-up makes one unless one is set).
QOpenGLContext* qt_gl_global_share_context();
void qt_gl_set_global_share_context(QOpenGLContext* context);

namespace vesk::WebEngineStart {

namespace {

// Stands in for the shared context until the real one is made: set before the application
// object, it tells Qt's and the engine's start-up that a shared context exists. It is never
// created, so nothing draws with it.
QOpenGLContext* placeholder = nullptr;

} // namespace

void deferSharedContext()
{
    if (placeholder || qt_gl_global_share_context() || QCoreApplication::instance())
        return;
    placeholder = new QOpenGLContext;
    qt_gl_set_global_share_context(placeholder);
    // Set now, as the engine sets it: later, Qt would warn that it came too late. Nothing shares
    // the placeholder: whatever draws with GL (a window composed for web views, the engine) makes
    // the real context first.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool deferred()
{
    return placeholder && qt_gl_global_share_context() == placeholder;
}

void ensureSharedContext()
{
    if (!deferred())
        return;
    // As the engine makes it at start-up.
    auto* context = new QOpenGLContext;
    context->setFormat(QSurfaceFormat::defaultFormat());
    context->create();
    qt_gl_set_global_share_context(context);
    delete placeholder;
    placeholder = nullptr;
}

} // namespace vesk::WebEngineStart
