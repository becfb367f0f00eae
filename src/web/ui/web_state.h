#pragma once
// What a web card and the host of its page share: the page's web view, its navigation state,
// the automatic reloads made while a local development server starts, and the notice over a
// page that failed to load. The card owns one for its whole life; the host of each tab's page
// writes it. Setters notify only on change. Main thread only.
#include "web/web_page_rules.h"

#include <QObject>
#include <QPointer>
#include <QWebEngineView>

#include <optional>

namespace vesk {

class WebState : public QObject {
    Q_OBJECT
public:
    explicit WebState(QObject* parent = nullptr) : QObject(parent) {}

    QWebEngineView* view() const { return m_view; }
    void setView(QWebEngineView* view);

    bool canGoBack() const { return m_canGoBack; }
    bool canGoForward() const { return m_canGoForward; }
    bool loading() const { return m_loading; }
    int retries() const { return m_retries; }
    const std::optional<WebPageRules::Message>& message() const { return m_message; }

    void setCanGoBack(bool on);
    void setCanGoForward(bool on);
    void setLoading(bool on);
    void setRetries(int retries);
    void setMessage(const std::optional<WebPageRules::Message>& message);

    // Opens the developer tools of the page in a window of their own; nothing without a page.
    void showInspector();

Q_SIGNALS:
    void changed();

private:
    QPointer<QWebEngineView> m_view;
    bool m_canGoBack = false;
    bool m_canGoForward = false;
    bool m_loading = false;
    int m_retries = 0;
    std::optional<WebPageRules::Message> m_message;
};

} // namespace vesk
