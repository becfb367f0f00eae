#pragma once
// Notifications through the desktop's notification service (org.freedesktop.Notifications)
// and the launcher count through the com.canonical.Unity.LauncherEntry signal, both on a D-Bus
// connection, normally the session bus. Without a connected bus nothing is sent and nothing
// is said. Calls never wait for the service: answers come back on the event loop.
#include "platform/notify/notifier.h"

#include <QDBusConnection>
#include <QHash>

namespace vesk {

class DesktopNotifier : public Notifier {
    Q_OBJECT
public:
    // The launcher entry this application's count is sent for.
    static constexpr char kAppUri[] = "application://vesk.desktop";

    explicit DesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    void notify(const QString& title, const QString& body, const QString& id) override;
    void setBadge(int count) override;

    // The session bus when the environment names one (or the runtime folder holds its socket);
    // a connection that is not connected otherwise, never one started on demand.
    static QDBusConnection sessionBus();

    // Notification servers may read the body as markup: "&", "<", ">", quotes escaped.
    static QString escapeMarkup(const QString& text);

private Q_SLOTS:
    void onActionInvoked(uint notification, const QString& action);
    void onClosed(uint notification, uint reason);

private:
    QDBusConnection m_bus;
    // Shown notifications: the service's number to our id, and back.
    QHash<uint, QString> m_ids;
    QHash<QString, uint> m_shown;
    int m_badge = 0;
};

} // namespace vesk
