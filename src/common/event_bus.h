#pragma once
// The in-process event bus: the named notifications of common/events.h, each posted and
// observed with its declared payload type, delivered on the main thread to every observer of
// that event in the order they were added. A post on the main thread is delivered at once; a
// post from any other thread is handed to the main thread and delivered there, in the order of
// such posts. Posts that arrive while earlier ones still wait for the main thread join them, so
// a burst of posts wakes the main thread once.
#include "common/events.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk {

template <class E>
concept Event = requires {
    { E::name } -> std::convertible_to<const char*>;
    typename E::Payload;
};

template <class E>
concept EventWithPayload = Event<E> && !std::is_void_v<typename E::Payload>;

template <class E>
concept EventWithoutPayload = Event<E> && std::is_void_v<typename E::Payload>;

class EventBus : public QObject {
    Q_OBJECT
public:
    static EventBus& shared();

    // Adds an observer of E; it is dropped when `context` is destroyed (if given) or by
    // remove(). Returns a token for remove(). Main thread only.
    template <EventWithPayload E, class F>
        requires std::is_invocable_v<F&, const typename E::Payload&>
    int observe(QObject* context, F handler)
    {
        return add(QString::fromLatin1(E::name), context,
                   [handler = std::move(handler)](const void* payload) mutable {
                       handler(*static_cast<const typename E::Payload*>(payload));
                   });
    }
    template <EventWithoutPayload E, class F>
        requires std::is_invocable_v<F&>
    int observe(QObject* context, F handler)
    {
        return add(QString::fromLatin1(E::name), context,
                   [handler = std::move(handler)](const void*) mutable { handler(); });
    }
    void remove(int token);

    // Delivers `payload` to every observer of E; from a thread other than the main thread,
    // later, on the main thread.
    template <EventWithPayload E>
    void post(typename E::Payload payload)
    {
        auto shared = std::make_shared<const typename E::Payload>(std::move(payload));
        deliver(QString::fromLatin1(E::name), std::shared_ptr<const void>(shared, shared.get()));
    }
    template <EventWithoutPayload E>
    void post()
    {
        deliver(QString::fromLatin1(E::name), nullptr);
    }

    template <Event E>
    int observerCount() const
    {
        return count(QString::fromLatin1(E::name));
    }

private:
    using Handler = std::function<void(const void* payload)>;
    struct Observer {
        int token;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
    };

    int add(const QString& name, QObject* context, Handler handler);
    void deliver(const QString& name, std::shared_ptr<const void> payload);
    void deliverHere(const QString& name, const void* payload);
    void deliverWaiting();
    int count(const QString& name) const;

    QHash<QString, std::vector<Observer>> m_observers;
    int m_next = 1;
    std::mutex m_waitingMutex;
    std::vector<std::pair<QString, std::shared_ptr<const void>>> m_waiting;  // guarded by m_waitingMutex
};

} // namespace vesk
