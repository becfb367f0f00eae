/*
 * Runs Markdown through md4c and then edits the HTML it returns, because md4c knows neither the
 * note links nor the image rules of the application. html does that work in two passes, first
 * turning wiki-link tags into anchors and then replacing image sources, and both richTextHtml and
 * page start from its result. noteHref and route are the two ends of a note link: one encodes the
 * name into the address, the other decodes it when the link is activated, so they must change
 * together. Nothing is kept between calls except the compiled regular expressions.
 */
#include "common/record_text.h"
#include "files/markdown.h"

#include <QDir>
#include <QLocale>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <md4c-html.h>

namespace vesk::Markdown {

namespace {

// md4c hands over its output in pieces that are not NUL-terminated, so each is appended by its
// explicit size; `out` is the QByteArray that html passes as user data.
void collect(const MD_CHAR* text, MD_SIZE size, void* out)
{
    static_cast<QByteArray*>(out)->append(text, static_cast<qsizetype>(size));
}

// Reverses escape. The ampersand must come last: "&amp;lt;" has to become the text "&lt;", and
// replacing "&amp;" first would turn it on into "<".
QString unescapeAttribute(QString s)
{
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return s;
}

// The file URL an image source may load, or an empty string.
QString allowedImage(const QString& src, const QString& imageRoot, const QString& imageFolder)
{
    if (src.startsWith(QLatin1String("data:"), Qt::CaseInsensitive))
        return src;
    // Without a root there is no folder to compare with, so every source that is not a data URL is
    // dropped.
    if (imageRoot.isEmpty())
        return {};
    // `src` is already unescaped here. A file URL gives its local path, a source without a scheme
    // is read as a path, and any other scheme, such as http, is refused.
    const QUrl url(src);
    QString path;
    if (url.isLocalFile())
        path = url.toLocalFile();
    else if (url.scheme().isEmpty())
        path = QUrl::fromPercentEncoding(src.section(QLatin1Char('#'), 0, 0).section(QLatin1Char('?'), 0, 0).toUtf8());
    else
        return {};
    if (QDir::isRelativePath(path))
        path = QDir(imageFolder.isEmpty() ? imageRoot : imageFolder).filePath(path);
    // Canonical paths have links and ".." resolved, so a link inside the root that points out of
    // it is judged by its real target. canonicalFilePath is empty for a path that does not exist,
    // which also drops the image.
    const QString root = QFileInfo(imageRoot).canonicalFilePath();
    const QString target = QFileInfo(path).canonicalFilePath();
    // The added slash keeps a sibling folder out: with the root "/a/repo", the file
    // "/a/repo-old/x.png" would pass a bare prefix test.
    if (root.isEmpty() || target.isEmpty() || !target.startsWith(root + QLatin1Char('/')))
        return {};
    return QUrl::fromLocalFile(target).toString(QUrl::FullyEncoded);
}

// md4c writes a wiki link as <x-wikilink data-target="...">label</x-wikilink>; the note views
// follow links of the vesk-note scheme, so each becomes one. The heading after "#" is dropped.
QString wikiLinks(const QString& rendered)
{
    // The capture may stop at the first double quote because md4c writes a quote inside an
    // attribute as an entity.
    static const QRegularExpression wiki(QStringLiteral("<x-wikilink data-target=\"([^\"]*)\">"));
    if (!rendered.contains(QLatin1String("<x-wikilink")))
        return rendered;
    QString result;
    result.reserve(rendered.size());
    qsizetype last = 0;
    auto it = wiki.globalMatch(rendered);
    while (it.hasNext()) {
        const auto m = it.next();
        result += QStringView(rendered).mid(last, m.capturedStart() - last);
        // The entities are decoded before the cut at "#", and the trim comes after it, so "My note
        // #Part" gives "My note". A target that is only a heading leaves an empty name.
        const QString target = unescapeAttribute(m.captured(1)).section(QLatin1Char('#'), 0, 0).trimmed();
        result += QStringLiteral("<a class=\"wiki\" href=\"") + escape(noteHref(target)) + QStringLiteral("\">");
        last = m.capturedEnd();
    }
    result += QStringView(rendered).mid(last);
    // Opening tags were rewritten one by one above; the closing ones carry no data, so a plain
    // replacement is enough. Text typed by the user cannot match, since its "<" is already an
    // entity.
    result.replace(QLatin1String("</x-wikilink>"), QLatin1String("</a>"));
    return result;
}

// A translucent palette colour keeps its alpha in the style sheet (a border drawn opaque white
// would glare); opaque ones are written as hex.
QString css(const PageColor& c)
{
    return c.alpha < 1 ? c.rgba() : c.hex();
}

} // namespace

// The ampersand goes first because the later replacements add ampersands of their own: in the
// other order "<" would end up as "&amp;lt;".
QString escape(const QString& text)
{
    QString s = text;
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    return s;
}

QString html(const QString& markdown, const QString& imageRoot, const QString& imageFolder)
{
    const QByteArray in = markdown.toUtf8();
    QByteArray out;
    // The GitHub dialect adds tables, task lists, strikethrough and bare links. MD_FLAG_NOHTML
    // makes raw HTML come out as text, which the tag searches here and in richTextHtml rely on: a
    // matching tag can only come from the renderer.
    md_html(in.constData(), static_cast<MD_SIZE>(in.size()), collect, &out,
            MD_DIALECT_GITHUB | MD_FLAG_NOHTML | MD_FLAG_WIKILINKS, 0);
    QString rendered = wikiLinks(QString::fromUtf8(out));
    static const QRegularExpression img(QStringLiteral("<img src=\"([^\"]*)\""));
    QString result;
    qsizetype last = 0;
    auto it = img.globalMatch(rendered);
    while (it.hasNext()) {
        const auto m = it.next();
        result += QStringView(rendered).mid(last, m.capturedStart() - last);
        // The source is unescaped for the path check and escaped again when written back. A
        // refused image keeps its tag with an empty source, so its alternative text stays in the
        // page.
        const QString allowed = allowedImage(unescapeAttribute(m.captured(1)), imageRoot, imageFolder);
        result += QStringLiteral("<img src=\"") + escape(allowed) + QLatin1Char('"');
        last = m.capturedEnd();
    }
    result += QStringView(rendered).mid(last);
    return result;
}

QString richTextHtml(const QString& markdown, const QString& imageRoot, const QString& imageFolder)
{
    QString h = html(markdown, imageRoot, imageFolder);
    // A line break after the last block would be read as a space at the end of its text.
    while (h.endsWith(QLatin1Char('\n')))
        h.chop(1);
    // Most notes have no task list, and this test spares them the two replacements below.
    if (!h.contains(QLatin1String("task-list-item-checkbox")))
        return h;
    // Raw HTML in the text is escaped, so every such tag here is one the renderer wrote.
    h.replace(QLatin1String("<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled checked>"),
              QStringLiteral("<span class=\"taskdone\">\u2611</span>&nbsp;"));
    h.replace(QLatin1String("<input type=\"checkbox\" class=\"task-list-item-checkbox\" disabled>"),
              QStringLiteral("<span class=\"task\">\u2610</span>&nbsp;"));
    return h;
}

// Builds the page front to back in one string. The order inside the style element matters: later
// rules win over earlier ones of equal weight, so the light rules follow the dark ones and the
// caller's CSS follows both. `css` and `prefix` are inserted as they are, without escaping.
QString page(const QString& markdown, const PageOptions& o)
{
    using namespace Palette;
    QString p;
    p.reserve(markdown.size() * 2 + 4096);
    p += QStringLiteral("<!doctype html><html><head><meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" "
                        "content=\"default-src 'none'; img-src file: data:; style-src 'unsafe-inline'\">\n<style>\n"
                        ":root{color-scheme:dark}\nbody{margin:0 auto;max-width:820px;padding:22px 28px 40px;background:");
    p += surface1().hex() + QStringLiteral(";color:") + text().hex();
    p += QStringLiteral(";\n  font:14px/1.6 -apple-system,BlinkMacSystemFont,sans-serif;-webkit-font-smoothing:antialiased}\n"
                        "h1,h2,h3,h4{line-height:1.25;margin:1.4em 0 .5em}h1{font-size:1.7em;margin-top:.2em}h2{font-size:1.35em}\n"
                        "h1,h2{padding-bottom:.25em;border-bottom:1px solid ");
    p += css(border()) + QStringLiteral("}\na{color:") + accent().hex();
    // Wiki links get the accent colour as a faint background; the alpha of 0.12 makes this
    // rgba(234,95,57,0.12).
    PageColor wiki = accent();
    wiki.alpha = 0.12;
    p += QStringLiteral(";text-decoration:none}a:hover{text-decoration:underline}\na.wiki{background:") + wiki.rgba();
    p += QStringLiteral(";padding:0 4px;border-radius:4px}\ncode{font:12.5px ui-monospace,SFMono-Regular,Menlo,monospace;background:")
         + surface2().hex();
    p += QStringLiteral(";padding:1px 5px;border-radius:5px}\npre{background:") + surface2().hex();
    p += QStringLiteral(";padding:12px 14px;border-radius:10px;overflow:auto;border:1px solid ") + css(border());
    p += QStringLiteral("}\npre code{background:none;padding:0}\ntable{border-collapse:collapse;margin:1em 0}th,td{border:1px solid ")
         + css(border());
    p += QStringLiteral(";padding:6px 10px}\nth{background:") + surface2().hex();
    p += QStringLiteral(";text-align:left}\nblockquote{margin:1em 0;padding:2px 14px;border-left:3px solid ") + accent().hex();
    p += QStringLiteral(";color:") + textSecondary().hex();
    p += QStringLiteral("}\nhr{border:0;border-top:1px solid ") + css(border());
    p += QStringLiteral(";margin:2em 0}img{max-width:100%}\n.back{color:") + textTertiary().hex();
    p += QStringLiteral(";font-size:12.5px}\n");
    if (o.light)
        p += QStringLiteral("body{background:#fff;color:#111}a.wiki{background:none}pre,code,th{background:#f4f4f4}"
                            "h1,h2,th,td,pre,hr{border-color:#ddd}");
    p += QLatin1Char('\n');
    p += o.css;
    p += QStringLiteral("\n</style></head><body>");
    p += o.prefix;
    p += html(markdown, o.imageRoot, o.imageFolder);
    if (!o.backlinks.isEmpty()) {
        p += QStringLiteral("<hr><p class=\"back\">Linked from: ");
        QStringList links;
        // The href needs no escaping because noteHref emits only letters, digits and percent codes
        // after the scheme; the visible name does need it.
        for (const QString& name : o.backlinks)
            links << QStringLiteral("<a class=\"wiki\" href=\"") + noteHref(name) + QStringLiteral("\">") + escape(name)
                         + QStringLiteral("</a>");
        p += links.join(QStringLiteral(" \u00b7 "));
        p += QStringLiteral("</p>");
    }
    p += QStringLiteral("</body></html>");
    return p;
}

QString noteHref(const QString& name)
{
    QString out = QStringLiteral("vesk-note:");
    // Goes by code points rather than UTF-16 units, so a character outside the basic plane is
    // tested and encoded as a whole. "My note" becomes "vesk-note:My%20note".
    for (const char32_t c : name.toUcs4()) {
        const QString one = QString::fromUcs4(&c, 1);
        if (QChar::isLetterOrNumber(c)) {
            out += one;
            continue;
        }
        // The cast to unsigned char keeps bytes from 0x80 up from turning negative where char is
        // signed. The width of 2 with a zero fill writes a newline as "%0A", not "%A".
        for (const char byte : one.toUtf8())
            out += QLatin1Char('%') + QStringLiteral("%1").arg(static_cast<unsigned char>(byte), 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

// A URL without a scheme, such as a relative link or a bare fragment, keeps the kind none, as does
// any scheme not handled below.
LinkRoute route(const QUrl& url)
{
    LinkRoute r;
    const QString scheme = url.scheme().toLower();
    if (scheme.isEmpty())
        return r;
    if (scheme == QLatin1String("vesk-note")) {
        r.kind = LinkRoute::Kind::note;
        // The ten characters skipped are "vesk-note:". The fully encoded form also turns the
        // accented letters that noteHref left alone into percent codes, so one decoding restores
        // the whole name.
        const QByteArray rest = url.toString(QUrl::FullyEncoded).mid(10).toUtf8();
        QStringDecoder utf8(QStringDecoder::Utf8);
        r.note = utf8(QByteArray::fromPercentEncoding(rest));
        // Bytes that are not valid UTF-8 give an empty name, while the kind stays note; callers
        // have to expect an empty name.
        if (utf8.hasError())
            r.note.clear();
    } else if (scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("mailto")) {
        r.kind = LinkRoute::Kind::outside;
        r.url = url;
    } else if (scheme == QLatin1String("file") && QFileInfo(url.path()).suffix().toLower() == QLatin1String("md")) {
        r.kind = LinkRoute::Kind::file;
        r.path = QDir::cleanPath(url.toLocalFile());
    }
    return r;
}

QString PageColor::hex() const
{
    // Truncates instead of rounding: 0.098 * 255 is 24.99 and becomes 24, so surface1 is written
    // as "#181716".
    const auto c = [](double v) { return static_cast<int>(v * 255); };
    return QString::asprintf("#%02x%02x%02x", c(red), c(green), c(blue));
}

QString PageColor::rgba() const
{
    const auto c = [](double v) { return QString::number(static_cast<int>(v * 255)); };
    QString a = QString::number(alpha, 'g', QLocale::FloatingPointShortest);
    // A whole alpha is printed without a point, so 1 becomes "1.0"; a value in exponent form is
    // left as it is.
    if (!a.contains(QLatin1Char('.')) && !a.contains(QLatin1Char('e')))
        a += QStringLiteral(".0");
    return QStringLiteral("rgba(") + c(red) + QLatin1Char(',') + c(green) + QLatin1Char(',') + c(blue) + QLatin1Char(',') + a
           + QLatin1Char(')');
}

namespace Palette {
PageColor surface1() { return {0.098, 0.094, 0.090}; }
PageColor surface2() { return {0.129, 0.122, 0.114}; }
PageColor text() { return {0.929, 0.918, 0.902}; }
PageColor textSecondary() { return {0.659, 0.635, 0.620}; }
PageColor textTertiary() { return {0.435, 0.416, 0.400}; }
PageColor accent() { return {0.918, 0.373, 0.227}; }
PageColor border() { return {1, 1, 1, 0.08}; }
} // namespace Palette

} // namespace vesk::Markdown
