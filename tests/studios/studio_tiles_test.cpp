// The tiles the studios put on the board.
#include "board/board.h"
#include "studios/code/studio_tiles.h"
#include "support/test_env.h"

#include <QDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Builds tiles from files, a folder and a document's text, and checks their kind, size, title and
// text and where they land. A call returns an optional tile and does not put it on the board; the
// caller appends it, and later placements then have to avoid it. The board needs a repository for
// file tiles: a default board yields none.
Board boardAt(const std::string& repo)
{
    Board b;
    b.repo = QUrl::fromLocalFile(QString::fromStdString(repo) + "/");
    return b;
}

} // namespace

TEST(StudioTiles, FileTilesByKind)
{
    test::TempDir dir;
    std::string lines;
    // Two lines more than the limit, so the cut really happens.
    for (int i = 1; i <= 5002; ++i)
        lines += "line " + std::to_string(i) + "\n";
    test::writeFile(dir.file("long.c"), lines);
    test::writeFile(dir.file("notes.md"), "# n");
    // The length is explicit because the text contains a NUL, where a plain C string would end: 9
    // bytes up to the line feed, the NUL and 2 more make 12.
    test::writeFile(dir.file("paper.pdf"), std::string("%PDF-1.4\n\0\xe2\xe3", 12));
    test::writeFile(dir.file("blob.bin"), std::string("\0\1\2", 3));
    QDir().mkpath(QString::fromStdString(dir.file("sub")));
    const Board board = boardAt(dir.path());
    const BoardOps::Placement placement;
    const struct {
        const char* name;
        const char* kind;
        QSizeF size;
    } cases[] = {
        {"long.c", "code", {620, 460}}, {"notes.md", "note", {520, 600}}, {"paper.pdf", "file", {520, 680}},
        {"blob.bin", "file", {260, 300}}, {"sub", "folder", {340, 420}},
    };
    for (const auto& c : cases) {
        const auto tile = StudioTiles::fileTile(board, placement, QString::fromStdString(dir.file(c.name)));
        ASSERT_TRUE(tile) << c.name;
        EXPECT_EQ(tile->kind, c.kind) << c.name;
        EXPECT_EQ(tile->frame.size(), c.size) << c.name;
        EXPECT_EQ(tile->title, c.name);
        // The working directory comes without the slash that boardAt() puts at the end of the URL.
        EXPECT_EQ(tile->cwd, QString::fromStdString(dir.path()));
    }
    const auto code = StudioTiles::fileTile(board, placement, QString::fromStdString(dir.file("long.c")));
    // Cut after 5000 lines, with a note saying so.
    EXPECT_EQ(code->text->count('\n'), 5000);
    EXPECT_TRUE(code->text->endsWith("line 5000\n\u2026 cut after 5000 lines"));
    EXPECT_FALSE(StudioTiles::fileTile(Board{}, placement, QString::fromStdString(dir.file("long.c"))));
}

// New tiles land clear of the tiles already there (grown by 20) and of the drawings.
TEST(StudioTiles, PlacedClearOfTilesAndDrawings)
{
    test::TempDir dir;
    test::writeFile(dir.file("a.c"), "int a;\n");
    Board board = boardAt(dir.path());
    BoardOps::Placement placement;
    placement.drawings = {QRectF(700, 0, 300, 300)};
    // File and document tiles alternate, so tiles of different sizes have to fit around each
    // other.
    for (int i = 0; i < 4; ++i) {
        auto tile = i % 2 ? StudioTiles::documentTile(board, placement, "Doc", "# Doc")
                          : StudioTiles::fileTile(board, placement, QString::fromStdString(dir.file("a.c")));
        ASSERT_TRUE(tile);
        // Growing a tile by 20 on each side demands that gap: one spanning 0 to 620 blocks -20 to
        // 640. Rectangles that merely touch do not intersect, so a gap of exactly 20 passes.
        for (const Tile& t : board.tiles)
            EXPECT_FALSE(t.frame.adjusted(-20, -20, 20, 20).intersects(tile->frame)) << i;
        EXPECT_FALSE(placement.drawings[0].intersects(tile->frame)) << i;
        // Without this the next round would be placed on an empty board and prove nothing.
        board.tiles.push_back(*tile);
    }
    EXPECT_EQ(board.tiles[1].kind, "document");
    EXPECT_EQ(board.tiles[1].frame.size(), QSizeF(560, 640));
    EXPECT_EQ(board.tiles[1].text, "# Doc");
}
