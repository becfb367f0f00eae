/*
 * Renders Markdown to a standalone HTML page and limits which images it may load. page() joins the
 * style sheets, the caller's prefix, the rendered body and the backlinks; html() does the
 * rendering through md4c and then passes each image source through allowedImage(). The prefix and
 * the extra CSS go in unescaped, so callers must escape outside text in them, while the backlinks
 * are escaped here.
 */
#include "studios/documents/markdown_page.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <md4c-html.h>

namespace vesk::Markdown {

namespace {

// md4c hands over its output in pieces that are not zero-terminated, so the size has to be used.
void collect(const MD_CHAR* text, MD_SIZE size, void* out)
{
    static_cast<QByteArray*>(out)->append(text, static_cast<qsizetype>(size));
}

QString unescapeAttribute(QString s)
{
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // Has to come last: "&amp;lt;" stands for the text "&lt;", and replacing the ampersand first
    // would turn it into "<".
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// The file URL an image source may load, or an empty string.
QString allowedImage(const QString& src, const QString& imageRoot)
{
    if (src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return src;
    // Without a root no file can be allowed, so only data: sources get through.
    if (imageRoot.isEmpty())
        return {};
    const QUrl url(src);
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.scheme().isEmpty())
        path = QUrl::fromPercentEncoding(src.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0).toUtf8());
    else
        return {};
    if (QDir::isRelativePath(path))
        path = QDir(imageRoot).filePath(path);
    // Canonical paths have ".." and symbolic links resolved, so neither can lead out of the root;
    // they are empty for files that do not exist. The added slash keeps a root /a/repo from
    // accepting /a/repo2/x.png.
    const QString root = QFileInfo(imageRoot).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    if (root.isEmpty() || target.isEmpty() || !target.startsWith(root + QLatin1Char('/')))
        return {};
    return QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
}

const char* kDark =
    "html{background:#1c1c1f}body{margin:0;padding:28px 36px;color:#e8e6e3;background:#1c1c1f;"
    "font:14px/1.6 -apple-system,'Inter','Segoe UI',Helvetica,Arial,sans-serif;max-width:880px}"
    "h1,h2,h3,h4{line-height:1.25;margin:1.4em 0 .5em}h1{font-size:26px;border-bottom:1px solid #3a3a3f;padding-bottom:.3em}"
    "h2{font-size:20px}h3{font-size:16px}a{color:#e07a55}code{font:12.5px 'JetBrains Mono','DejaVu Sans Mono',monospace;"
    "background:#2a2a2e;padding:.1em .35em;border-radius:4px}pre{background:#26262a;padding:12px 14px;border-radius:8px;"
    "overflow:auto}pre code{background:none;padding:0}blockquote{margin:0;padding:0 1em;color:#a9a6a1;border-left:3px solid #3a3a3f}"
    "table{border-collapse:collapse}th,td{border:1px solid #3a3a3f;padding:4px 10px}img{max-width:100%}"
    "hr{border:0;border-top:1px solid #3a3a3f}.backlinks{margin-top:2em;color:#a9a6a1;font-size:12.5px}";
// Goes after kDark, whose layout it keeps; its colours win because later rules of equal weight
// override earlier ones.
const char* kLight =
    "html,body{background:#fff;color:#1d1d1f}h1{border-bottom-color:#ddd}a{color:#c2502e}code{background:#f1f1f3}"
    "pre{background:#f5f5f7}blockquote{color:#555;border-left-color:#ddd}th,td{border-color:#ddd}hr{border-top-color:#ddd}"
    ".backlinks{color:#555}";

} // namespace

QString escape(const QString& text)
{
    QString s = text;
    // The ampersand goes first, or the "&" of the entities added below would be escaped again.
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    return s;
}

QString html(const QString& markdown, const QString& imageRoot)
{
    const QByteArray in = markdown.toUtf8();
    QByteArray out;
    // MD_FLAG_NOHTML makes raw HTML in the Markdown come out as escaped text, so the image tags
    // matched below are those md4c wrote itself.
    md_html(in.constData(), static_cast<MD_SIZE>(in.size()), collect, &out,
            MD_DIALECT_GITHUB | MD_FLAG_NOHTML, 0);
    QString rendered = QString::fromUtf8(out);
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    QString result;
    qsizetype last = 0;
    auto it = img.globalMatch(rendered);
    while (it.hasNext()) {
        const auto m = it.next();
        result += QStringView(rendered).mid(last, m.capturedStart() - last);
        const QString allowed = allowedImage(unescapeAttribute(m.captured(1)), imageRoot);
        // A refused image keeps its tag and alternative text but gets an empty source. The source
        // was unescaped for the check, so it is escaped again here.
        result += QStringLiteral("<img src=\"") + escape(allowed) + QLatin1Char('"');
        last = m.capturedEnd();
    }
    result += QStringView(rendered).mid(last);
    return result;
}

QString page(const QString& markdown, const PageOptions& o)
{
    QString p;
    // The policy blocks scripts and network loads; it leaves inline styles and images from data:
    // and file: sources.
    p += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
                        "img-src data: file:; style-src 'unsafe-inline'\"><style>");
    p += QString::fromLatin1(kDark);
    if (o.light)
        p += QString::fromLatin1(kLight);
    p += o.css;
    p += QStringLiteral("</style></head><body>");
    p += o.prefix;
    p += html(markdown, o.imageRoot);
    if (!o.backlinks.isEmpty()) {
        p += QStringLiteral("<div class=\"backlinks\">Linked from: ");
        QStringList names;
        for (const QString& b : o.backlinks)
            names << escape(b);
        p += names.join(QStringLiteral(", "));
        p += QStringLiteral("</div>");
    }
    p += QStringLiteral("</body></html>");
    return p;
}

} // namespace vesk::Markdown
