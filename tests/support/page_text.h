#pragma once
// The text a web page shows, as the engine laid it out (the page's own text, not the HTML it was
// given): what a person reading the card would find there.
#include "support/wait.h"

#include <QString>
#include <QWebEnginePage>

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

// Waits until the page shows `text` somewhere; false after `ms`.
inline bool pageShows(QWebEnginePage* page, const QString& text, int ms = 60000)
{
    return waitFor([&] {
        const std::optional<QString> shown = pageText(page, 5000);
        return shown && shown->contains(text);
    }, ms);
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
