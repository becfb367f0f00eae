#pragma once
// The page of one tab of a web card: a QWebEngineView kept in step with the card's inputs (the
// address, the phone user agent, the page zoom), reporting its navigation state to the card's
// WebState and every finished navigation and page title through onNavigate. Inside the page
// only web schemes navigate; mail links go to the external opener (the desktop's mail handler);
// a link with a blank target opens in the same view and windows that scripts open are dropped.
// Page dialogs are questions to the prompts, file pickers the desktop's own panels, and while
// a local development
// server is still starting the page reloads itself up to ten times, a second apart.
//
// One host per tab identity: switching tabs makes a new host, so the dialog suppression and
// the back-forward history end with it. Main thread only.
#include "ui_kit/alert_prompts.h"
#include "web/ui/web_state.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <optional>
#include <utility>

namespace vesk {

class WebViewHost : public QObject {
    Q_OBJECT
public:
    struct Inputs {
        QUrl url;
        bool phone = false;
        double zoom = 1;  // the page zoom the view applies (the card's zoom times the display scale)
        friend bool operator==(const Inputs&, const Inputs&) = default;
    };

    // Hands an address to the outside world (mail links).
    using Opener = std::function<void(const QUrl&)>;

    // Makes the web view as a child of `parent` and loads `inputs.url`. The host is owned by
    // whoever made it and takes the view along when it goes, unless the view's parent took it
    // first. Page dialogs are put to `prompts`
    // (outliving the host; none: the application's alert), mail links go to `open` (none: the
    // desktop's handler).
    WebViewHost(WebState* state, const Inputs& inputs, QWidget* parent, Prompts* prompts = nullptr, Opener open = {});
    ~WebViewHost() override;

    QWebEngineView* view() const { return m_view; }

    // New inputs: the user agent and zoom follow; the page loads only when the address is
    // neither the one it was last told nor the one it shows.
    void update(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }
    // The last address the host told the view to load, or the one a finished navigation showed.
    const QUrl& loaded() const { return m_loaded; }
    bool mutedDialogs() const { return m_mutedDialogs; }

    // Called with the page's address and title after every finished navigation, and with the
    // new title whenever the page changes it to a non-empty one.
    std::function<void(const QUrl& url, const std::optional<QString>& title)> onNavigate;

    // The desktop's handler for addresses ("Open in Browser", mail links).
    static const Opener& openExternal();

    // Loads `url` in the view (what the host does itself; exposed for the card's reload).
    void load(const QUrl& url);

private:
    class Page;
    friend class Page;

    // A page dialog: an alert (OK), a confirmation (OK, Cancel) or a prompt (a field too), each
    // with the choice to silence the page's dialogs from then on. Whether OK closed it, and the
    // prompt's text.
    enum class DialogKind { alert, confirm, prompt };
    std::pair<bool, QString> ask(DialogKind kind, const QUrl& origin, const QString& message,
                                 const QString& defaultText = {});
    void finished();
    void failed(WebPageRules::LoadError error, const QString& text);

    AlertPrompts m_alerts;  // when no prompts are handed in
    Prompts* m_prompts;
    Opener m_open;
    QPointer<WebState> m_state;
    // The view's parent widget owns it (and the view its page): the canvas can take both along
    // before the host goes.
    QPointer<QWebEngineView> m_view;
    QPointer<Page> m_page;
    Inputs m_inputs;
    QUrl m_loaded;
    // The one pending automatic reload of the current address. Any load that starts, whoever
    // asked for it, cancels it, so a reload made by hand never leaves a second series of
    // retries running; a new address cancels it too.
    QTimer m_retry;
    bool m_mutedDialogs = false;
};

} // namespace vesk
