/*
 * Builds the HTML that a stored document is printed from. pdf() turns the record into a cover and,
 * when there are enough headings, a contents list, then hands both to Markdown::page() as a
 * ready-made prefix along with the print rules; page() renders the Markdown after them. No state
 * is kept here: besides the arguments, only the default locale and the local time zone shape the
 * result.
 */
#include "studios/documents/document_html.h"
#include "common/local_format.h"

#include "files/markdown.h"

#include <QLocale>

namespace vesk::DocumentHTML {

QStringList headings(const QString& markdown)
{
    QStringList out;
    // Flips at each line that starts with three backticks, so a "## " line inside a code block is
    // not taken for a heading.
    bool fenced = false;
    for (const QString& line : markdown.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.startsWith(QLatin1String("```")))
            fenced = !fenced;
        else if (!fenced && line.startsWith(QLatin1String("## ")))
            out << line.mid(3);
    }
    return out;
}

QString printCss()
{
    return QStringLiteral(
        "@page{margin:18mm 16mm}\n"
        "body{padding:0;font-size:12.5px}\n"
        ".cover{height:230mm;display:flex;flex-direction:column;justify-content:center;page-break-after:always}\n"
        ".cover h1{font-size:34px;border:0;margin:.2em 0}.kicker{color:#c2502e;font-weight:600;letter-spacing:.08em;text-transform:uppercase}\n"
        ".meta{color:#666}.toc{page-break-after:always}.toc li{margin:.35em 0}\n"
        "h1,h2,h3{page-break-after:avoid}pre,table,blockquote{page-break-inside:avoid}");
}

QMarginsF pageMarginsMm() { return QMarginsF(16, 18, 16, 18); }

QString pdf(const VeskDocument& doc, const QString& repo)
{
    using Markdown::escape;
    const QStringList heads = headings(doc.markdown);
    const QLocale locale;
    const QDateTime local = doc.date.toLocalTime();
    // page() inserts the prefix as it stands, so outside texts must go through escape() here; a
    // title "A < B" arrives as "A &lt; B".
    QString prefix = QStringLiteral("<section class=\"cover\"><div class=\"kicker\">") + escape(repo)
                     + QStringLiteral("</div><h1>") + escape(doc.title) + QStringLiteral("</h1>\n<div class=\"meta\">Claude \u00b7 ")
                     + locale.toString(local.date(), QLocale::LongFormat) + QLatin1Char(' ')
                     + shortTime(local.time(), locale);
    if (!doc.complete)
        prefix += QStringLiteral(" \u00b7 incomplete");
    prefix += QStringLiteral("</div></section>");
    // Two headings give no contents page, three do.
    if (heads.size() > 2) {
        prefix += QStringLiteral("<section class=\"toc\"><h2>Contents</h2><ol>");
        for (const QString& h : heads)
            prefix += QStringLiteral("<li>") + escape(h) + QStringLiteral("</li>");
        prefix += QStringLiteral("</ol></section>");
    }
    Markdown::PageOptions options;
    options.light = true;
    options.css = printCss();
    options.prefix = prefix;
    return Markdown::page(doc.markdown, options);
}

} // namespace vesk::DocumentHTML
