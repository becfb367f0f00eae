// The document card's page, read as the engine shows it.
#include "files/markdown.h"
#include "studios/ui/document_card.h"
#include "studios/ui/markdown_view.h"
#include "support/page_text.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace vesk;

// A pinned README of many screens shows its text in the card, from its first heading to its
// last line.
TEST(DocumentCard, ShowsTheTextOfALongDocument)
{
    Tile tile;
    tile.kind = "document";
    tile.title = "README";
    tile.cwd = QDir::tempPath();
    tile.text = test::longReadme();
    DocumentCard card(tile, nullptr);
    ASSERT_GT(Markdown::page(*tile.text).toUtf8().toPercentEncoding().size(), 2 * 1024 * 1024)
        << "a page past what a data URL holds";
    card.resize(560, 640);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(test::waitFor([&] { return card.view() != nullptr; }, 10000));
    // Laying out a page this long takes the engine more than a minute on a loaded machine.
    // Both ends in one reading: gathering the text of this page is itself seconds of work.
    EXPECT_TRUE(test::pageShows(card.view()->page(), {"Project handbook", "Entry 5999 closes the list."}, 240000));
}
