// The channel to the open board: commands reach the open board's document with or without a
// canvas, say whether they applied, and the hold on the open board registers, saves and
// unregisters.
#include "board/board_document.h"
#include "common/record_text.h"
#include "orchestration/board_hold.h"
#include "orchestration/canvas_command.h"
#include "orchestration/command_channel.h"
#include "orchestration/open_board.h"

#include "board/board_json.h"
#include "board/board_store.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

Board boardOf(int tiles)
{
    Board b;
    b.repo = folderUrl(QStringLiteral("/home/me/open board"));
    for (int i = 0; i < tiles; ++i) {
        Tile t;
        t.kind = "claude";
        t.title = QStringLiteral("Claude %1").arg(i + 1);
        b.tiles.push_back(t);
    }
    return b;
}

const auto newSession = [](const QUuid& s) { return [s](Tile& t) { t.sessionID = s; }; };

TEST(CommandChannel, CommandsEditTheOpenBoardAndSayWhetherTheyApplied)
{
    OpenBoard open;
    CommandChannel o(open);
    const QUuid session = QUuid::createUuid();
    EXPECT_FALSE(o.send(Canvas::Command::update(QUuid::createUuid(), newSession(session)))) << "no board open";

    BoardDocument doc(boardOf(2));
    open.setDocument(&doc);
    const QUuid first = doc.board().tiles[0].id;
    const QUuid second = doc.board().tiles[1].id;

    // No canvas: the document is edited all the same.
    EXPECT_TRUE(o.send(Canvas::Command::update(first, newSession(session), BoardDocument::Part::session)));
    EXPECT_EQ(doc.tile(first)->sessionID, session);
    EXPECT_FALSE(o.send(Canvas::Command::update(QUuid::createUuid(), newSession(session))));
    EXPECT_EQ(doc.revision(), 1);

    // A canvas that is installed carries commands out itself and answers for them. When a
    // second canvas takes over, the first one going leaves the second installed; the second
    // going hands the commands back to the document.
    std::vector<Canvas::Command::Kind> seen;
    int oldCanvas = 0;
    int newCanvas = 0;
    int refused = 0;
    o.install(&oldCanvas, [&](const Canvas::Command&) { return ++refused, false; });
    o.install(&newCanvas, [&](const Canvas::Command& c) {
        seen.push_back(c.kind);
        return CommandChannel::apply(doc, c);
    });
    o.uninstall(&oldCanvas);
    o.uninstall(nullptr);
    EXPECT_TRUE(o.send(Canvas::Command::close(second)));
    EXPECT_EQ(refused, 0);
    o.uninstall(&newCanvas);
    EXPECT_EQ(seen, std::vector<Canvas::Command::Kind>{Canvas::Command::Kind::close});
    EXPECT_TRUE(o.send(Canvas::Command::update(first, newSession(QUuid::createUuid()), BoardDocument::Part::session)));
    EXPECT_EQ(seen.size(), 1u) << "no canvas installed any more";
    EXPECT_FALSE(doc.tile(second));
    EXPECT_FALSE(o.send(Canvas::Command::close(second))) << "already gone";

    // Another board open: commands go to it.
    BoardDocument other(boardOf(1));
    open.setDocument(&other);
    EXPECT_FALSE(o.send(Canvas::Command::close(first)));
    EXPECT_TRUE(o.send(Canvas::Command::close(other.board().tiles[0].id)));
    EXPECT_TRUE(other.board().tiles.empty());
    EXPECT_TRUE(doc.tile(first));
}

TEST(BoardHold, RegistersWhileItLivesAndWritesAPendingSaveWhenItGoes)
{
    OpenBoard registry;
    CommandChannel channel(registry);
    Board board = boardOf(1);
    const QUuid tile = board.tiles[0].id;
    const std::string path = BoardStore::dir().toStdString() + "/" + uuidText(board.id) + ".json";
    {
        BoardHold open(registry, board);
        EXPECT_EQ(registry.document(), &open.document());
        EXPECT_TRUE(channel.send(
            Canvas::Command::update(tile, [](Tile& t) { t.title = "Renamed by a hook"; })));
        EXPECT_TRUE(open.saver().pending());
        EXPECT_TRUE(test::readFile(path).empty());
    }
    EXPECT_EQ(registry.document(), nullptr);
    const auto saved = decodeBoard(test::readFile(path));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->tile(tile)->title, "Renamed by a hook");
}

} // namespace
} // namespace vesk
