#include "studios/ui/markdown_view.h"

#include "ui_kit/theme.h"
#include "files/markdown.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QUuid>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>

#include <map>
#include <utility>

namespace vesk {

namespace {

constexpr char kScheme[] = "vesk-page";

// The page of every view, by the host of its address.
std::map<QString, QByteArray>& servedPages()
{
    static std::map<QString, QByteArray> pages;
    return pages;
}

// Answers a view's address with its page; any other address is not found.
class PageSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    void requestStarted(QWebEngineUrlRequestJob* job) override
    {
        const auto it = servedPages().find(job->requestUrl().host());
        if (it == servedPages().end() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(it->second);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html"), buffer);
    }
};

// Before main(): the engine takes schemes only before it starts.
[[maybe_unused]] const bool kSchemeRegistered = (MarkdownView::registerScheme(), true);

class LinkGuardPage : public QWebEnginePage {
public:
    LinkGuardPage(MarkdownView* view, QString host) : QWebEnginePage(view), m_view(view), m_host(std::move(host)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            m_view->activate(url);
            return false;
        }
        // The page's own load comes from the view's address; frames, forms, history moves and
        // every navigation to another document (a local file included) are refused.
        if (!isMainFrame || type == NavigationTypeFormSubmitted || type == NavigationTypeBackForward)
            return false;
        const QString scheme = url.scheme();
        return (scheme == QLatin1String(kScheme) && url.host() == m_host) || scheme == QLatin1String("about");
    }

private:
    MarkdownView* m_view;
    QString m_host;
};

} // namespace

void MarkdownView::registerScheme()
{
    if (QWebEngineUrlScheme::schemeByName(QByteArray(kScheme)).name() == QByteArray(kScheme))
        return;
    QWebEngineUrlScheme scheme{QByteArray(kScheme)};
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    // Its pages show images from files; web pages cannot reach them.
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme | QWebEngineUrlScheme::LocalAccessAllowed);
    QWebEngineUrlScheme::registerScheme(scheme);
}

MarkdownView::MarkdownView(QWidget* parent)
    : QWebEngineView(parent), m_host(QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    auto* page = new LinkGuardPage(this, m_host);
    QWebEngineProfile* profile = page->profile();
    if (!profile->urlSchemeHandler(kScheme))
        profile->installUrlSchemeHandler(kScheme, new PageSchemeHandler(profile));
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, true);
    page->setBackgroundColor(Theme::surface1());
    QWebEngineView::setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
    openOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };
}

MarkdownView::~MarkdownView()
{
    servedPages().erase(m_host);
}

void MarkdownView::setPageText(const QString& html, const QUrl& base)
{
    if (html == m_html)
        return;
    m_html = html;
    m_base = base;
    ++m_loads;
    const QString baseTag = QStringLiteral("<base href=\"")
                            + Markdown::escape((base.isEmpty() ? QUrl(QStringLiteral("file:///")) : base).toString(QUrl::FullyEncoded))
                            + QStringLiteral("\">");
    QString served = html;
    const qsizetype head = served.indexOf(QLatin1String("<head>"), 0, Qt::CaseInsensitive);
    served.insert(head < 0 ? 0 : head + 6, baseTag);
    servedPages()[m_host] = served.toUtf8();
    QUrl address;
    address.setScheme(QLatin1String(kScheme));
    address.setHost(m_host);
    address.setPath(QLatin1Char('/') + QString::number(m_loads));
    QWebEngineView::page()->load(address);
}

void MarkdownView::activate(const QUrl& url)
{
    const Markdown::LinkRoute r = Markdown::route(url);
    switch (r.kind) {
    case Markdown::LinkRoute::Kind::note:
        if (openNote)
            openNote(r.note);
        break;
    case Markdown::LinkRoute::Kind::file:
        if (openFile)
            openFile(r.path);
        break;
    case Markdown::LinkRoute::Kind::outside:
        if (openOutside)
            openOutside(r.url);
        break;
    case Markdown::LinkRoute::Kind::none:
        break;
    }
}

} // namespace vesk
