#pragma once
// Which addresses printed by a console count as its local development server: http or https
// on the loopback host (localhost, 127.0.0.0/8, [::1]), with nothing else in the address that
// could point elsewhere (no user information). Anything else is ignored.
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::LocalServer {

// The address as a web tile opens it; none when it is not a local development server.
std::optional<QUrl> address(const QString& text);

} // namespace vesk::LocalServer
