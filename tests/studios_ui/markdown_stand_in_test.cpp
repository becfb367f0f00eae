// The Markdown page shown where web views are off: the text laid out with its HTML shown as
// written, and a clicked link routed as the web page routes it.
#include "studios/ui/markdown_stand_in.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <optional>

namespace vesk {
namespace {

// The viewport point over the middle of the first occurrence of `word`.
QPoint pointOver(MarkdownStandIn& view, const QString& word)
{
    const QTextCursor found = view.document()->find(word);
    if (found.isNull())
        return {-1, -1};
    QTextCursor middle(view.document());
    middle.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    return view.cursorRect(middle).center();
}

TEST(MarkdownStandIn, ShowsTheTextWithItsHtmlAsWrittenAndRoutesClickedLinks)
{
    MarkdownStandIn view;
    std::optional<QUrl> outside;
    std::optional<QString> note, file;
    view.openOutside = [&](const QUrl& url) { outside = url; };
    view.openNote = [&](const QString& name) { note = name; };
    view.openFile = [&](const QString& path) { file = path; };
    view.setMarkdownText(QStringLiteral("# Plan\n\nSee [the site](https://example.com/a) and [next](steps.md).\n\n"
                                        "<img src=\"/etc/hostname\"> <b>bold</b>\n"),
                         QUrl::fromLocalFile(QStringLiteral("/repo/notes/")));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    const QString text = view.toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Plan"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<b>bold</b>"))) << "HTML stays text: " << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<img src=\"/etc/hostname\">"))) << text.toStdString();

    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOver(view, QStringLiteral("the site")));
    EXPECT_EQ(outside, QUrl(QStringLiteral("https://example.com/a")));
    // A relative link to a note file resolves against the page's folder.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, pointOver(view, QStringLiteral("next")));
    EXPECT_EQ(file, QStringLiteral("/repo/notes/steps.md"));
    EXPECT_FALSE(note);
}

} // namespace
} // namespace vesk
