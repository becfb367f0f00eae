#pragma once
// The rules of a web tile's page that need no web engine: where the page may navigate, what a
// failed load does (wait for a local development server that is still starting, or say why it
// failed), how an emulated device size fits the page area, and the texts of page dialogs.
// Pure; any thread.
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk::WebPageRules {

// --- Navigation -----------------------------------------------------------------------------

enum class Navigation {
    allow,   // http, https, about, blob, data
    mailto,  // handed to the desktop's mail handler; the page stays
    cancel,  // anything else, file addresses and application schemes included
};
Navigation navigation(const QUrl& url);

// --- Failed loads -----------------------------------------------------------------------------

// The notice laid over a page that failed to load.
struct Message {
    QString title;
    QString detail;
    friend bool operator==(const Message&, const Message&) = default;
};

// How a load failed, as far as the rules care.
enum class LoadError {
    cancelled, // a newer load or the user stopped it
    refused,   // the host refused the connection
    other,
};

// Automatic reloads while a local development server starts.
inline constexpr int kMaxRetries = 10;
inline constexpr int kRetryDelayMs = 1000;

struct Failure {
    enum class Action { none, retry, fail } action = Action::none;
    int retries = 0;                 // the count after the failure
    std::optional<Message> message;  // the notice to show (retry and fail)
};

// What a failed load of the card's address `address` does when `retries` reloads were made so
// far: nothing for a cancelled load; for a refused loopback address (localhost, 127.0.0.1, ::1)
// with fewer than kMaxRetries reloads, one more reload and "Waiting for the dev server…";
// otherwise "Couldn't load this page" with `errorText`.
Failure failure(LoadError error, const QUrl& address, int retries, const QString& errorText);

// Whether `url`'s host is a loopback name a development server answers on.
bool isLoopback(const QUrl& url);

// --- Device emulation -------------------------------------------------------------------------

// How a page of an emulated `size` is shown in a host of `frame` size: at its own size, centred,
// scaled down by `scale` (>= 1) when the host is smaller, never scaled up. Without a size, or in
// an empty host, the page fills the host at scale 1.
struct Fit {
    double scale = 1;
    QRectF shown;   // where the page appears, in host coordinates
    QSizeF layout;  // the size the page is laid out at
};
Fit fit(const std::optional<QSizeF>& size, const QSizeF& frame);

// --- Page dialogs -----------------------------------------------------------------------------

inline constexpr int kDialogTextLimit = 2000;
// The heading of a page dialog: the host of the frame that asked, or "Page".
QString dialogHeading(const QUrl& origin);
// The page's message cut to its first kDialogTextLimit characters.
QString dialogText(const QString& message);

// The user agent of a phone browser, sent while a phone is emulated.
QString phoneUserAgent();

} // namespace vesk::WebPageRules
