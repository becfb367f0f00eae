#pragma once
// Runs the event loop until `done` holds or `ms` milliseconds pass; returns whether it held.
// Objects given to deleteLater() go meanwhile, as in the application's own loop (events handled
// outside any loop leave them be).
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

namespace vesk::test {

template <class Pred> bool waitFor(Pred done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(5);
    }
    return true;
}

} // namespace vesk::test
