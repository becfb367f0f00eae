#include "common/event_bus.h"

#include <QCoreApplication>
#include <QThread>

namespace vesk {

EventBus& EventBus::shared()
{
    static EventBus* bus = new EventBus;
    return *bus;
}

int EventBus::add(const QString& name, QObject* context, Handler handler)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    const int token = m_next++;
    m_observers[name].push_back({token, QPointer<QObject>(context), context != nullptr, std::move(handler)});
    return token;
}

void EventBus::remove(int token)
{
    for (auto& list : m_observers)
        std::erase_if(list, [token](const Observer& o) { return o.token == token; });
}

void EventBus::deliver(const QString& name, std::shared_ptr<const void> payload)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() != app->thread()) {
        // The observers live on the main thread: the post waits for its turn there. The
        // payload travels with it, so the posting thread may go away meanwhile. One call on
        // the main thread delivers every post that arrived before it runs.
        bool first = false;
        {
            const std::lock_guard lock(m_waitingMutex);
            first = m_waiting.empty();
            m_waiting.emplace_back(name, std::move(payload));
        }
        if (first)
            QMetaObject::invokeMethod(app, [] { shared().deliverWaiting(); }, Qt::QueuedConnection);
        return;
    }
    deliverHere(name, payload.get());
}

void EventBus::deliverWaiting()
{
    std::vector<std::pair<QString, std::shared_ptr<const void>>> taken;
    {
        const std::lock_guard lock(m_waitingMutex);
        taken.swap(m_waiting);
    }
    for (const auto& [name, payload] : taken)
        deliverHere(name, payload.get());
}

void EventBus::deliverHere(const QString& name, const void* payload)
{
    auto it = m_observers.find(name);
    if (it == m_observers.end())
        return;
    // Copy: a handler may add or remove observers while we deliver.
    const std::vector<Observer> observers = *it;
    for (const Observer& o : observers) {
        if (o.hasContext && !o.context)
            continue;
        o.handler(payload);
    }
    auto again = m_observers.find(name);
    if (again != m_observers.end())
        std::erase_if(*again, [](const Observer& o) { return o.hasContext && !o.context; });
}

int EventBus::count(const QString& name) const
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

#include "moc_event_bus.cpp"
