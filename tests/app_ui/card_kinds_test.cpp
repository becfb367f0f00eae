// The application started as main() starts it, on a board saved with a tile of every card kind:
// each tile shows its card, none the placeholder of a kind that registered too late.
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QUrl>

namespace vesk {
namespace {

TEST(CardKindsAtStart, EveryCardOfASavedBoardIsAliveAfterARestart)
{
    const struct {
        const char* kind;
        const char* card;
    } cases[] = {
        {"branches", "vesk::BranchesCard"},    {"document", "vesk::DocumentCard"},
        {"calendar", "vesk::CalendarCardView"}, {"checklist", "vesk::ChecklistCardView"},
        {"kanban", "vesk::KanbanCardView"},     {"inbox", "vesk::InboxCardView"},
        {"code", "vesk::CodeCard"},             {"note", "vesk::NoteTile"},
    };
    test::clearBoards();
    test::TempDir repo;
    std::vector<Tile> tiles;
    for (const auto& c : cases) {
        Tile t = test::tile(QString::fromLatin1(c.kind));
        t.cwd = QString::fromStdString(repo.path());
        tiles.push_back(t);
        // Whatever an earlier test of this process registered: the start registers it.
        TileContent::registerFactory(t.kind, {});
    }
    const Board saved = test::board(QUrl::fromLocalFile(QString::fromStdString(repo.path())), QStringLiteral("Cards"), tiles);
    BoardStore::save(saved);

    Orchestration orchestration;
    auto app = std::make_unique<AppRoot>(orchestration);
    if (app->welcome().isOpen())
        app->welcome().close();
    app->show();
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        SCOPED_TRACE(cases[i].kind);
        TileView* view = app->bridge().sync().tileView(tiles[i].id);
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->contentWidget());
        EXPECT_STREQ(view->contentWidget()->metaObject()->className(), cases[i].card);
    }
    Startup::finish(app->lifecycle(), &app->consoles());
    app.reset();
    QCoreApplication::processEvents();
}

} // namespace
} // namespace vesk
