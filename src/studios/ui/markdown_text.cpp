/*
 * Draws rendered HTML in a text browser, styled by a sheet built from the page palette.
 * setPageText() stores the page and its base and hands the HTML to the document, which calls back
 * into loadResource() for the images it names; these are decoded from data URLs or local files and
 * shrunk to the width of the view. Clicks go through activate(), which resolves them against the
 * same base and calls a hook. The style sheet has to be in place before the first page is set.
 */
#include "studios/ui/markdown_text.h"

#include "files/markdown.h"
#include "ui_kit/theme.h"

#include <QBuffer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QScrollBar>
#include <QTextDocument>

#include <algorithm>

namespace vesk {

namespace {

// Space around the text, as the page's body keeps it.
constexpr int kMargin = 18;
// An image file larger than this is not shown.
constexpr qint64 kImageFileLimit = 32 * 1024 * 1024;

// The bytes of a data URL ("data:[type][;base64],payload"); empty when it is not one.
QByteArray dataUrlBytes(const QUrl& url)
{
    const QByteArray text = url.toString(QUrl::FullyEncoded).toLatin1();
    if (!text.startsWith("data:"))
        return {};
    const qsizetype comma = text.indexOf(',');
    if (comma < 0)
        return {};
    // The 5 is the length of "data:". For "data:image/png;base64,iVBO" the comma is at 21, so the
    // head is the 16 characters "image/png;base64".
    const QByteArray head = text.mid(5, comma - 5);
    // Percent escapes are undone before base64 is decoded, since "+", "/" and "=" may arrive
    // escaped.
    const QByteArray payload = QByteArray::fromPercentEncoding(text.mid(comma + 1));
    return head.endsWith(";base64") ? QByteArray::fromBase64(payload) : payload;
}

// The image in `reader`, scaled down to at most `maxWidth` pixels wide.
QImage readImage(QImageReader& reader, int maxWidth)
{
    // The size comes from the image header, so a large picture can be scaled while it is decoded
    // instead of being held in full first. The 1 added to the height makes up for the integer
    // division, so that the width stays the limiting side: 1000 x 500 at 400 wide is fitted into
    // 400 x 201 and gives 400 x 200.
    const QSize size = reader.size();
    if (size.isValid() && size.width() > maxWidth)
        reader.setScaledSize(size.scaled(maxWidth, size.height() * maxWidth / size.width() + 1, Qt::KeepAspectRatio));
    QImage image = reader.read();
    // Catches images whose size was not known before decoding. A failed read stays a null image
    // and is returned as such.
    if (!image.isNull() && image.width() > maxWidth)
        image = image.scaledToWidth(maxWidth, Qt::SmoothTransformation);
    return image;
}

} // namespace

MarkdownText::MarkdownText(QWidget* parent) : QTextBrowser(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The browser must not load a clicked address as its new page; the click still arrives as
    // anchorClicked.
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFont(Theme::systemFont(14));
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Theme::surface1());
    pal.setColor(QPalette::Window, Theme::surface1());
    pal.setColor(QPalette::Text, Theme::text());
    pal.setColor(QPalette::Link, Theme::accent());
    setPalette(pal);
    viewport()->setAutoFillBackground(true);
    document()->setDocumentMargin(kMargin);
    // A default style sheet applies to HTML set after it and does not restyle what the document
    // already holds.
    document()->setDefaultStyleSheet(styleSheet());
    openOutside = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) { activate(url); });
}

QString MarkdownText::styleSheet()
{
    using namespace Markdown::Palette;
    // Opaque colours are written as hex, translucent ones as rgba so that their alpha is kept.
    const auto colour = [](const Markdown::PageColor& c) {
        return c.alpha < 1 ? c.rgba() : c.hex();
    };
    Markdown::PageColor wiki = accent();
    wiki.alpha = 0.12;
    const QString mono = Theme::terminalFont().family();
    QString css;
    css += QStringLiteral("body{color:%1}").arg(text().hex());
    css += QStringLiteral("p,li{line-height:140%}");
    css += QStringLiteral("h1{font-size:24px;font-weight:600;margin-top:4px;margin-bottom:8px}");
    css += QStringLiteral("h2{font-size:19px;font-weight:600;margin-top:18px;margin-bottom:6px}");
    css += QStringLiteral("h3{font-size:16px;font-weight:600;margin-top:16px;margin-bottom:6px}");
    css += QStringLiteral("h4,h5,h6{font-size:14px;font-weight:600;margin-top:14px;margin-bottom:4px}");
    css += QStringLiteral("a{color:%1;text-decoration:none}").arg(accent().hex());
    css += QStringLiteral("a.wiki{background-color:%1}").arg(wiki.rgba());
    css += QStringLiteral("code{font-family:'%1',monospace;font-size:12.5px;background-color:%2}").arg(mono, surface2().hex());
    css += QStringLiteral("pre{font-family:'%1',monospace;font-size:12.5px;background-color:%2;margin-top:8px;margin-bottom:8px}")
               .arg(mono, surface2().hex());
    css += QStringLiteral("table{border-collapse:collapse;margin-top:8px;margin-bottom:8px}");
    css += QStringLiteral("th,td{border:1px solid %1;padding:4px}").arg(colour(border()));
    css += QStringLiteral("th{background-color:%1}").arg(surface2().hex());
    css += QStringLiteral("blockquote{color:%1;margin-left:14px}").arg(textSecondary().hex());
    css += QStringLiteral("span.task{color:%1}span.taskdone{color:%2}").arg(textSecondary().hex(), accent().hex());
    css += QStringLiteral(".back{color:%1;font-size:12.5px}").arg(textTertiary().hex());
    return css;
}

void MarkdownText::setPageText(const QString& html, const QUrl& base)
{
    // An early return also leaves the load count and the scroll position as they are.
    if (html == m_html && base == m_base)
        return;
    m_html = html;
    m_base = base;
    ++m_loads;
    // The reader keeps their place when the note is written again.
    const int at = verticalScrollBar()->value();
    // Set before the HTML, because the document resolves relative image names against it when it
    // asks for them.
    document()->setBaseUrl(base);
    setHtml(html);
    // The scroll bar clamps the value, so a page that became shorter ends up at its new end.
    verticalScrollBar()->setValue(at);
}

QVariant MarkdownText::loadResource(int type, const QUrl& name)
{
    // An answer for every name, an empty image for one refused: the document reads a file
    // itself when the answer is none.
    const QVariant refused = type == QTextDocument::ImageResource ? QVariant(QImage()) : QVariant(QByteArray());
    if (type != QTextDocument::ImageResource)
        return refused;
    // The margin is taken off both sides: a viewport 500 wide allows 464. The floor of 200 keeps
    // images legible, and the width positive, while the view is still tiny or not laid out.
    const int maxWidth = std::max(200, viewport()->width() - 2 * kMargin);
    // The rendered HTML names only data URLs and files it was allowed to show; nothing else is
    // fetched.
    if (name.scheme() == QLatin1String("data")) {
        QByteArray bytes = dataUrlBytes(name);
        // The buffer reads from `bytes` without copying it, so both must live until readImage()
        // returns.
        QBuffer buffer(&bytes);
        QImageReader reader(&buffer);
        return QVariant(readImage(reader, maxWidth));
    }
    if (name.isLocalFile()) {
        const QFileInfo info(name.toLocalFile());
        // Missing files and directories fail isFile(). A file of exactly the limit, 33,554,432
        // bytes, is still read.
        if (!info.isFile() || info.size() > kImageFileLimit)
            return refused;
        QImageReader reader(info.filePath());
        return QVariant(readImage(reader, maxWidth));
    }
    return refused;
}

void MarkdownText::activate(const QUrl& url)
{
    // Absolute links, and all links when there is no base, are routed unchanged.
    const Markdown::LinkRoute r = Markdown::route(m_base.isEmpty() || !url.isRelative() ? url : m_base.resolved(url));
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

#include "moc_markdown_text.cpp"
