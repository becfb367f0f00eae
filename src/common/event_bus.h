#pragma once
// The in-process event bus: named notifications ("VeskZoom", "VeskFocusTile", ...) delivered
// synchronously, on the main thread, to every observer of that name in the order they were added.
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <vector>

namespace vesk {

class EventBus : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const QVariant& object)>;

    static EventBus& shared();

    // Adds an observer; it is dropped when `context` is destroyed (if given) or by remove().
    // Returns a token for remove().
    int observe(const QString& name, QObject* context, Handler handler);
    void remove(int token);

    // Delivers `object` to every observer of `name`. Main thread only.
    void post(const QString& name, const QVariant& object = {});

    int observerCount(const QString& name) const;

private:
    struct Observer {
        int token;
        QPointer<QObject> context;
        bool hasContext;
        Handler handler;
    };
    QHash<QString, std::vector<Observer>> m_observers;
    int m_next = 1;
};

} // namespace vesk
