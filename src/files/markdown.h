#pragma once
// Markdown rendered as one complete HTML page in the application's look, for notes, document
// previews and PDFs: a strict content security policy (no scripts, nothing fetched from the
// network, images only from data URLs and files), the page style in dark colours or, with
// `light`, light rules after the dark ones, then extra CSS; in the body the prefix HTML, the
// rendered Markdown and, when there are backlinks, a "Linked from:" list. Raw HTML inside the
// Markdown is shown as text, never passed through as markup.
//
// Wiki links ([[target]], [[target|alias]], [[target#heading]]) become links of the
// `vesk-note:` scheme that the note views route; the heading part is dropped from the target.
//
// Images: a data URL stays; any other source stays only when it names a file inside
// `imageRoot` (relative sources resolve against `imageFolder`, the note's own folder, or
// against `imageRoot` without one), and is dropped otherwise, so a page never reaches a file
// outside the repository or the network. Usable from any thread.
#include <QString>
#include <QStringList>
#include <QUrl>

namespace vesk::Markdown {

struct PageOptions {
    QStringList backlinks;  // names of the notes linking here, in display order
    bool light = false;
    QString css;
    QString prefix;
    QString imageRoot;  // empty: only data URLs
    QString imageFolder;
};

QString page(const QString& markdown, const PageOptions& options = {});

// The Markdown alone as an HTML fragment (same rules for raw HTML, wiki links and images).
QString html(const QString& markdown, const QString& imageRoot = {}, const QString& imageFolder = {});

// The Markdown as an HTML fragment for a renderer of plain rich text without form controls
// (the cards draw it natively, without a browser): as html(), with each task-list box written
// as a box character, ticked or not, in its place.
QString richTextHtml(const QString& markdown, const QString& imageRoot = {}, const QString& imageFolder = {});

// "&", "<", ">" and the double quote replaced by their entities, the ampersand first;
// apostrophes stay.
QString escape(const QString& text);

// The href of a link to the note `name`: "vesk-note:" and the name with every character that
// is not a letter or a digit percent-encoded (as UTF-8), so accented letters stay.
QString noteHref(const QString& name);

// Where an activated link in a rendered page goes. Nothing ever navigates the page itself.
struct LinkRoute {
    enum class Kind { none, note, file, outside };
    Kind kind = Kind::none;
    QString note;  // note: the decoded note name
    QString path;  // file: the clean path of a local ".md" file (any letter case)
    QUrl url;      // outside: an http, https or mailto address for the desktop
};
// vesk-note (scheme in any case): the text after the first 10 characters, percent-decoded;
// http, https, mailto: outside; a local file ending in ".md": file; anything else: none.
LinkRoute route(const QUrl& url);

// A palette colour as the page's style sheet writes it. Components are sRGB in 0..1.
struct PageColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    // "#rrggbb": each component times 255, truncated; the alpha is not written.
    QString hex() const;
    // "rgba(r,g,b,a)": the components as for hex, the alpha in its shortest exact decimal form
    // with ".0" after a whole number (0.12, 1.0).
    QString rgba() const;
};

// The palette the page is drawn in (the window's own colours).
namespace Palette {
PageColor surface1();
PageColor surface2();
PageColor text();
PageColor textSecondary();
PageColor textTertiary();
PageColor accent();
PageColor border();
} // namespace Palette

} // namespace vesk::Markdown
