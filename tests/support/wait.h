#pragma once
// Runs the event loop until `done` holds or `ms` milliseconds pass; returns whether it held.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace vesk::test {

template <class Pred> bool waitFor(Pred done, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

} // namespace vesk::test
