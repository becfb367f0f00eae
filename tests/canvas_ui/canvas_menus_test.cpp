// The canvas's context menus offscreen: which entries each tile, group and board state shows,
// and that choosing an entry carries its command out on the board.
#include "canvas/ui/canvas_menus.h"

#include "board/board_document.h"
#include "canvas/canvas_commands.h"
#include "canvas/selection.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

#include <memory>

using namespace vesk;

namespace {

Tile tileOf(const QString& kind, const QString& title)
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = QRectF(0, 0, 300, 200);
    return t;
}

// The entries of a menu as text: separators as "-", submenus as "title[entries]".
QString layout(const QMenu* menu)
{
    QStringList parts;
    for (const QAction* a : menu->actions()) {
        if (a->isSeparator())
            parts << "-";
        else if (a->menu())
            parts << a->text() + "[" + layout(a->menu()) + "]";
        else
            parts << a->text();
    }
    return parts.join(" | ");
}

QAction* entry(const QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = entry(a->menu(), text))
                return inner;
    }
    return nullptr;
}

class CanvasMenusTest : public ::testing::Test {
protected:
    void SetUp() override { commands.ask = [](const CanvasQuestion&) { return std::nullopt; }; }
    BoardDocument doc;
    Selection selection;
    CanvasCommands commands;
    CanvasMenus menus{&doc, &selection, &commands};
};

} // namespace

TEST_F(CanvasMenusTest, TileMenuEntriesFollowTheTile)
{
    Board board;
    board.repo = folderUrl("/home/me/app");
    Tile web = tileOf("web", "Web");
    Tile claude = tileOf("claude", "Claude 1");
    Tile copied = tileOf("codex", "Codex 1");
    copied.worktree = "vesk/codex-1";
    Tile shell = tileOf("shell", "Shell 1");
    Tile custom = tileOf("custom", "Custom");
    Tile lonely = tileOf("note", "Note");
    board.tiles = {web, claude, copied, shell, custom, lonely};
    board.groups = std::vector<Board::Group>{{QUuid::createUuid(), "Solo", {lonely.id}, {}}};
    doc.replace(board);

    const struct {
        QUuid tile;
        QString layout;
    } cases[] = {
        {web.id, "Rename… | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        {claude.id, "Rename… | Restart | Duplicate | Work in its own repo copy… | Fit to screen | - | "
                    "Add to group[Solo | - | New group…] | - | Close"},
        {copied.id, "Rename… | Restart | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        {shell.id, "Rename… | Restart | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        {custom.id, "Rename… | Restart | Duplicate | Fit to screen | - | Add to group[Solo | - | New group…] | - | Close"},
        // The only member of the only group: no other group, no separator, the leave entry.
        {lonely.id, "Rename… | Duplicate | Fit to screen | - | Add to group[New group…] | Leave group «Solo» | - | Close"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QMenu> menu(menus.tileMenu(c.tile));
        ASSERT_TRUE(menu);
        EXPECT_EQ(layout(menu.get()), c.layout);
    }
    EXPECT_EQ(menus.tileMenu(QUuid::createUuid()), nullptr);
}

TEST_F(CanvasMenusTest, EntriesCarryTheirCommandsOut)
{
    Board board;
    board.repo = folderUrl("/home/me/app");
    Tile a = tileOf("note", "A");
    Tile b = tileOf("note", "B");
    board.tiles = {a, b};
    const QUuid one = QUuid::createUuid();
    const QUuid two = QUuid::createUuid();
    board.groups = std::vector<Board::Group>{{one, "One", {a.id}, {}}, {two, "Two", {b.id}, {}}};
    doc.replace(board);

    std::unique_ptr<QMenu> tile(menus.tileMenu(a.id));
    entry(tile.get(), "Two")->trigger();
    EXPECT_EQ(doc.board().groups->size(), 1u) << "One emptied and dropped";
    EXPECT_EQ(doc.board().groups->at(0).members, (std::vector<QUuid>{b.id, a.id}));

    std::unique_ptr<QMenu> group(menus.groupMenu(two));
    EXPECT_EQ(layout(group.get()), "Order the group… | Rename… | - | Ungroup | Close all tiles…");
    entry(group.get(), "Ungroup")->trigger();
    EXPECT_TRUE(doc.board().groups->empty());
    EXPECT_EQ(doc.board().tiles.size(), 2u);
    EXPECT_EQ(menus.groupMenu(two), nullptr) << "the group is gone";

    // Cards close without a question.
    std::unique_ptr<QMenu> again(menus.tileMenu(b.id));
    entry(again.get(), "Close")->trigger();
    EXPECT_FALSE(doc.tile(b.id));
}

TEST_F(CanvasMenusTest, BackgroundMenuOffersOnlyWhatTheBoardCanTake)
{
    // Without a repository nothing can be added: only the view and the drawing are offered.
    doc.replace(Board{});
    std::unique_ptr<QMenu> bare(menus.backgroundMenu(QPointF(500, 500)));
    ASSERT_TRUE(bare);
    EXPECT_EQ(layout(bare.get()), "Paste | Shapes | More[All | 100%]");

    Board board;
    board.repo = folderUrl("/home/me/app");
    board.tiles = {tileOf("claude", "Claude 1")};
    doc.replace(board);
    int composed = 0;
    menus.hooks.compose = [&] { ++composed; };
    std::unique_ptr<QMenu> full(menus.backgroundMenu(QPointF(5000, 5000)));
    EXPECT_EQ(layout(full.get()), "Claude | Shell | Paste | Shapes | Group | More[Checklist | Kanban | Calendar | "
                                  "Agent questions | Orchestrator | All | 100%]");
    entry(full.get(), "Group")->trigger();
    EXPECT_EQ(composed, 1);

    // An orchestrator lands at the point and, with a console on the board, enters connect mode.
    entry(full.get(), "Orchestrator")->trigger();
    const Tile& orch = doc.board().tiles.back();
    EXPECT_EQ(orch.kind, "orchestrator");
    EXPECT_EQ(orch.frame.topLeft(), QPointF(5000, 5000));
    EXPECT_EQ(Orchestration::shared().connecting(), std::optional<QUuid>(orch.id));
    Orchestration::shared().setConnecting(std::nullopt);

    entry(full.get(), "Kanban")->trigger();
    EXPECT_EQ(doc.board().tiles.back().kind, "kanban");
}
