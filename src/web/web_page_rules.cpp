/*
 * Decides how a web page is treated, without touching the engine: which addresses may navigate,
 * what a failed load leads to, how a device size fits its frame and what dialogs say. The
 * functions keep no state; failure() takes the retry count and returns the new one for the caller
 * to store.
 */
#include "web/web_page_rules.h"

#include <algorithm>

namespace vesk::WebPageRules {

Navigation navigation(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("about")
        || scheme == QLatin1String("blob") || scheme == QLatin1String("data"))
        return Navigation::allow;
    if (scheme == QLatin1String("mailto"))
        return Navigation::mailto;
    return Navigation::cancel;
}

bool isLoopback(const QUrl& url)
{
    const QString host = url.host(QUrl::FullyEncoded);
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1");
}

Failure failure(LoadError error, const QUrl& address, int retries, const QString& errorText)
{
    if (error == LoadError::cancelled)
        return {Failure::Action::none, retries, std::nullopt};
    // A count of 0 gives attempt 1; at kMaxRetries the condition fails and the final message below
    // is used.
    if (error == LoadError::refused && isLoopback(address) && retries < kMaxRetries) {
        const int next = retries + 1;
        return {Failure::Action::retry, next,
                Message{QStringLiteral("Waiting for the dev server\u2026"),
                        QStringLiteral("Attempt %1 of %2 \u00b7 %3")
                            .arg(next)
                            .arg(kMaxRetries)
                            .arg(address.toString(QUrl::FullyEncoded))}};
    }
    return {Failure::Action::fail, retries, Message{QStringLiteral("Couldn't load this page"), errorText}};
}

Fit fit(const std::optional<QSizeF>& size, const QSizeF& frame)
{
    // An empty frame would mean dividing by zero below, so it gets scale 1.
    if (!size || frame.width() <= 0 || frame.height() <= 0)
        return {1, QRectF(QPointF(0, 0), frame), frame};
    // The larger ratio wins so that both sides fit, and the 1.0 keeps small devices from being
    // enlarged. A size of 800 by 1280 in a 600 by 640 frame gives scale 2, shown as 400 by 640 at
    // (100, 0).
    const double s = std::max({1.0, size->width() / frame.width(), size->height() / frame.height()});
    const QSizeF shown = *size / s;
    return {s, QRectF(QPointF((frame.width() - shown.width()) / 2, (frame.height() - shown.height()) / 2), shown), *size};
}

QString dialogHeading(const QUrl& origin)
{
    const QString host = origin.host();
    // Origins such as data: addresses have no host.
    return host.isEmpty() ? QStringLiteral("Page") : host;
}

QString dialogText(const QString& message)
{
    return message.left(kDialogTextLimit);
}

QString phoneUserAgent()
{
    return QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) AppleWebKit/605.1.15 "
                          "(KHTML, like Gecko) Version/17.0 Mobile/15E148 Safari/604.1");
}

} // namespace vesk::WebPageRules
