/*
 * Shows HTML in a web view that stays on the page it was given. setPageText() hands the HTML to
 * ServedPages under the host name made for this view and loads the address it gets back. The
 * view's page object lets that address through, turns link clicks over to activate(), and refuses
 * other navigation. The host name is shared by serving, the navigation check and the final
 * withdrawal, so it must stay the same for the life of the view.
 */
#include "studios/ui/markdown_view.h"
#include "studios/ui/served_pages.h"

#include "ui_kit/theme.h"
#include "ui_kit/web_composition.h"
#include "files/markdown.h"

#include <QDesktopServices>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <utility>

namespace vesk {

namespace {

class LinkGuardPage : public QWebEnginePage {
public:
    LinkGuardPage(MarkdownView* view, QString host) : QWebEnginePage(view), m_view(view), m_host(std::move(host)) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        // Comes before the frame check, so a link clicked inside a frame is routed too. Returning
        // false keeps the current page in place.
        if (type == NavigationTypeLinkClicked) {
            m_view->activate(url);
            return false;
        }
        // The page's own load comes from the view's address; frames, forms, history moves and
        // every navigation to another document (a local file included) are refused.
        if (!isMainFrame || type == NavigationTypeFormSubmitted || type == NavigationTypeBackForward)
            return false;
        return ServedPages::servedFrom(url, m_host) || url.scheme() == QLatin1String("about");
    }

private:
    MarkdownView* m_view;
    QString m_host;
};

} // namespace

MarkdownView::MarkdownView(QWidget* parent)
    : QWebEngineView(WebComposition::forView(parent)), m_host(ServedPages::newHost())
{
    auto* page = new LinkGuardPage(this, m_host);
    // Installed before anything is loaded, since the page's address is answered by ServedPages.
    ServedPages::installOn(page->profile());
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
    // Ends the serving of this view's page, which is held under the host name outside the view.
    ServedPages::withdraw(m_host);
}

void MarkdownView::setPageText(const QString& html, const QUrl& base)
{
    if (html == m_html)
        return;
    m_html = html;
    m_base = base;
    ++m_loads;
    // The count was raised just before, so the first load passes 1 and later ones pass a new
    // number.
    QWebEngineView::page()->load(ServedPages::serve(m_host, html, base, m_loads));
}

void MarkdownView::activate(const QUrl& url)
{
    // No base is applied here: the engine reports a clicked link as an absolute address.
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

#include "moc_markdown_view.cpp"
