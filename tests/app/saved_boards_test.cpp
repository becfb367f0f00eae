/*
 * Checks how SavedBoards turns the files in the board folder into a list of boards, and how rarely
 * it decodes a file to do so. Each test empties the folder, writes boards through the store, then
 * builds a BoardIndex on that folder and a SavedBoards on top of the index. The decodes() counters
 * add up over an object's lifetime, so a count that stays the same between two calls to all()
 * means the earlier result was reused.
 */
#include "app/saved_boards.h"
#include "board/board_index.h"
#include "board/board_store.h"
#include "home_fixture.h"

#include <gtest/gtest.h>

#include <QFile>

namespace vesk {
namespace {

using test::board;
using test::Folder;
using test::tile;

TEST(SavedBoardsTest, DecodesOnlyNewOrChangedFilesAndFollowsTheFolder)
{
    // The sizes and counts below cover the whole folder, so a board left there by another test
    // would break them.
    test::clearBoards();
    Folder repo("proj");
    Board a = board(repo.url, QStringLiteral("A"), {tile("claude"), tile("diagram")});
    const Board b = board(repo.url, QStringLiteral("B"));
    test::saveNewestFirst({a, b});

    BoardIndex index(BoardStore::dir());
    SavedBoards saved(index);
    auto all = saved.all();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, a.id);
    EXPECT_EQ(all[0].tiles.size(), 1u);  // diagrams left out, as the store leaves them out
    EXPECT_EQ(saved.decodes(), 2);
    EXPECT_EQ(index.decodes(), 2);

    saved.all();
    saved.all();
    EXPECT_EQ(saved.decodes(), 2);
    EXPECT_EQ(index.decodes(), 2);

    // A changed file is decoded again, once; a broken file and a removed one drop out.
    a.name = QStringLiteral("A renamed");
    BoardStore::save(a);
    all = saved.all();
    // Two decodes from the first call plus one for the renamed board; B's unchanged file adds
    // none.
    EXPECT_EQ(saved.decodes(), 3);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].name, QStringLiteral("A renamed"));

    {
        // The inner scope closes the file, so the cut-off JSON is on disk before all() looks at
        // the folder again.
        QFile f(test::boardPath(b));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("{");
    }
    all = saved.all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, a.id);
    QFile::remove(test::boardPath(a));
    EXPECT_TRUE(saved.all().empty());
}

TEST(SavedBoardsTest, TwoFilesOfOneBoardCountOnceTheNewerWins)
{
    test::clearBoards();
    Folder repo("proj");
    Board a = board(repo.url, QStringLiteral("Old copy"));
    test::saveNewestFirst({a});
    const QString copy = BoardStore::dir() + QStringLiteral("/copy.json");
    // The copy carries the same board id under another file name, so duplicates have to be matched
    // by id, not by path.
    ASSERT_TRUE(QFile::copy(test::boardPath(a), copy));
    a.name = QStringLiteral("Current");
    BoardStore::save(a);  // now the newest file

    BoardIndex index(BoardStore::dir());
    const auto entries = index.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("Current"));
    EXPECT_FALSE(entries[0].hasTiles);
    SavedBoards saved(index);
    ASSERT_EQ(saved.all().size(), 1u);
}

TEST(SavedBoardsTest, TheLiveBoardStandsForItsFileWhichIsNotDecoded)
{
    test::clearBoards();
    Folder repo("proj");
    Board open = board(repo.url, QStringLiteral("Open"), {tile("claude"), tile("diagram")});
    const Board other = board(repo.url, QStringLiteral("Other"));
    test::saveNewestFirst({open, other});

    BoardIndex index(BoardStore::dir());
    SavedBoards saved(index);
    // Changed in memory only: finding this name in the result shows that it came from the pointer,
    // not from the file.
    open.name = QStringLiteral("Renamed, not saved yet");
    auto all = saved.all(&open);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(saved.decodes(), 1) << "only the other board's file is decoded";
    EXPECT_EQ(all[0].id, open.id);
    EXPECT_EQ(all[0].name, open.name);
    EXPECT_EQ(all[0].tiles.size(), 1u) << "diagrams left out as for a stored board";
    EXPECT_EQ(all[1].name, QStringLiteral("Other"));

    // Saved on every change, its file is never read while it is open.
    BoardStore::save(open);
    all = saved.all(&open);
    EXPECT_EQ(saved.decodes(), 1);
    // Without the live board its file is read as it is.
    all = saved.all();
    // One decode for Other earlier, plus one now for the open board's file.
    EXPECT_EQ(saved.decodes(), 2);
    EXPECT_EQ(all[0].name, open.name);
}

} // namespace
} // namespace vesk
