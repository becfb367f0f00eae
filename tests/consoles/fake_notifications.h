#pragma once
// A private D-Bus bus (its own dbus-daemon on a socket in a temporary folder) with a small
// notification service on it: it records every Notify call and every launcher count signal,
// and can click a notification as a desktop would.
#include "support/test_env.h"
#include "support/wait.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <vector>

namespace vesk::test {

class FakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call {
        QString app;
        uint replaces = 0;
        QString summary;
        QString body;
        QStringList actions;
        uint id = 0;
    };
    std::vector<Call> calls;
    // The counts of every launcher signal, in order; -1 for a signal that hides the count.
    std::vector<qint64> badges;

    // Starts the bus and serves the notification service on it.
    FakeNotifications()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                        QStringLiteral("--address=unix:path=") + QString::fromStdString(m_dir.file("bus"))});
        waitFor([&] {
            m_address += QString::fromUtf8(m_daemon.readAllStandardOutput());
            return m_address.contains('\n') || m_daemon.state() == QProcess::NotRunning;
        });
        m_address = m_address.trimmed();
        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("fake-notifications"));
        service.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this, QDBusConnection::ExportScriptableSlots);
        service.registerService(QStringLiteral("org.freedesktop.Notifications"));
        service.connect({}, {}, QStringLiteral("com.canonical.Unity.LauncherEntry"), QStringLiteral("Update"), this,
                        SLOT(update(QString, QVariantMap)));
    }
    ~FakeNotifications() override
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-client"));
        m_daemon.kill();
        m_daemon.waitForFinished();
    }

    // A connection to the bus for the side under test.
    QDBusConnection client() const { return QDBusConnection::connectToBus(m_address, QStringLiteral("fake-client")); }
    bool running() const { return service().isConnected(); }

    void click(uint id, const QString& action = QStringLiteral("default"))
    {
        QDBusMessage m = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                    QStringLiteral("org.freedesktop.Notifications"),
                                                    QStringLiteral("ActionInvoked"));
        m << id << action;
        service().send(m);
    }

public Q_SLOTS:
    Q_SCRIPTABLE uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                             const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(icon);
        Q_UNUSED(hints);
        Q_UNUSED(timeout);
        const uint id = replaces ? replaces : ++m_next;
        calls.push_back({app, replaces, summary, body, actions, id});
        return id;
    }
    void update(const QString& uri, const QVariantMap& properties)
    {
        if (uri != QLatin1String("application://vesk.desktop"))
            return;
        badges.push_back(properties.value(QStringLiteral("count-visible")).toBool()
                             ? properties.value(QStringLiteral("count")).toLongLong()
                             : -1);
    }

private:
    QDBusConnection service() const { return QDBusConnection(QStringLiteral("fake-notifications")); }

    TempDir m_dir;
    QProcess m_daemon;
    QString m_address;
    uint m_next = 0;
};

} // namespace vesk::test
