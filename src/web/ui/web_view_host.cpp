/*
 * Runs one web page in a QWebEngineView and carries its events to the card. Inputs arrive through
 * the constructor and update(), which hand a new address to load(). The engine answers with
 * loadingChanged, which leads to finished() or failed(); these write the outcome to the WebState,
 * and failed() may start the timer that loads again. Page is the engine's way back in: its
 * overrides ask WebPageRules about navigation and pass script dialogs to ask(), which waits in a
 * nested event loop. The view and page can go before the host, so they are held as QPointers.
 */
#include "web/ui/web_view_host.h"

#include "common/prompts.h"
#include "ui_kit/web_composition.h"

#include <QAction>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFileDialog>
#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <atomic>

namespace vesk {

namespace {

// Sends a phone browser's user agent while the card emulates a phone.
class UserAgent : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    // Atomic, so setPhone() can flip it without a lock whichever thread calls the interceptor. A
    // change counts for later requests; it does not reload a page already shown.
    std::atomic<bool> phone{false};
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        if (phone.load())
            info.setHttpHeader("User-Agent", WebPageRules::phoneUserAgent().toLatin1());
    }
};

// Chromium's network error codes that the rules tell apart.
constexpr int kAborted = -3;
constexpr int kConnectionRefused = -102;

// The engine names a page without a title by its address; that is no title.
std::optional<QString> pageTitle(const QString& title, const QUrl& url)
{
    if (title.isEmpty())
        return std::nullopt;
    const QString bare = url.toString(QUrl::RemoveScheme);
    if (title == url.toString() || title == url.toDisplayString() || title == bare
        || (bare.startsWith(QLatin1String("//")) && title == bare.mid(2)))
        return std::nullopt;
    return title;
}

} // namespace

// Answers the engine's callbacks on behalf of one host. The host pointer may be null, and the
// overrides must cope with that: dialogs then count as dismissed, mail links are ignored and file
// panels get no parent.
class WebViewHost::Page : public QWebEnginePage {
public:
    Page(WebViewHost* host, QObject* parent)
        : QWebEnginePage(parent)
        , m_host(host)
        , m_agent(new UserAgent(this))
    {
        // Set on the page and not on its profile, so the phone user agent does not spread to other
        // pages sharing that profile.
        setUrlRequestInterceptor(m_agent);
        settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, true);
        // A failed load shows the card's notice, not an error page of the engine's own.
        settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    }
    void setPhone(bool phone) { m_agent->phone = phone; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        switch (WebPageRules::navigation(url)) {
        case WebPageRules::Navigation::allow:
            return true;
        case WebPageRules::Navigation::mailto:
            // The mail link goes out through the opener and the navigation is still refused, so
            // the view keeps its page.
            if (m_host)
                m_host->m_open(url);
            return false;
        case WebPageRules::Navigation::cancel:
            return false;
        }
        return false;
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles, const QStringList&) override
    {
        QWidget* parent = m_host ? m_host->m_view.data() : nullptr;
        const QString start = oldFiles.isEmpty() ? QString() : oldFiles.first();
        switch (mode) {
        case FileSelectOpenMultiple:
            return QFileDialog::getOpenFileNames(parent, QString(), start);
        case FileSelectUploadFolder: {
            const QString dir = QFileDialog::getExistingDirectory(parent, QString(), start);
            // A cancelled panel gives an empty string. It becomes an empty list, since a list
            // holding that string would name one file without a path.
            return dir.isEmpty() ? QStringList() : QStringList{dir};
        }
        default: {
            const QString file = QFileDialog::getOpenFileName(parent, QString(), start);
            return file.isEmpty() ? QStringList() : QStringList{file};
        }
        }
    }
    void javaScriptAlert(const QUrl& origin, const QString& msg) override
    {
        if (m_host)
            m_host->ask(DialogKind::alert, origin, msg);
    }
    bool javaScriptConfirm(const QUrl& origin, const QString& msg) override
    {
        return m_host && m_host->ask(DialogKind::confirm, origin, msg).first;
    }
    bool javaScriptPrompt(const QUrl& origin, const QString& msg, const QString& defaultValue, QString* result) override
    {
        if (!m_host)
            return false;
        const auto [accepted, text] = m_host->ask(DialogKind::prompt, origin, msg, defaultValue);
        // ask() can return field text for a cancelled prompt too, so the text reaches the script
        // only together with acceptance.
        if (accepted && result)
            *result = text;
        return accepted;
    }

private:
    QPointer<WebViewHost> m_host;
    UserAgent* m_agent;
};

const WebViewHost::Opener& WebViewHost::openExternal()
{
    static const Opener open = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return open;
}

WebViewHost::WebViewHost(WebState* state, const Inputs& inputs, QWidget* parent, Prompts* prompts, Opener open)
    : QObject(nullptr)
    , m_prompts(prompts ? prompts : &m_alerts)
    , m_open(open ? std::move(open) : openExternal())
    , m_state(state)
    , m_inputs(inputs)
{
    m_view = new QWebEngineView(WebComposition::forView(parent));
    // The view is the page's parent, so deleting the view also takes the page and its interceptor.
    m_page = new Page(this, m_view);
    m_view->setPage(m_page);
    m_view->setFocusPolicy(Qt::StrongFocus);
    m_page->setPhone(inputs.phone);
    if (m_state)
        m_state->setView(m_view);
    m_retry.setSingleShot(true);
    m_retry.setInterval(WebPageRules::kRetryDelayMs);
    // If a load is already under way the timer does nothing; the result of that load decides
    // whether another try follows.
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_view && !(m_state && m_state->loading()))
            load(m_inputs.url);
    });

    // The navigation state, now and on every change.
    const auto sync = [this] {
        if (!m_state || !m_page)
            return;
        m_state->setCanGoBack(m_page->action(QWebEnginePage::Back)->isEnabled());
        m_state->setCanGoForward(m_page->action(QWebEnginePage::Forward)->isEnabled());
    };
    connect(m_page->action(QWebEnginePage::Back), &QAction::changed, this, sync);
    connect(m_page->action(QWebEnginePage::Forward), &QAction::changed, this, sync);
    // QAction::changed reports later changes only, so the state gets its first values here.
    sync();
    if (m_state)
        m_state->setLoading(false);
    connect(m_page, &QWebEnginePage::loadingChanged, this, [this](const QWebEngineLoadingInfo& info) {
        if (m_state)
            m_state->setLoading(info.status() == QWebEngineLoadingInfo::LoadStartedStatus);
        switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            m_retry.stop();
            break;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
            finished();
            break;
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            // failure() answers a cancelled load with no action, so the message and the retry
            // count stay as they were.
            failed(WebPageRules::LoadError::cancelled, info.errorString());
            break;
        case QWebEngineLoadingInfo::LoadFailedStatus:
            // A page that answered with an error status is still a page.
            if (info.errorDomain() == QWebEngineLoadingInfo::HttpStatusCodeDomain) {
                // A 404 therefore ends a series of retries as well: finished() sets the count to 0
                // and clears the message.
                finished();
                break;
            }
            // A refused connection is kept apart because it alone can lead to a retry. An aborted
            // load changes nothing, and other codes show the failure message.
            failed(info.errorCode() == kAborted              ? WebPageRules::LoadError::cancelled
                   : info.errorCode() == kConnectionRefused ? WebPageRules::LoadError::refused
                                                             : WebPageRules::LoadError::other,
                   info.errorString());
            break;
        }
    });
    connect(m_page, &QWebEnginePage::titleChanged, this, [this](const QString& title) {
        const QUrl url = m_page->url();
        // A title that merely repeats the address is not passed on here, whereas finished() still
        // reports the address, with no title.
        if (const auto t = pageTitle(title, url); !url.isEmpty() && t && onNavigate)
            onNavigate(url, t);
    });
    connect(m_page, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest& request) {
        // Links with a blank target open here; windows a script opens are dropped.
        if (request.isUserInitiated() && request.requestedUrl().isValid())
            load(request.requestedUrl());
    });

    if (!qFuzzyCompare(m_view->zoomFactor(), inputs.zoom))
        m_view->setZoomFactor(inputs.zoom);
    // Comes last, so the first load's signals find the connections above in place and its requests
    // already use the right user agent.
    load(inputs.url);
}

WebViewHost::~WebViewHost()
{
    // The view belongs to its parent widget; the host takes it along unless the parent went
    // first (the canvas ending before the card).
    delete m_view.data();
}

void WebViewHost::load(const QUrl& url)
{
    // Remembered before the load begins, so an update() with the same address meanwhile does not
    // start it again. An invalid address is remembered too, but the view then keeps its page.
    m_loaded = url;
    if (m_view && url.isValid())
        m_view->load(url);
}

void WebViewHost::update(const Inputs& inputs)
{
    // Must come before m_inputs is replaced: the comparison needs the old address, and the timer
    // reads m_inputs.url only when it fires.
    if (inputs.url != m_inputs.url)
        m_retry.stop();
    m_inputs = inputs;
    if (!m_view)
        return;
    m_page->setPhone(inputs.phone);
    if (!qFuzzyCompare(m_view->zoomFactor(), inputs.zoom))
        m_view->setZoomFactor(inputs.zoom);
    // Either match means no load. If a page asked for as /a redirects to /b, finished() sets
    // m_loaded to /b and reports it, so an owner that passes /b back does not cause a reload.
    if (inputs.url == m_loaded || inputs.url == m_view->url())
        return;
    load(inputs.url);
}

// Puts a script dialog to the prompts and blocks until it is answered; the pair holds acceptance
// and the field's text. Once dialogs are muted it refuses at once, so a confirmation gives false
// and a prompt counts as cancelled.
std::pair<bool, QString> WebViewHost::ask(DialogKind kind, const QUrl& origin, const QString& message,
                                          const QString& defaultText)
{
    if (m_mutedDialogs)
        return {false, QString()};
    Question q;
    q.message = WebPageRules::dialogHeading(origin);
    q.informative = WebPageRules::dialogText(message);
    q.buttons = kind == DialogKind::alert ? QStringList{QStringLiteral("OK")}
                                          : QStringList{QStringLiteral("OK"), QStringLiteral("Cancel")};
    if (kind == DialogKind::prompt)
        q.field = defaultText;
    q.check = QStringLiteral("Don't show dialogs from this page again");
    // The engine's page wants its answer before the call returns (the page's script is
    // stopped meanwhile), so this one question waits for it. The call comes from the engine's
    // messages on a turn of its own, never from inside a click of ours.
    vesk::Answer a;
    QEventLoop waiting;
    // Other events run during the nested loop, and one may delete the host. The destroyed signal
    // then ends the loop and self turns null, so no member may be touched after exec() until self
    // has been checked.
    QPointer<WebViewHost> self(this);
    connect(this, &QObject::destroyed, &waiting, &QEventLoop::quit);
    // The answer has to arrive while exec() runs, because a quit() issued before it has no effect.
    m_prompts->ask(q, &waiting, [&](const vesk::Answer& answer) {
        a = answer;
        waiting.quit();
    });
    waiting.exec();
    if (!self)
        return {false, QString()};
    if (a.checked)
        m_mutedDialogs = true;
    // OK stands first in both button lists, hence index 0.
    return {a.is(0), a.field};
}

void WebViewHost::finished()
{
    if (m_state) {
        m_state->setRetries(0);
        m_state->setMessage(std::nullopt);
    }
    if (!m_view)
        return;
    const QUrl url = m_view->url();
    // Without an address there is nothing to report, and m_loaded keeps its last value.
    if (url.isEmpty())
        return;
    m_loaded = url;
    if (onNavigate) {
        onNavigate(url, pageTitle(m_view->title(), url));
    }
}

// The retry count lives in the WebState, so without one nothing is shown or retried. A refused
// local address with count 0 stores 1 and starts the timer; once the count has reached
// kMaxRetries, failure() answers with fail and the series ends.
void WebViewHost::failed(WebPageRules::LoadError error, const QString& text)
{
    if (!m_state)
        return;
    const auto f = WebPageRules::failure(error, m_inputs.url, m_state->retries(), text);
    if (f.action == WebPageRules::Failure::Action::none)
        return;
    m_state->setRetries(f.retries);
    m_state->setMessage(f.message);
    if (f.action != WebPageRules::Failure::Action::retry)
        return;
    m_retry.start();
}

} // namespace vesk

#include "moc_web_view_host.cpp"
