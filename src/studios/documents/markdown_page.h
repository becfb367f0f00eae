#pragma once
// Markdown rendered as one complete HTML page in the application's look: a strict content
// security policy (no scripts, nothing fetched from the network, images only from data URLs
// and files), the page style in dark colours or, with `light`, in light ones, then extra CSS;
// in the body the prefix HTML, the rendered Markdown and, when there are backlinks, a
// "Linked from:" list. Raw HTML inside the Markdown is shown as text, never run.
//
// Images: a data URL stays; any other source stays only when it names a file inside
// `imageRoot` (relative sources resolve against it), and is dropped otherwise, so a page
// never reaches a file outside the repository or the network. Usable from any thread.
#include <QString>
#include <QStringList>

namespace vesk::Markdown {

struct PageOptions {
    QStringList backlinks;
    bool light = false;
    QString css;
    QString prefix;
    QString imageRoot;  // empty: only data URLs
};

QString page(const QString& markdown, const PageOptions& options = {});

// The Markdown alone as an HTML fragment (same rules for raw HTML and images).
QString html(const QString& markdown, const QString& imageRoot = {});

// "&", "<", ">" and the double quote replaced by their entities; apostrophes stay.
QString escape(const QString& text);

} // namespace vesk::Markdown
