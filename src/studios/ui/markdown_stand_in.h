#pragma once
// A Markdown page where web views are off (ui_kit/web_views.h): the text laid out by Qt's own
// Markdown reader (headings, lists, code, tables, links), read-only. HTML in the text shows as
// written and no image is loaded. An activated link is routed as the web page routes it
// (Markdown::route): a note link to `openNote`, a link to a local ".md" file to `openFile`, web
// and mail links to `openOutside`; anything else is swallowed. Main thread.
#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace vesk {

class MarkdownStandIn : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownStandIn(QWidget* parent = nullptr);

    // Shows `markdown`; relative links resolve against `base`.
    void setMarkdownText(const QString& markdown, const QUrl& base = {});
    QString markdownText() const { return m_markdown; }

    std::function<void(const QString& name)> openNote;
    std::function<void(const QString& path)> openFile;
    // Hands a web or mail address to the desktop (QDesktopServices by default).
    std::function<void(const QUrl&)> openOutside;

    // What an activated link does.
    void activate(const QUrl& url);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString m_markdown;
    QUrl m_base;
};

} // namespace vesk
