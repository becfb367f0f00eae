// The preset panel and the Mission Map view on a real board document: the start question,
// deploying with and without repository copies (real git), saving the layout; the map's
// header, its clicks and the notifications it leaves the board with.
#include "orchestration/ui/mission_map_view.h"
#include "orchestration/ui/preset_menu.h"

#include "board/board_document.h"
#include "shell/overlays.h"
#include "ui_kit/elided_label.h"
#include "common/settings.h"
#include "orchestration/orchestration.h"
#include "consoles/console_status.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "support/scripted_prompts.h"
#include "support/test_env.h"
#include "ui_kit/rail_button.h"
#include "common/prompts.h"
#include "consoles/profiles.h"
#include "support/wait.h"

#include <QAbstractButton>
#include <QFile>
#include <QApplication>
#include <QPointer>
#include <QLayout>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;

namespace {

// Runs git and waits for it. The result is true only when git ended within 30 seconds with exit
// code 0, so a git that can't be started also gives false. Standard output goes to out even when
// the command failed; error output is not handed back.
bool git(const QString& folder, const QStringList& args, QString* out = nullptr)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    // A commit needs an author, and the machine running the test may have none configured, so the
    // name and address are given on each call.
    p.start("/usr/bin/git", QStringList{"-c", "user.name=T", "-c", "user.email=t@example.com"} + args);
    const bool ok = p.waitForFinished(30000) && p.exitCode() == 0;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return ok;
}

// A board on a repository folder of its own, open in a registry of its own.
struct OpenedBoard {
    OpenBoard registry;
    test::TempDir folder;
    BoardDocument doc;
    OpenedBoard()
    {
        Board b;
        b.repo = folderUrl(QString::fromStdString(folder.path()));
        doc.replace(b);
        // The registry gets the address of doc, so an OpenedBoard has to stay where it was built.
        // The repository folder is set before this, so it is there from the moment the board
        // opens.
        registry.setDocument(&doc);
    }
    QString path() const { return QString::fromStdString(folder.path()); }
};

const Preset& named(const QString& name)
{
    for (const Preset& p : Preset::library())
        if (p.name == name)
            return p;
    // A misspelt or renamed preset ends the calling test as failed here, instead of letting it go
    // on with some other preset.
    throw std::runtime_error("no such preset");
}

} // namespace

TEST(PresetMenu, DescribesEachPreset)
{
    EXPECT_EQ(PresetMenu::detail(named("Autopilot")), "9 agents · kanban · preview · 👑 lead · autopilot loop · memory");
    EXPECT_EQ(PresetMenu::detail(named("Sprint Room")), "4 agents · kanban · orchestrator");
    EXPECT_EQ(PresetMenu::detail(named("Pair")), "2 agents");
    // One node that is a note: the line counts agents, not nodes, so this gives "0 agents" rather
    // than "1 agents".
    Preset none;
    none.nodes.push_back({"note", "N", {0, 40}, {10, 10}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    EXPECT_EQ(PresetMenu::detail(none), "0 agents");
}

// Every row fits the 300-wide panel: the name whole, the detail shortened with "…" when it is
// too long, and nothing pushed out of sight.
TEST(PresetMenu, RowsFitThePanelWithLongDetailsShortened)
{
    OpenedBoard board;
    PresetMenu menu(board.registry, 420, [] {}, nullptr);
    menu.show();
    // Lets the layout run, so that the rows have their real places and widths before they are
    // measured.
    QApplication::processEvents();
    int rows = 0;
    for (auto* button : menu.findChildren<QAbstractButton*>(QStringLiteral("preset"))) {
        auto* detail = button->findChild<ElidedLabel*>(QStringLiteral("detail"));
        ASSERT_NE(detail, nullptr);
        // The label's position is relative to its own parent, so it is mapped to the panel before
        // its right edge is compared with the panel's width.
        const QRect inMenu(detail->mapTo(&menu, QPoint()), detail->size());
        EXPECT_LE(inMenu.right(), menu.width()) << button->accessibleName().toStdString();
        // A label squeezed to nothing would pass the edge check above, so it must have some width
        // too.
        EXPECT_GT(detail->width(), 0) << button->accessibleName().toStdString();
        if (button->accessibleName() == QStringLiteral("Autopilot"))
            EXPECT_TRUE(detail->shownText().endsWith(QStringLiteral("\u2026"))) << detail->shownText().toStdString();
        if (button->accessibleName() == QStringLiteral("Pair"))
            EXPECT_EQ(detail->shownText(), QStringLiteral("2 agents"));
        ++rows;
    }
    // With no button called "preset" the loop would check nothing and still pass; the count rules
    // that out and asks for one row per library preset.
    EXPECT_EQ(rows, int(Preset::library().size()));
}

// Eight agents ask first; "Cancel" stamps nothing and leaves the panel as it was. A team that
// landed is announced on the next turn (the board then fits it).
TEST(PresetMenu, AsksBeforeStartingEightAgents)
{
    OpenedBoard board;
    test::ScriptedPrompts prompts;
    int done = 0;
    int landed = 0;
    PresetMenu menu(board.registry, 420, [&] { ++done; }, &prompts);
    menu.setLanded([&] { ++landed; });
    // The choice is static, shared by all panels and kept from one test to the next. It is turned
    // off here so that deploying stamps the tiles directly, without making worktrees first.
    PresetMenu::setCopies(false);

    // Answers are button indexes in the order of the question's buttons, here 0 for "Start" and 1
    // for "Cancel". The answer is set before deploy asks for it.
    prompts.answer(1);
    menu.deploy(named("Ship It"), {});
    ASSERT_EQ(prompts.asked.size(), 1u);
    EXPECT_EQ(prompts.asked[0].message, Preset::startQuestion(named("Ship It"))->first);
    EXPECT_EQ(prompts.asked[0].buttons, (QStringList{"Start", "Cancel"}));
    // The answer comes through the event loop. Without this wait the empty board below would only
    // show that nobody had answered yet.
    ASSERT_TRUE(test::waitFor([&] { return prompts.answered == 1; }));
    EXPECT_TRUE(board.doc.board().tiles.empty());
    EXPECT_EQ(done, 0);

    menu.deploy(named("Web Studio"), {});  // 5 agents: no question
    EXPECT_EQ(prompts.asked.size(), 1u);
    // Without a question the stamp happens inside deploy itself, one tile for each node of the
    // preset.
    EXPECT_EQ(board.doc.board().tiles.size(), named("Web Studio").nodes.size());
    EXPECT_EQ(done, 1);
    EXPECT_EQ(landed, 0) << "announced on the next turn";
    ASSERT_TRUE(test::waitFor([&] { return landed == 1; }));

    prompts.answer(0);
    menu.deploy(named("Ship It"), {});
    EXPECT_EQ(board.doc.board().tiles.size(), named("Web Studio").nodes.size()) << "stamped after the answer";
    // The second team is added to the first: the board ends with the nodes of both presets, and
    // nothing is replaced.
    ASSERT_TRUE(test::waitFor([&] {
        return board.doc.board().tiles.size() == named("Web Studio").nodes.size() + named("Ship It").nodes.size();
    }));
    // One call for Web Studio and one for the confirmed Ship It; the cancelled deploy added none.
    EXPECT_EQ(done, 2);
    ASSERT_TRUE(test::waitFor([&] { return landed == 2; }));
    EXPECT_EQ(Preset::startQuestion(named("Ship It"))->second,
              "«Ship It» opens 8 consoles at once — each one uses your account's limit.");
}

// The panel in its popover: while the start question is up the user clicks its buttons, which
// lie outside the popover; "Cancel" leaves the popover open with the panel as it was.
TEST(PresetMenu, ADeclinedStartQuestionKeepsThePopoverOpen)
{
    OpenedBoard board;
    QWidget window;
    window.resize(900, 700);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(850, 300, 30, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    // Answers "Cancel" by itself one turn of the event loop later, as a user would: deploy has
    // returned by then, and the mouse click reaches the window before the answer does.
    struct ClickingPrompts final : Prompts {
        QWidget* window = nullptr;
        int asked = 0;
        int answered = 0;
        void ask(const Question&, QObject* context, Then then) override
        {
            ++asked;
            QTimer::singleShot(0, context, [this, then] {
                // The click must come before then(): a popover still open at this moment would
                // take it as a click outside and could close.
                QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(20, 20)); // on "Cancel"
                ++answered;
                Answer cancel;
                cancel.button = 1;
                then(cancel);
            });
        }
    } prompts;
    prompts.window = &window;
    // The pointer turns null if the popover is deleted, which lets the check after the answer tell
    // a deleted popover from a hidden one.
    QPointer<RailPopover> popover = new RailPopover(anchor);
    int closed = 0;
    QObject::connect(popover, &RailPopover::closed, &window, [&] { ++closed; });
    int done = 0;
    auto* menu = new PresetMenu(board.registry, 420, [&] { ++done; }, &prompts, popover);
    popover->layout()->addWidget(menu);
    popover->open(PopoverSide::leading);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));

    menu->deploy(named("Ship It"), {});
    EXPECT_FALSE(popover->isVisible()) << "out of the way while the question is up";
    ASSERT_TRUE(test::waitFor([&] { return prompts.answered == 1; }));
    EXPECT_EQ(prompts.asked, 1);
    ASSERT_TRUE(popover);
    EXPECT_TRUE(popover->isVisible());
    // Being hidden for the question must not count as closing, so the signal may not have been
    // sent even once.
    EXPECT_EQ(closed, 0);
    EXPECT_EQ(done, 0);
    EXPECT_TRUE(board.doc.board().tiles.empty());
    popover->close();
}

// The lanes button clicked in the popover: the inspector and its popover take the inspector's
// height, one 28-point row per lane; back in the list they take the list's again.
TEST(PresetMenu, TheInspectorIsAsHighAsItsLanes)
{
    OpenedBoard board;
    // Profiles::shared() outlives the test and has its own picture of the folder, so the folder is
    // emptied first and then read again. "Work" is then created from a known start.
    std::filesystem::remove_all(QFile::encodeName(Profiles::root()).toStdString());
    Profiles::shared().reload();
    Profiles::shared().create(QStringLiteral("Work"));
    QWidget window;
    window.resize(900, 700);
    auto* anchor = new QWidget(&window);
    anchor->setGeometry(850, 300, 30, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QPointer<RailPopover> popover = new RailPopover(anchor);
    auto* menu = new PresetMenu(board.registry, 420, [] {}, nullptr, popover);
    popover->layout()->addWidget(menu);
    popover->open(PopoverSide::leading);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover));
    // Taken while the list is shown: the inspector must come out lower than this, and going back
    // must restore exactly this height.
    const int listHeight = popover->height();

    const Preset pair = named("Pair");
    ASSERT_EQ(pair.lanes().size(), 2u);
    QAbstractButton* lanesButton = nullptr;
    // The lanes buttons all share one object name, so the right one is found through the preset
    // button beside it, under the same parent, whose accessible name is the preset's.
    for (QAbstractButton* b : menu->findChildren<QAbstractButton*>("lanes"))
        if (b->parentWidget()->findChild<QAbstractButton*>("preset")->accessibleName() == pair.name)
            lanesButton = b;
    ASSERT_TRUE(lanesButton);
    QTest::mouseClick(lanesButton, Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return menu->editing().has_value(); }));
    const QList<QAbstractButton*> lanes = menu->findChildren<QAbstractButton*>("lane");
    ASSERT_EQ(lanes.size(), 2);
    ASSERT_TRUE(test::waitFor([&] { return lanes[0]->isVisible() && popover->height() < listHeight; }))
        << "the popover stays " << popover->height() << " high";
    // The two lane rows lie one under the other, 28 points apart.
    EXPECT_EQ(lanes[1]->parentWidget()->y() - lanes[0]->parentWidget()->y(), 28);
    // The popover holds the inspector's header, its rows, the divider and Deploy, no more.
    auto* deploy = menu->findChild<QAbstractButton*>("deploy");
    ASSERT_TRUE(deploy);
    // Room left between the bottom of Deploy and the bottom of the popover. If Deploy ended at 190
    // in a popover 200 high, this would be 10 and pass; a popover that kept the list's height
    // would leave far more.
    const int below = popover->height() - (deploy->mapTo(popover, QPoint(0, deploy->height())).y());
    EXPECT_LE(below, 16) << "empty room under Deploy";

    QTest::mouseClick(menu->findChild<QAbstractButton*>("back"), Qt::LeftButton);
    ASSERT_TRUE(test::waitFor([&] { return !menu->editing() && popover->height() == listHeight; }))
        << popover->height() << " against " << listHeight;
    popover->close();
    // The same order as at the start, files first and then the reload, so that "Work" stays
    // neither on disk nor in the shared object for later tests.
    std::filesystem::remove_all(QFile::encodeName(Profiles::root()).toStdString());
    Profiles::shared().reload();
}

// With "own copy for each agent" the lanes get worktrees made on a worker while the board
// stays free; the stamp lands when they are made.
TEST(PresetMenu, DeploysWithRepositoryCopies)
{
    OpenedBoard board;
    ASSERT_TRUE(git(board.path(), {"init", "-q", "-b", "main"}));
    // A worktree is checked out from a commit, and a fresh repository has none; an empty commit is
    // enough.
    ASSERT_TRUE(git(board.path(), {"commit", "-q", "--allow-empty", "-m", "first"}));
    PresetMenu::setCopies(true);
    PresetMenu menu(board.registry, 420, [] {}, nullptr);
    menu.deploy(named("Feature Squad"), {});
    EXPECT_TRUE(board.doc.board().tiles.empty()) << "the copies are still being made";
    EXPECT_FALSE(PresetDeploy::note().isEmpty());
    ASSERT_TRUE(test::waitFor([&] { return !board.doc.board().tiles.empty(); }, 60000));
    // The setting would otherwise carry over to the tests that run after this one.
    PresetMenu::setCopies(false);
    for (const Tile& t : board.doc.board().tiles)
        EXPECT_TRUE(t.worktree && t.cwd.contains("/.vesk/worktrees/")) << t.title.toStdString();
    QString listed;
    ASSERT_TRUE(git(board.path(), {"worktree", "list", "--porcelain"}, &listed));
    // Git's porcelain list starts each entry with "worktree " and includes the main folder, so 5
    // means four copies plus the repository itself.
    EXPECT_EQ(listed.count("worktree "), 5);
    EXPECT_TRUE(PresetDeploy::note().isEmpty()) << PresetDeploy::note().toStdString();
}

TEST(PresetMenu, SavesTheLayoutOnlyFromABoardWithTiles)
{
    OpenedBoard board;
    int done = 0;
    {
        PresetMenu menu(board.registry, 420, [&] { ++done; }, nullptr);
        auto* save = menu.findChild<QAbstractButton*>("save");
        ASSERT_TRUE(save);
        EXPECT_FALSE(save->isEnabled());
    }
    // The first panel is gone by now; the one that saves is built only after the board has a tile.
    board.doc.edit([](BoardDocument::Edit& e) {
        Tile t;
        t.kind = "claude";
        t.title = "Claude 1";
        t.frame = {0, 0, 640, 420};
        e.insert(t);
    });
    PresetMenu menu(board.registry, 420, [&] { ++done; }, nullptr);
    // The store is shared and may already hold layouts, so the test compares with the count before
    // saving, not with a fixed number.
    const auto before = PresetStore::shared().saved().size();
    menu.saveLayout();
    EXPECT_EQ(PresetStore::shared().saved().size(), before + 1);
    EXPECT_EQ(done, 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(menu.findChildren<QAbstractButton*>("delete").size() >= 1);
    // Takes the saved layout out again, since the shared store outlives this test.
    PresetStore::shared().remove(PresetStore::shared().saved().back().id);
}

// The map: counts, chips, the empty notices; a group card opens, switches and closes the
// inspector; leaving the map frames or focuses on the next turn, after closing it.
TEST(MissionMapView, ShowsTheTeamAndLeavesForTheBoard)
{
    Tile a;
    a.kind = "claude";
    a.title = "Claude 1";
    Tile b = a;
    // Copying a tile copies its id as well; without a new one both agents would be the same tile
    // to the groups and the map.
    b.id = QUuid::createUuid();
    b.title = "Claude 2";
    Board::Group crew{QUuid::createUuid(), "Crew", {a.id, b.id}, std::nullopt};
    Board::Group other{QUuid::createUuid(), "Other", {b.id}, std::nullopt};
    Tile orch;
    orch.kind = "orchestrator";
    orch.title = "Orchestrator 1";
    orch.links = std::vector<QUuid>{crew.id};
    test::OrdersSet orders;
    OpenBoard open;
    Overlays overlays;

    MissionMapView view(open, orders->consoles(), overlays);
    view.resize(1088, 700);
    EXPECT_EQ(view.emptyNotice(), "No agents on the board yet — add Claude or an agent team.");
    Board board;
    board.tiles = {a, b, orch};
    board.groups = std::vector<Board::Group>{crew, other};
    BoardDocument document(board);
    open.setDocument(&document);
    orders->consoles().setStatus({{a.id, AgentStatus::working}});
    // The view has not been shown, so the test asks for the redraw itself.
    view.refresh();
    // Claude 2 belongs to both groups but counts once, and the orchestrator is not counted as an
    // agent.
    EXPECT_EQ(view.counts(), "agents: 2 · groups: 2");
    EXPECT_EQ(view.chipText(MissionMap::Filter::working), "Working  1");
    view.setFilter(MissionMap::Filter::needsYou);
    EXPECT_EQ(view.emptyNotice(), "Nobody matches this filter");
    // Back to all, so that the cards clicked below are on the canvas.
    view.setFilter(MissionMap::Filter::all);

    MissionMapCanvas* map = view.canvas();
    map->resize(920, 400);
    const auto crewCard = map->cardCentre(crew.id);
    ASSERT_TRUE(crewCard);
    // The left edge 326.67 plus half the width 266.67 gives 460, the middle of the 920-wide
    // canvas.
    EXPECT_NEAR(crewCard->x(), 326.67 + 266.67 / 2, 0.01);
    map->clickAt(*crewCard);
    EXPECT_EQ(view.inspected(), crew.id);
    ASSERT_TRUE(view.inspector());
    map->clickAt(*map->cardCentre(other.id));
    EXPECT_EQ(view.inspected(), other.id);
    // A second click on the group already inspected closes the inspector, where a click on another
    // group switched it.
    map->clickAt(*map->cardCentre(other.id));
    EXPECT_FALSE(view.inspected());
    map->clickAt(QPointF(crewCard->x(), crewCard->y() + 19));  // between two cards
    EXPECT_FALSE(view.inspected());

    QList<QUuid> framed;
    std::optional<QUuid> focused;
    // Declared after framed and focused, so it is destroyed before them and its connections end
    // while both still exist.
    QObject receiver;
    QObject::connect(&view, &MissionMapView::frameRequested, &receiver, [&](const QList<QUuid>& ids) { framed = ids; });
    QObject::connect(&view, &MissionMapView::focusRequested, &receiver, [&](const QUuid& id) { focused = id; });
    overlays.setOpen(Overlays::Studio::missionMap, true);
    // Has to follow setOpen, because opening the map clears what was inspected, as the end of this
    // test shows.
    view.inspect(crew.id);
    auto* frame = view.inspector()->findChild<QAbstractButton*>("frameTeam");
    ASSERT_TRUE(frame);
    frame->click();
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::missionMap)) << "closed at once";
    EXPECT_TRUE(framed.isEmpty()) << "the canvas moves on the next turn";
    ASSERT_TRUE(test::waitFor([&] { return !framed.isEmpty(); }, 20000));
    EXPECT_EQ(framed, (QList<QUuid>{a.id, b.id}));

    map->clickAt(*map->cardCentre(b.id));
    ASSERT_TRUE(test::waitFor([&] { return focused.has_value(); }, 20000));
    EXPECT_EQ(focused, b.id);
    // The wait below ends as soon as framed is not empty, so the earlier team must be cleared or
    // it would end at once on the old value.
    framed.clear();
    map->clickAt(*map->cardCentre(orch.id));
    ASSERT_TRUE(test::waitFor([&] { return !framed.isEmpty(); }, 20000));
    EXPECT_EQ(framed, QList<QUuid>{orch.id}) << "an orchestrator is framed, not focused";

    // Opening again starts afresh.
    view.setQuery("cla");
    // The map was closed by the clicks above and the query was set while it was closed, so the
    // empty query shows that opening itself resets it.
    overlays.setOpen(Overlays::Studio::missionMap, true);
    EXPECT_EQ(view.query(), "");
    EXPECT_FALSE(view.inspected());
}
