#pragma once
// A rendered Markdown page drawn by the widget itself (a rich-text document), for the cards on
// the board: headings, lists with task boxes, code, tables, quotes, links, wiki links and
// images, in the page's dark look, read-only. No browser page: making one costs little, it
// shows its text in the first frame it is painted in, and a card on the board zooms with it.
//
// The HTML it is given is Markdown::richTextHtml's: raw HTML of the text is already escaped and
// images are already limited to data URLs and files the note may show; the document fetches
// nothing else. An activated link is routed as in a web page (Markdown::route): a note link to
// `openNote`, a link to a local ".md" file to `openFile`, web and mail links to the desktop;
// anything else is swallowed. Relative links resolve against `base`. Main thread.
#include <QString>
#include <QTextBrowser>
#include <QUrl>

#include <functional>

namespace vesk {

class MarkdownText : public QTextBrowser {
    Q_OBJECT
public:
    explicit MarkdownText(QWidget* parent = nullptr);

    // Shows `html`; the same text again changes nothing.
    void setPageText(const QString& html, const QUrl& base = {});
    QString pageText() const { return m_html; }
    QUrl base() const { return m_base; }
    // How many times a page was set (for tests).
    int loads() const { return m_loads; }

    std::function<void(const QString& name)> openNote;
    std::function<void(const QString& path)> openFile;
    // Hands a web or mail address to the desktop (QDesktopServices by default).
    std::function<void(const QUrl&)> openOutside;

    // What an activated link does.
    void activate(const QUrl& url);

    // The style sheet the page is drawn with (the page's colours and sizes).
    static QString styleSheet();

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QString m_html;
    QUrl m_base;
    int m_loads = 0;
};

} // namespace vesk
