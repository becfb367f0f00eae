/*
 * Accepts a printed address only after its scheme, user information and host have each passed, and
 * returns the parsed URL with its port and path intact.
 */
#include "canvas/local_server.h"

#include <QHostAddress>

namespace vesk::LocalServer {

std::optional<QUrl> address(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    // Text such as localhost:3000 parses with localhost as its scheme, so it is refused here.
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    if (!url.userInfo().isEmpty())
        return std::nullopt;
    const QString host = url.host().toLower();
    if (host.isEmpty())
        return std::nullopt;
    if (host != QLatin1String("localhost")) {
        // Only a literal address: a name other than localhost is resolved elsewhere.
        QHostAddress ip;
        if (!ip.setAddress(host) || !ip.isLoopback())
            return std::nullopt;
    }
    return url;
}

} // namespace vesk::LocalServer
