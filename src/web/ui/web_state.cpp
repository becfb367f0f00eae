/*
 * Stores the page state that a web card and its page's host share, and emits one signal whenever a
 * stored value really changes. It also opens the developer tools for the current view, reusing a
 * tools window that is already open.
 */
#include "web/ui/web_state.h"

#include <QWebEnginePage>
#include <QWebEngineView>

namespace vesk {

void WebState::setView(QWebEngineView* view)
{
    if (m_view == view)
        return;
    m_view = view;
    Q_EMIT changed();
}

// The return leaves the setter that uses the macro, so nothing placed after it in that setter
// would run for an equal value. Setting retries from 2 to 2 emits nothing; from 2 to 0 stores and
// emits once.
#define VESK_WEB_SET(field, value)                                                                 \
    if (field == value)                                                                            \
        return;                                                                                    \
    field = value;                                                                                 \
    Q_EMIT changed();

void WebState::setCanGoBack(bool on) { VESK_WEB_SET(m_canGoBack, on) }
void WebState::setCanGoForward(bool on) { VESK_WEB_SET(m_canGoForward, on) }
void WebState::setLoading(bool on) { VESK_WEB_SET(m_loading, on) }
void WebState::setRetries(int retries) { VESK_WEB_SET(m_retries, retries) }
void WebState::setMessage(const std::optional<WebPageRules::Message>& message) { VESK_WEB_SET(m_message, message) }

#undef VESK_WEB_SET

void WebState::showInspector()
{
    if (!m_view)
        return;
    QWebEnginePage* page = m_view->page();
    QWebEngineView* tools = nullptr;
    if (QWebEnginePage* open = page->devToolsPage())
        tools = qobject_cast<QWebEngineView*>(QWebEngineView::forPage(open));
    // The window has no parent and deletes itself on close, so nothing here keeps a pointer to it.
    if (!tools) {
        tools = new QWebEngineView;
        tools->setAttribute(Qt::WA_DeleteOnClose);
        tools->setWindowTitle(QStringLiteral("Web Inspector"));
        tools->resize(960, 640);
        page->setDevToolsPage(tools->page());
        // The tools go when their page does.
        QObject::connect(m_view, &QObject::destroyed, tools, &QWidget::close);
    }
    tools->show();
    tools->raise();
    tools->activateWindow();
}

} // namespace vesk

#include "moc_web_state.cpp"
