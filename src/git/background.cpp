/*
 * Feeds tasks to one shared pool of at most six threads, created on first use.
 */
#include "git/background.h"

#include <QThreadPool>

namespace vesk::GitBackground {

void start(std::function<void()> task)
{
    static QPointer<QThreadPool> pool;
    if (!pool) {
        pool = new QThreadPool(QCoreApplication::instance());
        pool->setMaxThreadCount(6);
    }
    pool->start(std::move(task));
}

} // namespace vesk::GitBackground
