/*
 * Hosts the editor page in the web engine and carries its messages to a C++ callback. A script
 * injected ahead of the page's own turns each message into JSON text, and the bridge object on the
 * web channel parses it and calls the callback given to the constructor. Pages on the same folder
 * share one cached profile, whose interceptor filters their requests and counts refusals in one
 * counter for the whole process. Navigations and new windows are decided by ink::navigationFor,
 * which may hand a link to the desktop instead.
 */
#include "ink/ui/ink_page.h"

#include "ink/ink_protocol.h"
#include "ink/ink_scheme.h"
#include "ink/ui/ink_scheme_handler.h"
#include "ui_kit/web_engine_start.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QPointer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>

#include <atomic>
#include <utility>

namespace vesk {

namespace {

bool debugPage() { return InkPage::debugging(); }

std::atomic<int> refused{0};

// Defines window.veskPost(message) for the page: messages are queued until the web channel is
// connected, then handed to the layer's bridge object as JSON text.
constexpr char kBootstrap[] = R"JS(
window.VESK_LANG = "en";
(function () {
  var queue = [], bridge = null;
  window.veskPost = function (message) {
    var text;
    try { text = JSON.stringify(message); } catch (e) { return; }
    if (bridge) bridge.post(text); else queue.push(text);
  };
  function connect() {
    if (typeof qt === "undefined" || !qt.webChannelTransport || typeof QWebChannel === "undefined") {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(qt.webChannelTransport, function (channel) {
      bridge = channel.objects.vesk;
      queue.splice(0).forEach(function (text) { bridge.post(text); });
    });
  }
  connect();
})();
)JS";

// The client library's text comes from Qt's resources. With an empty result, QWebChannel stays
// undefined in the page, so the bootstrap keeps retrying every 5 ms and messages stay queued.
QString channelClientScript()
{
    QFile file(QStringLiteral(":/qtwebchannel/qwebchannel.js"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The page loads nothing from the network: every request of another scheme is refused.
class LocalOnly : public QWebEngineUrlRequestInterceptor {
public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;
    void interceptRequest(QWebEngineUrlRequestInfo& info) override
    {
        // An https image is blocked and adds one to the count; a data: image returns early and
        // leaves it unchanged.
        const QString s = info.requestUrl().scheme().toLower();
        if (s == QLatin1String(ink::scheme) || s == QLatin1String("data") || s == QLatin1String("blob")
            || s == QLatin1String("about"))
            return;
        info.block(true);
        refused.fetch_add(1);
        if (debugPage())
            qInfo("ink page: refused %s", qPrintable(info.requestUrl().toString()));
    }
};

// One profile for every drawing layer on the same page folder: off the record (nothing of the
// page kept on disk), serving the page through a "vesk-ink" handler on that folder.
QWebEngineProfile* inkProfile(const std::optional<QString>& pageFolder)
{
    static QHash<QString, QPointer<QWebEngineProfile>> profiles;
    // The leading slash keeps a given folder's key from ever equalling the key for no folder. The
    // reference points into the hash, so assigning to it below fills the cache.
    QPointer<QWebEngineProfile>& profile = profiles[pageFolder ? QLatin1Char('/') + *pageFolder : QString()];
    if (!profile) {
        WebEngineStart::ensureSharedContext();
        // Built without a storage name, which is what keeps it off the record. The application
        // owns it because several pages share it and a profile must outlive its pages.
        profile = new QWebEngineProfile(qApp);
        profile->installUrlSchemeHandler(QByteArray(ink::scheme), new InkSchemeHandler(pageFolder, profile));
        profile->setHttpCacheType(QWebEngineProfile::NoCache);
        profile->setUrlRequestInterceptor(new LocalOnly(profile));
    }
    return profile;
}

// The page's end of the web channel.
class InkBridge : public QObject {
    Q_OBJECT
public:
    InkBridge(std::function<void(const QJsonObject&)> onMessage, QObject* parent)
        : QObject(parent), m_onMessage(std::move(onMessage))
    {
    }

    Q_INVOKABLE void post(const QString& json)
    {
        // Malformed text gives a null document, so it is dropped here, as are arrays.
        const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
        if (doc.isObject() && m_onMessage)
            m_onMessage(doc.object());
    }

private:
    std::function<void(const QJsonObject&)> m_onMessage;
};

} // namespace

InkPage::InkPage(std::function<void(const QJsonObject&)> onMessage, const std::optional<QString>& pageFolder,
                 QObject* parent)
    : QWebEnginePage(inkProfile(pageFolder), parent)
{
    setBackgroundColor(Qt::transparent);

    QWebEngineScript bootstrap;
    bootstrap.setName(QStringLiteral("vesk-bridge"));
    // At document creation window.veskPost exists before the page's own scripts run. The main
    // world is needed too: in an isolated one the page would not see the function.
    bootstrap.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bootstrap.setWorldId(QWebEngineScript::MainWorld);
    bootstrap.setRunsOnSubFrames(false);
    bootstrap.setSourceCode(channelClientScript() + QString::fromLatin1(kBootstrap));
    scripts().insert(bootstrap);

    auto* channel = new QWebChannel(this);
    // The bootstrap reads channel.objects.vesk, so the registered name must match it. The channel
    // must also be set in the world the bootstrap runs in, or it finds no transport.
    channel->registerObject(QString::fromLatin1(ink::messageHandlerName), new InkBridge(std::move(onMessage), this));
    setWebChannel(channel, QWebEngineScript::MainWorld);
    if (debugPage())
        connect(this, &QWebEnginePage::loadFinished, this, [](bool ok) { qInfo("ink page loaded: %d", ok); });
}

int InkPage::refusedRequests() { return refused.load(); }

// Only presence counts: a value of 0 turns debugging on too.
bool InkPage::debugging() { return qEnvironmentVariableIsSet("VESK_INK_DEBUG"); }

bool InkPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    switch (ink::navigationFor(url, type == NavigationTypeLinkClicked)) {
    case ink::Navigation::allow:
        return true;
    case ink::Navigation::openExternally:
        QDesktopServices::openUrl(url);
        return false;
    case ink::Navigation::cancel:
        return false;
    }
    return false;
}

// The returned page only catches the new window's first navigation, judged as a clicked link, and
// always refuses it. Being a child of this page, it is also freed if no navigation comes.
QWebEnginePage* InkPage::createWindow(WebWindowType)
{
    class Opener : public QWebEnginePage {
    public:
        using QWebEnginePage::QWebEnginePage;

    protected:
        bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
        {
            if (ink::navigationFor(url, true) == ink::Navigation::openExternally)
                QDesktopServices::openUrl(url);
            // Deferred, because the engine is still inside a call on this object.
            deleteLater();
            return false;
        }
    };
    return new Opener(profile(), this);
}

void InkPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int line,
                                       const QString& source)
{
    if (debugPage())
        qInfo("ink page [%d] %s:%d %s", int(level), qPrintable(source), line, qPrintable(message));
}

} // namespace vesk

#include "ink_page.moc"

#include "moc_ink_page.cpp"
