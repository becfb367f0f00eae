/*
 * Turns loopback addresses in a console's screen text into at most one announcement per console
 * and port. look() filters twice before asking: by exact address through the previewed set in
 * ConsoleStatus, then by port through m_announced, which is filled only once a server has
 * answered. The answer arrives in a callback, which posts the event.
 */
#include "consoles/server_preview.h"

#include "common/event_bus.h"
#include "consoles/console_status.h"
#include "web/local_servers.h"

#include <QPointer>
#include <QUrl>

namespace vesk {

ServerPreview::ServerPreview(ConsoleStatus& consoles, QObject* parent) : QObject(parent), m_consoles(consoles) {}

void ServerPreview::look(const QUuid& tile, const QString& text)
{
    const QStringList addresses = LocalServers::urls(text);
    if (addresses.isEmpty())
        return;
    const QString prefix = tile.toString(QUuid::WithoutBraces).toUpper() + QChar(' ');
    for (const QString& address : addresses) {
        const QString key = prefix + address;
        if (m_consoles.previewed().contains(key))
            continue;
        m_consoles.editPreviewed([&](QSet<QString>& keys) { keys.insert(key); });
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid())
            continue;
        // Every loopback spelling of a port is the same server: it opens one web tile.
        const QString server = prefix + QString::number(url.port());
        if (m_announced.contains(server))
            continue;
        LocalServers::isUp(url, this, [this, tile, address, server](bool up) {
            if (!up || m_announced.contains(server))
                return;
            m_announced.insert(server);
            EventBus::shared().post<Events::LocalServer>({tile, address});
        });
    }
}

} // namespace vesk

#include "moc_server_preview.cpp"
