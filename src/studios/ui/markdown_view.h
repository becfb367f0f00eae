#pragma once
// A rendered Markdown page in a web view with scripts off; it reloads only when its page text
// changes (an empty page never loads). Nothing navigates the view away from its page: an
// activated link is routed instead (Markdown::route): a note link to `openNote`, a link to a
// local ".md" file to `openFile`, web and mail links to the desktop; anything else is
// swallowed. Only the page's own load (of the HTML given) is let through.
//
// The page is served to the engine from memory (ServedPages), at an address only its view
// knows, whatever its size. Relative links resolve against `base`.
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>

namespace vesk {

class MarkdownView : public QWebEngineView {
    Q_OBJECT
public:
    explicit MarkdownView(QWidget* parent = nullptr);
    ~MarkdownView() override;
    void setPageText(const QString& html, const QUrl& base = {});
    QString pageText() const { return m_html; }
    // The base URL relative links and images of the page resolve against.
    QUrl base() const { return m_base; }
    // How many times a page was loaded (for tests).
    int loads() const { return m_loads; }

    std::function<void(const QString& name)> openNote;
    std::function<void(const QString& path)> openFile;
    // Hands a web or mail address to the desktop (QDesktopServices by default).
    std::function<void(const QUrl&)> openOutside;

    // What an activated link does.
    void activate(const QUrl& url);

private:
    QString m_html;
    QUrl m_base;
    QString m_host;
    int m_loads = 0;
};

} // namespace vesk
