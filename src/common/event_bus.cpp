#include "common/event_bus.h"

#include <QCoreApplication>
#include <QThread>

namespace vesk {

EventBus& EventBus::shared()
{
    static EventBus* bus = new EventBus;
    return *bus;
}

int EventBus::observe(const QString& name, QObject* context, Handler handler)
{
    const int token = m_next++;
    m_observers[name].push_back({token, QPointer<QObject>(context), context != nullptr, std::move(handler)});
    return token;
}

void EventBus::remove(int token)
{
    for (auto& list : m_observers)
        std::erase_if(list, [token](const Observer& o) { return o.token == token; });
}

void EventBus::post(const QString& name, const QVariant& object)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    auto it = m_observers.find(name);
    if (it == m_observers.end())
        return;
    // Copy: a handler may add or remove observers while we deliver.
    const std::vector<Observer> observers = *it;
    for (const Observer& o : observers) {
        if (o.hasContext && !o.context)
            continue;
        o.handler(object);
    }
    auto again = m_observers.find(name);
    if (again != m_observers.end())
        std::erase_if(*again, [](const Observer& o) { return o.hasContext && !o.context; });
}

int EventBus::observerCount(const QString& name) const
{
    auto it = m_observers.find(name);
    if (it == m_observers.end())
        return 0;
    int n = 0;
    for (const Observer& o : *it)
        if (!o.hasContext || o.context)
            ++n;
    return n;
}

} // namespace vesk
