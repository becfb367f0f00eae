#pragma once
// The text a web page shows, as the engine laid it out (the page's own text, not the HTML it was
// given): what a person reading the card would find there.
#include "support/wait.h"

#include <QDeadlineTimer>
#include <QString>
#include <QStringList>
#include <QWebEnginePage>

#include <algorithm>
#include <memory>
#include <optional>

namespace vesk::test {

// The page's text once the engine answers, or nothing after `ms`.
inline std::optional<QString> pageText(QWebEnginePage* page, int ms = 20000)
{
    // The answer may come after this returns; it writes into what it shares.
    auto answer = std::make_shared<std::optional<QString>>();
    page->toPlainText([answer](const QString& text) { *answer = text; });
    if (!waitFor([&] { return answer->has_value(); }, ms))
        return std::nullopt;
    return *answer;
}

// Waits until the page shows each of `texts` somewhere (all in one reading of the page); false
// after `ms`. One reading at a time: the engine gathers the text of a long page for seconds on a
// busy machine, and a reading given up on would still run before the next one asked, so readings
// abandoned at a shorter cap would pile up behind each other and none would ever be answered.
inline bool pageShows(QWebEnginePage* page, const QStringList& texts, int ms = 60000)
{
    const QDeadlineTimer deadline(ms);
    while (true) {
        const int left = int(std::max<qint64>(deadline.remainingTime(), 0));
        const std::optional<QString> shown = pageText(page, left);
        if (!shown)
            return false;
        if (std::all_of(texts.begin(), texts.end(), [&](const QString& text) { return shown->contains(text); }))
            return true;
        if (deadline.hasExpired())
            return false;
    }
}
inline bool pageShows(QWebEnginePage* page, const QString& text, int ms = 60000)
{
    return pageShows(page, QStringList{text}, ms);
}

// A README of many sections (headings, lists, code, links), about 1.2 MB of Markdown: its page is
// past the 2 MB of encoded text that a page handed over as a data URL may hold. It starts with
// "Project handbook" and ends with "Entry <sections - 1> closes the list".
inline QString longReadme(int sections = 6000)
{
    QString text = QStringLiteral("# Project handbook\n\nWhat the project is, how to build it and where to look.\n\n");
    for (int i = 0; i < sections; ++i)
        text += QStringLiteral("## Entry %1\n\nA paragraph on part %1, with `code` and a [link](docs/part%1.md).\n\n"
                               "- first point of part %1\n- second point\n\n```\nbuild part %1\n```\n\n")
                    .arg(i);
    text += QStringLiteral("Entry %1 closes the list.\n").arg(sections - 1);
    return text;
}

} // namespace vesk::test
