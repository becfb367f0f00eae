#pragma once
// Runs blocking git work on a worker and hands its result to the main thread, applied only
// while the object that asked for it still exists (a panel or card closed meanwhile gets
// nothing). The workers belong to the application object, which waits for running work when
// it goes; git ends by its own deadline.
#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <type_traits>

namespace vesk::GitBackground {

// Starts `task` on one of the git workers (several run at once).
void start(std::function<void()> task);

// Frees `value` on a worker: a large read (a status of a hundred thousand lines) costs the
// main thread a pointer move instead of a free per line.
template <class T>
void discard(T value)
{
    start([held = std::make_shared<T>(std::move(value))]() mutable { held.reset(); });
}

// Runs `work()` off the main thread, then `apply(result)` on the main thread when `owner`
// is still alive.
template <class Work, class Apply>
void run(QObject* owner, Work work, Apply apply)
{
    using R = std::invoke_result_t<Work>;
    QPointer<QObject> guard(owner);
    start([guard, work = std::move(work), apply = std::move(apply)]() mutable {
        auto result = std::make_shared<R>(work());
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, apply = std::move(apply)]() mutable {
                if (guard)
                    apply(std::move(*result));
            },
            Qt::QueuedConnection);
    });
}

} // namespace vesk::GitBackground
