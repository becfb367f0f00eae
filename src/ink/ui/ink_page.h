#pragma once
// The drawing editor's page, as the drawing layer's web view shows it: served by the
// "vesk-ink" scheme from a page folder in an off-the-record profile (one for all pages of that
// folder) that loads nothing from the network, kept on its own scheme (web links open in the
// system browser), and joined to the layer by a web channel: every message the page posts
// (window.veskPost) arrives as a JSON object.
// Main thread only.
#include <QJsonObject>
#include <QWebEnginePage>

#include <functional>
#include <optional>

namespace vesk {

class InkPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `onMessage` gets each message the page posts that is a JSON object; the page's files come
    // from `pageFolder` (none: nothing is found).
    InkPage(std::function<void(const QJsonObject&)> onMessage, const std::optional<QString>& pageFolder,
            QObject* parent);

    // How many requests of the editor pages went to another scheme than the page's own (or
    // data, blob, about) and were refused, since the start.
    static int refusedRequests();
    // VESK_INK_DEBUG is set: the page's console, loads, messages and pointer routing are logged.
    static bool debugging();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    // A link the page opens in a new window goes to the system browser instead.
    QWebEnginePage* createWindow(WebWindowType type) override;
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                  const QString& source) override;
};

} // namespace vesk
