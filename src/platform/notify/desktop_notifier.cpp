/*
 * Shows notifications and a launcher count over D-Bus, and turns a click on a notification back
 * into the caller's id. notify() sends an asynchronous call whose reply brings the server's
 * number. m_shown maps an id to that number, so a later notify() can replace the notification;
 * m_ids maps it back for the click and close signals. Both maps have to change together. Without a
 * connected bus nothing is sent.
 */
#include "platform/notify/desktop_notifier.h"

#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>
#include <QVariantMap>

#include <algorithm>

namespace vesk {

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifier::DesktopNotifier(const QDBusConnection& bus, QObject* parent) : Notifier(parent), m_bus(bus)
{
    if (!m_bus.isConnected())
        return;
    // Signals are taken only from whoever owns the service name.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onClosed(uint, uint)));
}

QDBusConnection DesktopNotifier::sessionBus()
{
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    // With neither an address nor a bus socket in the runtime folder, the result is a connection
    // by a name that was not opened here. It reports itself as not connected, and QtDBus is not
    // made to search for a bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")
        && (runtime.isEmpty() || !QFileInfo(QFile::decodeName(runtime) + QStringLiteral("/bus")).exists()))
        return QDBusConnection(QStringLiteral("vesk-no-session-bus"));
    return QDBusConnection::sessionBus();
}

QString DesktopNotifier::escapeMarkup(const QString& text)
{
    QString out;
    out.reserve(text.size());
    // One pass over the original text: replacing character by character in turn could escape the
    // ampersand of an entity already written.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"': out += QLatin1String("&quot;"); break;
        case '\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

void DesktopNotifier::notify(const QString& title, const QString& body, const QString& id)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vesk"));
    // Number 0 asks for a new notification, any other replaces the one shown. The title goes
    // unescaped because the notification standard allows markup in the body only. The final -1
    // leaves the display time to the server.
    call << QStringLiteral("Vesk") << m_shown.value(id, 0u) << QStringLiteral("vesk") << title
         << escapeMarkup(body) << QStringList{QStringLiteral("default"), QStringLiteral("Show")} << hints
         << qint32(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // On failure both maps stay as they were.
        if (reply.isError())
            return;
        const uint number = reply.value();
        // The server may answer with a new number. If an id moves from 7 to 9, the entry for 7
        // must go, or a click on the old notification would still activate the id.
        if (const auto old = m_shown.constFind(id); old != m_shown.constEnd() && *old != number)
            m_ids.remove(*old);
        m_shown.insert(id, number);
        m_ids.insert(number, id);
    });
}

void DesktopNotifier::setBadge(int count)
{
    count = std::max(count, 0);
    // Returns before the count is stored, so one set while disconnected is not mistaken for one
    // already sent.
    if (count == m_badge || !m_bus.isConnected())
        return;
    m_badge = count;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/canonical/unity/launcherentry/vesk"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    QVariantMap properties;
    // The launcher interface expects a 64-bit count, so a plain int would have the wrong D-Bus
    // type.
    properties.insert(QStringLiteral("count"), qint64(count));
    properties.insert(QStringLiteral("count-visible"), count > 0);
    signal << QString::fromLatin1(kAppUri) << properties;
    m_bus.send(signal);
}

void DesktopNotifier::onActionInvoked(uint notification, const QString& action)
{
    const auto it = m_ids.constFind(notification);
    // The server's signals also report other programs' notifications; numbers not in the map are
    // ignored.
    if (it == m_ids.constEnd() || action != QLatin1String("default"))
        return;
    Q_EMIT activated(*it);
}

void DesktopNotifier::onClosed(uint notification, uint)
{
    const auto it = m_ids.find(notification);
    if (it == m_ids.end())
        return;
    // Forgets the number only if the id still uses it, which keeps a newer one. Afterwards
    // notify() sends 0 for this id again.
    if (m_shown.value(*it) == notification)
        m_shown.remove(*it);
    // Erased last, because the lines above read the id through this iterator.
    m_ids.erase(it);
}

} // namespace vesk

#include "moc_desktop_notifier.cpp"
