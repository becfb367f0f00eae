#include "studios/ui/markdown_view.h"

#include "app/ui/theme.h"

#include <QWebEnginePage>
#include <QWebEngineSettings>

namespace vesk {

namespace {

class LinkGuardPage : public QWebEnginePage {
public:
    LinkGuardPage(MarkdownView* view) : QWebEnginePage(view), m_view(view) {}

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (type == NavigationTypeLinkClicked) {
            if (m_view->openLink)
                m_view->openLink(url);
            return false;
        }
        Q_UNUSED(isMainFrame);
        return true;
    }

private:
    MarkdownView* m_view;
};

} // namespace

MarkdownView::MarkdownView(QWidget* parent) : QWebEngineView(parent)
{
    auto* page = new LinkGuardPage(this);
    page->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    page->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    page->setBackgroundColor(Theme::surface1());
    QWebEngineView::setPage(page);
    setContextMenuPolicy(Qt::NoContextMenu);
}

void MarkdownView::setPageText(const QString& html, const QUrl& base)
{
    if (html == m_html)
        return;
    m_html = html;
    QWebEngineView::page()->setHtml(html, base.isEmpty() ? QUrl(QStringLiteral("file:///")) : base);
}

} // namespace vesk
