/*
 * Picks local server addresses out of a console's text and announces the first that answers.
 * look() remembers what it has met, probes new addresses asynchronously and posts the event from
 * the answer.
 */
#include "orders/server_preview.h"

#include "common/event_bus.h"
#include "orders/console_status.h"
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
        // Stored before the probe, so a later look skips this address even if the server was down
        // this time.
        m_consoles.editPreviewed([&](QSet<QString>& keys) { keys.insert(key); });
        const QUrl url(address, QUrl::StrictMode);
        if (!url.isValid() || m_announced.contains(tile))
            continue;
        // Several probes of one console can be under way at once, so the callback tests
        // m_announced again and later answers are dropped.
        LocalServers::isUp(url, this, [this, tile, address](bool up) {
            if (!up || m_announced.contains(tile))
                return;
            m_announced.insert(tile);
            EventBus::shared().post<Events::LocalServer>({tile, address});
        });
    }
}

} // namespace vesk
