// The document card's page.
#include "studios/ui/document_card.h"
#include "studios/ui/markdown_text.h"
#include "support/page_text.h"

#include <QDir>
#include <QTest>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace vesk;

// A pinned README of many screens shows its text in the card, from its first heading to its
// last line, and follows nothing but its tile (no board document here).
TEST(DocumentCard, ShowsTheTextOfALongDocument)
{
    Tile tile;
    tile.kind = "document";
    tile.title = "README";
    tile.cwd = QDir::tempPath();
    tile.text = test::longReadme();
    DocumentCard card(tile, nullptr);
    card.resize(560, 640);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    const QString shown = card.view()->document()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Project handbook"));
    EXPECT_TRUE(shown.endsWith("Entry 5999 closes the list."));
}
