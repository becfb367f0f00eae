// The chrome round the board inside a real window: which layers show for the board on screen,
// the top bar's waiting walk, live count, project menu and Close with the leave question, what
// each rail item arms or opens, the zoom control's posts and the empty board's zoom reset.
#include "app/board_lifecycle.h"
#include "app/chrome_rules.h"
#include "app/home_fixture.h"
#include "board/agent.h"
#include "board/board_ops.h"
#include "shell/overlays.h"
#include "shell/spawner.h"
#include "ui_kit/chrome_chip.h"
#include "app/ui/content_layers.h"
#include "app/ui/empty_board.h"
#include "app/ui/left_rail.h"
#include "app/ui/main_window.h"
#include "ui_kit/rail_button.h"
#include "app/ui/right_rail.h"
#include "app/ui/top_bar.h"
#include "app/ui/zoom_control.h"
#include "app/ui/git_badge.h"
#include "app/ui/hints.h"
#include "app/ui/workspace_tabs.h"
#include "app/install/orders_installer.h"
#include "orders/ui/command_bar.h"
#include "app/welcome.h"
#include "board/board_json.h"
#include "common/settings.h"
#include "consoles/profiles.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "support/board_owners.h"
#include "support/wait.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/orders_set.h"
#include "app/git_badge_model.h"
#include "app/install/git_installer.h"
#include "git/ui/git_panel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QScreen>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <memory>

namespace vesk {
namespace {

using test::board;
using test::Folder;
using test::tile;

// Every post of one event, with its payload.
// What the window asked of the board view through one of its one-argument signals, in order.
template <class T> struct Requests {
    // The connection's receiver: when this recorder goes at the end of a test, the connection goes
    // too, so the window, which is torn down later, cannot push into a vector that no longer
    // exists.
    QObject context;
    std::vector<T> seen;
    // The signal's argument type is deduced apart from T, so a signal that passes `const QString&`
    // can still fill a vector of QString.
    template <class A> Requests(MainWindow& window, void (MainWindow::*signal)(A))
    {
        // The lambda holds `this`, so a recorder has to stay where it was built; its QObject
        // member already forbids copying. Sender and receiver share a thread, so a post is in
        // `seen` before the emitting call returns.
        QObject::connect(&window, signal, &context, [this](A a) { seen.push_back(a); });
    }
};

// Gives a test a real window on boards of its own. A test prepares its folders and saved boards,
// calls start(), then drives the lifecycle, the overlays and the buttons and reads the chrome back
// through layers() and bar(). Those two are usable only after start(), which is what builds the
// window.
class ChromeTest : public testing::Test {
protected:
    // Cleared before the test as well as after it: a board left behind by another test of this
    // process could be the one start() opens, and would spoil the counts of saved boards.
    void SetUp() override { test::clearBoards(); }
    void TearDown() override
    {
        // The window holds a plain pointer to the lifecycle, so it has to go first.
        window.reset();
        life.reset();
        test::clearBoards();
    }

    // A window on `open` (saved first when given), answering the leave question with `answer`.
    void start(std::optional<Board> open = std::nullopt)
    {
        // Without a board, the lifecycle opens whatever the test saved itself, or a board without
        // a repository when nothing is saved.
        if (open)
            test::saveNewestFirst({*open});
        // The lifecycle is started before the window exists, so the window is built on a board
        // that is already open and takes a pointer that is already valid.
        life = std::make_unique<BoardLifecycle>(owned.orchestration.openBoard());
        life->start();
        window = std::make_unique<MainWindow>(owners.state, owners.welcome, owners.feedback, orders.orders, life.get(),
                                              &owned.orchestration.connectMode(), &owned.consoles);
        // Takes the place of the dialog. Agreeing means calling `leave`, declining means just not
        // calling it. It answers inside the click, so a test can check the outcome on the next
        // line.
        life->setLeaveQuestion([this](const Board&, std::function<void()> leave) {
            ++asked;
            if (answer)
                leave();
        });
        window->show();
        // A fatal assertion leaves only the function it stands in: if the window is not exposed,
        // the test fails but its body still runs on after start().
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ContentLayers& layers() { return *window->layers(); }
    TopBar& bar() { return *layers().topBar(); }

    // Declared ahead of the lifecycle and the window, which are handed references and pointers
    // into it: members are destroyed in reverse order, so it outlives both.
    test::BoardOwners owned;
    Overlays& overlays() { return owners.state.overlays; }
    Spawner& spawner() { return owners.state.spawner; }
    Chrome::DrawingTool& drawingTool() { return owners.state.drawingTool; }

    // The window's own state, built before the window.
    test::WindowOwners owners;
    std::unique_ptr<BoardLifecycle> life;
    // The orders owners the window reads, built before it.
    test::OrdersSet orders;
    std::unique_ptr<MainWindow> window;
    // Read when the question is asked, not when start() installs it, so a test can change the
    // reply between two clicks.
    bool answer = true;
    int asked = 0;
};

// One window is led through a row of states: no repository, an empty board, a board with a tile, a
// studio, the home screen. A step builds on the state the one before it left, so the order
// matters.
TEST_F(ChromeTest, LayersFollowTheBoardOnScreen)
{
    start();
    // Nothing was saved, so the lifecycle has to come up without a repository; the checks below
    // mean nothing otherwise.
    ASSERT_FALSE(life->board().repo);
    EXPECT_TRUE(layers().visible(Layer::centreCard));
    EXPECT_TRUE(layers().openRepoCard()->isVisible());
    EXPECT_TRUE(bar().isVisible());
    EXPECT_TRUE(layers().leftRail()->isVisible());
    EXPECT_TRUE(layers().rightRail()->isVisible());
    // Satisfied when either the rail or its panel is disabled; it does not ask for both.
    EXPECT_FALSE(layers().leftRail()->isEnabled() && layers().leftRail()->panel()->isEnabled())
        << "no repository: the rails are disabled";

    Folder repo(QStringLiteral("proj"));
    ASSERT_TRUE(life->open(board(repo.url, std::nullopt)));
    ASSERT_TRUE(test::waitFor([&] { return layers().emptyBoard()->isVisible(); }, 20000)) << "the empty board's hint never showed";
    EXPECT_FALSE(layers().openRepoCard()->isVisible());
    EXPECT_TRUE(layers().rightRail()->panel()->isEnabled());
    EXPECT_TRUE(layers().zoomControl()->isVisible());

    // An armed card with its own place action hides the empty board; an armed console does not.
    spawner().setArmed(Chrome::planningCard(QStringLiteral("kanban"), QStringLiteral("Kanban")));
    EXPECT_FALSE(layers().emptyBoard()->isVisible());
    // This replaces the armed kanban card by a console, and the hint comes back although something
    // is still armed.
    Chrome::toggleConsole(spawner(), Agent::shell(), std::nullopt, QStringLiteral("Shell"));
    EXPECT_TRUE(layers().emptyBoard()->isVisible());
    // Disarmed again, so that the tile inserted next is the only thing that can hide the hint.
    spawner().setArmed(std::nullopt);

    // The layers are checked straight after the edit, with no turn of the event loop between: they
    // have to follow a change of the document at once.
    life->document().edit([](BoardDocument::Edit& e) { e.insert(tile(QStringLiteral("note"))); });
    EXPECT_FALSE(layers().emptyBoard()->isVisible());

    overlays().show([this] { overlays().setOpen(Overlays::Studio::code, true); });
    EXPECT_FALSE(layers().zoomControl()->isVisible());
    EXPECT_FALSE(layers().layer(Layer::mapAndZoom)->isVisible());
    // A studio leaves the rails in sight with their buttons disabled, while the home screen
    // further down hides the rails altogether.
    EXPECT_TRUE(layers().leftRail()->isVisible());
    EXPECT_FALSE(layers().leftRail()->panel()->isEnabled()) << "a studio covers the board";
    test::closeStudios(overlays());
    EXPECT_TRUE(layers().zoomControl()->isVisible());
    EXPECT_TRUE(layers().leftRail()->panel()->isEnabled());

    overlays().setOpen(Overlays::Studio::home, true);
    EXPECT_FALSE(layers().leftRail()->isVisible());
    EXPECT_FALSE(layers().rightRail()->isVisible());
    EXPECT_TRUE(bar().isVisible());
    EXPECT_FALSE(bar().homeChip()->isVisible());
    EXPECT_FALSE(bar().closeChip()->isVisible());
    EXPECT_TRUE(bar().projectButton()->isVisible());
    // The top bar stays above the home screen.
    QWidget* top = window->centralWidget()->childAt(bar().projectButton()->mapTo(window->centralWidget(),
                                                                                  bar().projectButton()->rect().center()));
    // childAt() gives the deepest widget at the point, which may be a part inside the button, so a
    // descendant counts as well. It gives null where no child lies, and the message then says so.
    EXPECT_TRUE(top == bar().projectButton() || bar().projectButton()->isAncestorOf(top))
        << (top ? top->metaObject()->className() : "nothing");
}

// The chrome's parts side by side, in window coordinates: none covers another, all inside. The
// first fault found, or nothing.
std::string notApart(QWidget* window, const std::vector<std::pair<const char*, QWidget*>>& parts)
{
    // Holds the parts that passed so far. A new part is compared with the earlier ones alone,
    // which meets every pair once: with three parts, the second is tested against the first and
    // the third against both.
    std::vector<std::pair<const char*, QRect>> rects;
    const auto text = [](const QRect& r) {
        return std::to_string(r.x()) + "," + std::to_string(r.y()) + " " + std::to_string(r.width()) + "x"
               + std::to_string(r.height());
    };
    for (const auto& [name, w] : parts) {
        // A hidden part passes unseen. A caller that needs a part to be on screen has to check its
        // visibility separately.
        if (!w->isVisible())
            continue;
        // mapTo() needs `window` to be an ancestor of the part. The callers pass the central
        // widget, so the coordinates in a message are relative to that.
        const QRect r(w->mapTo(window, QPoint(0, 0)), w->size());
        // A part may lie flush with the window's edge, since contains() accepts shared edges.
        if (!window->rect().contains(r))
            return std::string(name) + " leaves the window (" + text(r) + ")";
        // Touching is allowed, sharing a pixel is not: a part at x 0 with width 10 takes the
        // pixels 0 to 9, so a neighbour starting at x 10 does not intersect it.
        for (const auto& [other, o] : rects)
            if (r.intersects(o))
                return std::string(name) + " (" + text(r) + ") covers " + other + " (" + text(o) + ")";
        rects.emplace_back(name, r);
    }
    return {};
}

// Fills the chrome with its bulkiest contents, three workspace tabs, a long branch name, a mini
// map and the longest hint, then lays it out at a tight and at a roomy size.
TEST_F(ChromeTest, ChromeHoldsFromTheSmallestWindowUp)
{
    Folder repo(QStringLiteral("proj"));
    test::makeRepo(repo.path, QStringLiteral("feature/login-page"));
    const Board open = board(repo.url, QStringLiteral("Workspace 3"), {tile(QStringLiteral("claude"))});
    // Three boards of one repository, one of them without a name, give the strip its three tabs.
    test::saveNewestFirst({open, board(repo.url, QStringLiteral("Workspace 2")),
                           board(repo.url, std::nullopt, {tile(QStringLiteral("claude"))})});
    start(open);
    // The command bar is not built by the window itself, so it is installed here, before its input
    // can be checked against its neighbours.
    OrdersStack* stack = OrdersInstaller::install(*window, *life, orders.orders, owned.orchestration.commands());
    ASSERT_TRUE(stack);
    ASSERT_TRUE(test::waitFor([&] { return layers().gitBadge()->isVisible(); }, 20000)) << "the git badge never showed";
    ASSERT_TRUE(test::waitFor([&] { return bar().tabs()->tabViews().size() == 3u; }, 20000))
        << "the strip never showed three tabs, last " << testing::PrintToString(bar().tabs()->tabViews().size());
    CommandBar& commandBar = *stack->commandBar();
    // A panel the size of the canvas's mini map in its place above the zoom control, and the
    // longest hint in the chip beside it.
    auto* map = new QWidget;
    map->setFixedSize(200, 128);
    layers().setLayer(Layer::mapAndZoom, map);
    HintChip* hint = layers().hintChip();
    // Guards the loops below, which rotate the chip until a hint containing this word comes up:
    // without such a hint they would not end.
    ASSERT_TRUE(Chrome::hints(life->board()).join(u' ').contains(QStringLiteral("handoff")));

    // The roomy size comes last on purpose: the checks after the loop that labels are whole rely
    // on the window still being 1400×900.
    for (const QSize size : {QSize(800, 680), QSize(1400, 900)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "×" << size.height());
        window->resize(size);
        // The window system may grant a resize late, so the size is awaited rather than assumed.
        ASSERT_TRUE(test::waitFor([&] { return window->size() == size; }, 20000))
            << "the window never took its size, last " << window->width() << "×" << window->height();
        // The window having its size does not mean that the layout has followed; measuring before
        // the bar is as wide as its host would judge the old places.
        ASSERT_TRUE(test::waitFor([&] { return bar().width() == window->centralWidget()->width(); }, 20000))
            << "the bar never took the window's width, last " << bar().width() << " of "
            << window->centralWidget()->width();
        QWidget* host = window->centralWidget();

        // The top bar: its items, and each workspace tab, side by side.
        std::vector<std::pair<const char*, QWidget*>> top{
            {"home", bar().homeChip()},         {"project", bar().projectButton()}, {"add workspace", bar().tabs()->addButton()},
            {"close", bar().closeChip()},       {"live", bar().liveChip()},         {"usage", bar().usageChip()},
            {"settings", bar().settingsChip()}};
        const char* tabNames[] = {"tab 1", "tab 2", "tab 3"};
        // Indexing up to 2 is covered by the wait above for exactly three tabs.
        for (size_t i = 0; i < 3; ++i)
            top.emplace_back(tabNames[i], bar().tabs()->tabViews()[i]);
        // The layers are placed from the event loop after the resize, in more than one turn.
        QTRY_VERIFY2(notApart(host, top).empty(), notApart(host, top).c_str());
        // Tabs may be hidden when room is short, and notApart() skips hidden parts, so it would
        // also pass if the open workspace's tab were gone. This check rules that out.
        const bool selectedShown = std::any_of(bar().tabs()->tabViews().begin(), bar().tabs()->tabViews().end(),
                                               [](WorkspaceTab* t) { return t->isSelected() && t->isVisible(); });
        EXPECT_TRUE(selectedShown) << "the open workspace keeps its tab";

        // The bottom: the git badge and the zoom control beside the command bar's input, whose
        // orb and send button stay uncovered.
        const std::vector<std::pair<const char*, QWidget*>> bottom{{"command bar input", commandBar.capsule()},
                                                                   {"git badge", layers().gitBadge()},
                                                                   {"zoom control", layers().zoomControl()}};
        QTRY_VERIFY2(notApart(host, bottom).empty(), notApart(host, bottom).c_str());
        // The hint chip over them, showing the longest hint (it moves on every few seconds), and
        // the command bar stay clear of the mini map.
        while (!hint->hintText().contains(QStringLiteral("handoff")))
            hint->rotate();
        // A copy, because the hint and the map are no part of the plain bottom row checked above.
        auto withHint = bottom;
        withHint.insert(withHint.end(), {{"hint", hint}, {"mini map", map}});
        // (Qt's QTRY macros only leave the test body when they time out: these wait and fail.)
        EXPECT_TRUE(QTest::qWaitFor([&] {
            // Both have to be visible, or notApart() would skip them and pass for nothing. The
            // text is tested again because the chip's own timer may have turned to a shorter hint
            // during the wait.
            return hint->isVisible() && map->isVisible() && notApart(host, withHint).empty()
                && hint->hintText().contains(QStringLiteral("handoff"));
        })) << notApart(host, withHint);
    }
    // In a roomy window every label is whole.
    EXPECT_TRUE(bar().homeChip()->textsShown());
    EXPECT_EQ(layers().gitBadge()->shownText(), QStringLiteral("feature/login-page"));
    // The timer may have moved the chip on since the loop, so the long hint is brought back before
    // its text is compared.
    while (!hint->hintText().contains(QStringLiteral("handoff")))
        hint->rotate();
    // shownText() is what fits in the chip and hintText() the full hint; they are equal only when
    // nothing was cut.
    EXPECT_TRUE(QTest::qWaitFor([&] { return hint->shownText() == hint->hintText(); })) << hint->shownText().toStdString();
    for (WorkspaceTab* t : bar().tabs()->tabViews())
        EXPECT_EQ(t->shownName(), t->name());
}

TEST_F(ChromeTest, AttentionWalksTheWaitingTilesAndLiveCountSkipsShells)
{
    Folder repo(QStringLiteral("proj"));
    // Tile 1 is the shell, and tiles 0, 2 and 3 are the agents. The indexes used below refer to
    // this order.
    const Board b = board(repo.url, std::nullopt,
                          {tile(QStringLiteral("claude")), tile(QStringLiteral("shell")), tile(QStringLiteral("claude")),
                           tile(QStringLiteral("claude"))});
    start(b);
    ASSERT_EQ(life->board().id, b.id);
    EXPECT_FALSE(bar().attentionChip()->isVisible()) << "nobody waits";
    EXPECT_EQ(bar().liveChip()->label(), QStringLiteral("0 live"));

    const auto id = [&](int i) { return b.tiles[size_t(i)].id; };
    // The three agents wait while the shell works, so the attention chip has to show 3.
    orders->consoles().setStatus({{id(0), AgentStatus::needsYou},
                                {id(2), AgentStatus::needsYou},
                                {id(3), AgentStatus::needsYou},
                                {id(1), AgentStatus::working}});
    // Tiles 0, 1 and 2 get a console and tile 3 gets none. Of the three consoles one is the
    // shell's, which leaves 2 live. Tile 3 still counts as waiting, so the two chips draw on
    // different sources: status for one, consoles for the other.
    TerminalSession consoles[3];
    for (int i = 0; i < 3; ++i)
        orders.table.insert(id(i), &consoles[i]);
    ASSERT_TRUE(bar().attentionChip()->isVisible());
    EXPECT_EQ(bar().attentionChip()->label(), QStringLiteral("3 waiting"));
    EXPECT_EQ(bar().liveChip()->label(), QStringLiteral("2 live"));

    Requests<QUuid> focus(*window, &MainWindow::focusRequested);
    // Four clicks on three waiting tiles, so the last one shows that the walk starts over at tile
    // 0.
    for (int i = 0; i < 4; ++i)
        QTest::mouseClick(bar().attentionChip(), Qt::LeftButton);
    EXPECT_EQ(focus.seen, (std::vector<QUuid>{id(0), id(2), id(3), id(0)}));

    // With the home screen open one click closes it and focuses the next tile.
    overlays().setOpen(Overlays::Studio::home, true);
    QTest::mouseClick(bar().attentionChip(), Qt::LeftButton);
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::home));
    // The walk remembers its place across the home screen: the fourth click ended on tile 0, so
    // this one goes on to tile 2.
    EXPECT_EQ(focus.seen.back(), id(2));

    // The code studio staying open (its question answered "stay") focuses nothing.
    overlays().setDiscardQuestion([](std::function<void()>) {});
    // The question just set is handed a function that would go ahead; it drops it, which amounts
    // to answering "stay".
    overlays().setOpen(Overlays::Studio::code, true);
    QTest::mouseClick(bar().attentionChip(), Qt::LeftButton);
    // Takes the refusing answer away again, so closing a studio is no longer held up by it.
    overlays().setDiscardQuestion({});
    // Four clicks of the walk and the one over the home screen make five; the refused click adds
    // none.
    EXPECT_EQ(focus.seen.size(), 5u);
}

TEST_F(ChromeTest, AConsoleChangingStatusWakesTheGitBadgeThatPausedItsReading)
{
    Folder repo(QStringLiteral("proj"));
    test::makeRepo(repo.path, QStringLiteral("main"));
    const Board b = board(repo.url, std::nullopt, {tile(QStringLiteral("claude"))});
    start(b);
    GitBadgeModel& badge = layers().gitBadge()->model();
    ASSERT_TRUE(test::waitFor([&] { return layers().gitBadge()->isVisible(); }, 20000)) << "the git badge never showed";
    // Nothing reaches the window: passes that find nothing new pause the reading.
    ASSERT_TRUE(test::waitFor([&] { return !badge.polling(); }, 40000)) << "the reading never paused";

    // An agent starts a turn and writes a file: the status moving reads again.
    QFile file(repo.path + QStringLiteral("/written-by-agent.txt"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x\n");
    file.close();
    // The file by itself is no signal to the window; the new status is what has to restart the
    // reading. It is checked on the next line without a turn of the event loop.
    orders->consoles().setStatus({{b.tiles[0].id, AgentStatus::working}});
    EXPECT_TRUE(badge.polling());
    // The file just written is the one change to be counted, which proves that a new reading took
    // place and not merely that polling was switched on.
    ASSERT_TRUE(test::waitFor([&] { return badge.state().changes == 1; }, 20000))
        << "the badge never counted the change, last " << testing::PrintToString(badge.state().changes);
}

// The git panel fades in: a picture of it stands in its place, hidden meanwhile. The panel shown
// then is the one made when the studio opened (one reading of the repository per opening); the
// next opening makes a new one.
TEST_F(ChromeTest, TheGitPanelIsMadeOncePerOpeningThoughItsPlaceHidesWhileItFadesIn)
{
    Folder repo(QStringLiteral("proj"));
    test::makeRepo(repo.path, QStringLiteral("main"));
    start(board(repo.url, std::nullopt));
    // Installing is what fills the git layer, so it has to come before the layer is looked up and
    // cast.
    GitInstaller::install(&layers(), nullptr, owned.orchestration.openBoard(), overlays());
    auto* slot = qobject_cast<GitPanelSlot*>(layers().layer(Layer::gitPanel));
    ASSERT_NE(slot, nullptr);
    // Counts how often the watched widget is hidden. Fading in hides the place for a moment, and
    // that could be over before a check of isVisible() ever saw it.
    struct Hides : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // The comparison adds 1 for a Hide event and 0 for others. Returning false lets the
            // event go on to the widget as usual.
            count += event->type() == QEvent::Hide;
            return false;
        }
    } hides;
    slot->installEventFilter(&hides);

    for (int opening = 1; opening <= 2; ++opening) {
        // Closing the panel in the round before hides the place too, so the count starts afresh,
        // or the second round would pass without a fade.
        hides.count = 0;
        overlays().setOpen(Overlays::Studio::git, true);
        // A QPointer turns null when its object is deleted, so the test can notice the panel's end
        // without touching freed memory. The panel has to exist as soon as setOpen() returns.
        const QPointer<GitPanel> made = slot->panel();
        ASSERT_FALSE(made.isNull()) << "opening " << opening;
        // Both halves are needed: a hide shows that the fade began, and being visible again shows
        // that it ended.
        ASSERT_TRUE(test::waitFor([&] { return hides.count > 0 && slot->isVisible(); }, 20000))
            << "opening " << opening << ": the panel never faded in";
        EXPECT_EQ(slot->panel(), made.data()) << "opening " << opening << ": the panel was made again";
        // The comparison above would also hold if both sides were null; this excludes it.
        ASSERT_FALSE(made.isNull());
        EXPECT_TRUE(made->isVisible());
        overlays().setOpen(Overlays::Studio::git, false);
        // The panel is not required to be gone at once, only in the end. Waiting for it also makes
        // sure that the next round's panel cannot be the old one.
        ASSERT_TRUE(test::waitFor([&] { return made.isNull(); }, 20000)) << "the closed panel stays";
    }
}

TEST_F(ChromeTest, CloseAsksThenSavesAndShowsHomeOverAnEmptyBoard)
{
    Folder repo(QStringLiteral("proj"));
    const Board b = board(repo.url, QStringLiteral("Mine"), {tile(QStringLiteral("note"))});
    start(b);
    // Renamed in the open document and not saved by the test, so the new name found in the store
    // at the end can only have come from closing.
    life->document().edit([](BoardDocument::Edit& e) { e.whole().name = QStringLiteral("Renamed"); });

    answer = false;
    // The question has to come up and, once declined, leave both the board and the home screen as
    // they were.
    QTest::mouseClick(bar().closeChip(), Qt::LeftButton);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(life->board().id, b.id) << "declined: the board stays";
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::home));

    answer = true;
    QTest::mouseClick(bar().closeChip(), Qt::LeftButton);
    // Closing does not leave the window without a board: a new one takes its place, with its own
    // id, no repository and no tiles.
    EXPECT_NE(life->board().id, b.id);
    EXPECT_FALSE(life->board().repo);
    EXPECT_TRUE(life->board().tiles.empty());
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::home));
    // One entry is expected, the closed board. A second would mean that the replacement board had
    // been written as well.
    const std::vector<Board> saved = BoardStore::all();
    ASSERT_EQ(saved.size(), 1u) << "the new empty board is never written";
    EXPECT_EQ(saved.front().name, std::optional<QString>(QStringLiteral("Renamed")));
}

TEST_F(ChromeTest, ProjectMenuSwitchesToAnotherRepositoryAfterTheQuestion)
{
    Folder mine(QStringLiteral("mine")), other(QStringLiteral("other"));
    const Board open = board(mine.url, std::nullopt, {tile(QStringLiteral("note"))});
    const Board theirs = board(other.url, std::nullopt, {tile(QStringLiteral("note"))});
    // Archived, without tiles and in the same folder as the board before it: it must not add a row
    // of its own to the project menu.
    const Board archived = board(other.url, QStringLiteral("Old"), {}, true);
    test::saveNewestFirst({open, theirs, archived});
    // Started without a board, so the lifecycle picks from the three just saved, and the next line
    // checks that it took the newest.
    start();
    ASSERT_EQ(life->board().id, open.id);
    EXPECT_EQ(bar().projectButton()->label(), QStringLiteral("mine"));
    EXPECT_EQ(bar().projectButton()->accessibleName(), QStringLiteral("Project: mine"));

    // The caller owns the menu it gets, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(bar().projectMenu());
    QStringList titles;
    for (QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // The open project is left out, and the other folder appears once although two boards belong
    // to it.
    EXPECT_EQ(titles, (QStringList{QStringLiteral("other"), QStringLiteral("-"), QStringLiteral("Open repository…")}));

    answer = false;
    // The same action is triggered twice, first declined and then accepted, so the reply is the
    // only difference between the two outcomes.
    menu->actions().front()->trigger();
    EXPECT_EQ(life->board().id, open.id);
    answer = true;
    menu->actions().front()->trigger();
    EXPECT_EQ(life->board().id, theirs.id);
    EXPECT_EQ(bar().projectButton()->label(), QStringLiteral("other"));
}

TEST_F(ChromeTest, SettingsMenuArrangesTogglesPanelsAndShowsAll)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note")), tile(QStringLiteral("note"))}));
    Requests<QString> zoom(*window, &MainWindow::zoomRequested);
    std::unique_ptr<QMenu> menu(bar().settingsMenu());
    // Finds an entry by its exact text and gives null when there is none.
    const auto action = [&](const QString& text) -> QAction* {
        for (QAction* a : menu->actions())
            if (a->text() == text)
                return a;
        return nullptr;
    };
    ASSERT_TRUE(action(QStringLiteral("Translucent panels")));
    // The settings are shared by the whole process, so the old value is kept and written back
    // below for the tests that follow.
    const bool glass = Settings::shared().boolValue(QStringLiteral("glassPanels"));
    action(QStringLiteral("Translucent panels"))->trigger();
    EXPECT_EQ(Settings::shared().boolValue(QStringLiteral("glassPanels")), !glass);
    EXPECT_EQ(layers().leftRail()->panel()->glass(), !glass);
    Settings::shared().setValue(QStringLiteral("glassPanels"), glass);

    // A copy taken before arranging, since the tile itself is changed in place in the document.
    const QRectF before = life->board().tiles[1].frame;
    action(QStringLiteral("Arrange tiles"))->trigger();
    EXPECT_NE(life->board().tiles[1].frame, before) << "the board's arrange action ran";
    action(QStringLiteral("Show all"))->trigger();
    // The request may reach the window later than the trigger, so it is awaited, unlike the rail
    // button's in the next test, which is checked at once.
    ASSERT_TRUE(test::waitFor([&] { return !zoom.seen.empty(); }, 20000)) << "Show all never reached the zoom";
    EXPECT_EQ(zoom.seen.back(), QStringLiteral("fit"));
}

TEST_F(ChromeTest, LeftRailArmsConsolesToolsAndCards)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note"))}));
    LeftRail& rail = *layers().leftRail();
    // Context for the connections below. Their lambdas refer to locals of this test, and the
    // window and its drawing tool outlive the test body, so the connections have to end with it.
    QObject receiver;
    std::vector<QString> tools;
    QObject::connect(&drawingTool(), &Chrome::DrawingTool::chosen, &receiver, [&](const QString& t) { tools.push_back(t); });
    Requests<QString> zoom(*window, &MainWindow::zoomRequested);

    // Buttons are looked up by their full wording, so rewording one in the rail means changing the
    // text here too.
    QTest::mouseClick(rail.button(QStringLiteral("Shell (right-click — custom command)")), Qt::LeftButton);
    EXPECT_TRUE(Chrome::isArmed(spawner(), QStringLiteral("shell"), std::nullopt));
    EXPECT_TRUE(rail.shellHighlighted());
    EXPECT_FALSE(rail.addAgentHighlighted());

    // Clicked twice: a button that toggled would have disarmed the tile with the second click.
    QTest::mouseClick(rail.button(QStringLiteral("Web tile")), Qt::LeftButton);
    QTest::mouseClick(rail.button(QStringLiteral("Web tile")), Qt::LeftButton);
    ASSERT_TRUE(spawner().armed());
    EXPECT_EQ(spawner().armed()->agent.id, QStringLiteral("web")) << "no toggle: still armed";
    // Only one thing is armed at a time, so arming the web tile takes the highlight off the shell
    // button.
    EXPECT_FALSE(rail.shellHighlighted());

    QTest::mouseClick(rail.button(QStringLiteral("Pen (P)")), Qt::LeftButton);
    EXPECT_EQ(drawingTool().tool(), QStringLiteral("freedraw"));
    // One entry: a click on the pen announces the tool once.
    EXPECT_EQ(tools, (std::vector<QString>{QStringLiteral("freedraw")}));
    // Chosen directly on the tool, not through a button; the symbol is worked out from the tool's
    // name alone.
    drawingTool().choose(QStringLiteral("ellipse"));
    EXPECT_EQ(Chrome::shapesSymbol(drawingTool().tool()), QStringLiteral("circle"));

    QTest::mouseClick(rail.button(QStringLiteral("Show all (Ctrl+1)")), Qt::LeftButton);
    EXPECT_EQ(zoom.seen, (std::vector<QString>{QStringLiteral("fit")}));

    // Image import hands on the chosen files with the board's free spot for a console-sized tile.
    struct Drop {
        QList<QUrl> urls;
        QPointF point;
    };
    std::vector<Drop> drops;
    QObject::connect(window.get(), &MainWindow::dropRequested, &receiver,
                     [&](const QList<QUrl>& urls, QPointF point) { drops.push_back({urls, point}); });
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/a.png")), QUrl::fromLocalFile(QStringLiteral("/b.png")),
                            QUrl::fromLocalFile(QStringLiteral("/c.png"))};
    // Replaces the file dialog and answers inside the click, so the drop can be checked on the
    // next line. The files do not exist; the test needs nothing but their addresses handed on.
    rail.setImagePicker([&](QWidget*, std::function<void(const QList<QUrl>&)> chosen) { chosen(files); });
    QTest::mouseClick(rail.button(QStringLiteral("Image…")), Qt::LeftButton);
    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].urls, files);
    // The expected point is worked out with the same inputs the rail should use: the board, the
    // visible area, a tile of 640×420 and the drawings. That is comparable because nothing changed
    // the board since the click.
    EXPECT_EQ(drops[0].point, BoardOps::freeOrigin(life->board(), life->document().placement().view,
                                                        QSizeF(640, 420), life->document().placement().drawings));
    // Cancelling means that the picker does not call its callback at all.
    rail.setImagePicker([](QWidget*, std::function<void(const QList<QUrl>&)>) {});
    QTest::mouseClick(rail.button(QStringLiteral("Image…")), Qt::LeftButton);
    EXPECT_EQ(drops.size(), 1u) << "cancelled: nothing handed on";
}

TEST_F(ChromeTest, SpawnMenuArmsAccountsAndChecksTheArmedRow)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note"))}));
    // Created after the window, so the menu has to read the accounts when it opens and not when
    // the rail is built.
    const Profile work = Profiles::shared().create(QStringLiteral("Work"));
    LeftRail& rail = *layers().leftRail();

    // Opens the menu before it looks for rows. A click on a row closes it, so rows are fetched
    // again for each lookup and no pointer to one is kept between clicks.
    const auto rows = [&]() {
        rail.addAgentButton()->setPresented(true);
        return rail.addAgentButton()->popover()->findChildren<RailButton*>();
    };
    const auto rowNamed = [&](const QString& name) -> RailButton* {
        for (RailButton* r : rows())
            if (r->accessibleName() == name)
                return r;
        return nullptr;
    };
    // A row is found by its accessible name, which joins its title and its detail text.
    const QString main = QStringLiteral("Claude Anthropic · main account");
    const QString account = QStringLiteral("Claude account «%1»").arg(work.name);
    ASSERT_TRUE(rowNamed(main));
    ASSERT_TRUE(rowNamed(account));
    ASSERT_TRUE(rowNamed(QStringLiteral("New account… separate config folder, /login")));

    rowNamed(main)->click();
    EXPECT_FALSE(rail.addAgentButton()->isPresented()) << "a row closes the menu";
    // An empty profile stands for the main account; the account row below arms the same agent with
    // the profile's id instead.
    EXPECT_TRUE(Chrome::isArmed(spawner(), QStringLiteral("claude"), std::nullopt));
    EXPECT_TRUE(rail.addAgentHighlighted());
    // The lookup opens the menu again, so this reads the check mark as drawn after arming. The
    // other row is checked too, since both arm the same agent.
    EXPECT_TRUE(rowNamed(main)->findChild<QWidget*>(QStringLiteral("armed-check")));
    EXPECT_FALSE(rowNamed(account)->findChild<QWidget*>(QStringLiteral("armed-check")));

    rowNamed(account)->click();
    EXPECT_TRUE(Chrome::isArmed(spawner(), QStringLiteral("claude"), work.id));
    EXPECT_EQ(spawner().armed()->title, QStringLiteral("Claude · ") + work.name);
    EXPECT_TRUE(rail.addAgentHighlighted());
    // These rows toggle, unlike the web tile's button in the rail.
    rowNamed(account)->click();
    EXPECT_FALSE(spawner().armed()) << "pressing the armed row again disarms";

    // The set names what was found on this machine, and it replaces the earlier one: with codex
    // alone in it, the Claude rows have to go.
    rail.setInstalled(std::set<QString>{QStringLiteral("codex")});
    EXPECT_FALSE(rowNamed(main)) << "claude not found: no rows";
    // The failed lookup above left the menu open.
    rail.addAgentButton()->setPresented(false);
}

TEST_F(ChromeTest, RightRailArmsCardsOpensStudiosAndIsDeadWithoutRepository)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note"))}));
    RightRail& rail = *layers().rightRail();

    RailPopoverButton* planning = rail.popoverButton(QStringLiteral("Planning"));
    // The menu is presented before its rows are looked for, as its contents are only asked for
    // once it is open.
    planning->setPresented(true);
    auto* menu = planning->popover()->findChild<RailMenu*>();
    ASSERT_TRUE(menu);
    // Rows are picked by position: index 3 is the fourth. Adding or moving a row in the rail
    // shifts the numbers used in this test.
    menu->rows()[3]->click();
    EXPECT_FALSE(planning->isPresented());
    ASSERT_TRUE(spawner().armed());
    EXPECT_EQ(spawner().armed()->agent.id, QStringLiteral("inbox"));
    EXPECT_EQ(spawner().armed()->title, QStringLiteral("Agent questions"));
    EXPECT_EQ(spawner().armed()->size, QSizeF(380, 480));

    RailPopoverButton* agents = rail.popoverButton(QStringLiteral("Agents"));
    // Opens the menu for every choice, because choosing a row closes it.
    const auto chooseAgents = [&](int row) {
        agents->setPresented(true);
        agents->popover()->findChild<RailMenu*>()->rows()[size_t(row)]->click();
    };
    chooseAgents(4);
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::missionMap));
    // The same row a second time closes the mission map again.
    chooseAgents(4);
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::missionMap));
    chooseAgents(1);
    EXPECT_EQ(spawner().armed()->agent.id, QStringLiteral("orchestrator"));
    // This row opens the composer rather than arming a tile or opening a studio.
    chooseAgents(0);
    EXPECT_TRUE(window->composing());

    QTest::mouseClick(rail.button(QStringLiteral("Notes (Ctrl+Shift+O)")), Qt::LeftButton);
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::notes));
    QTest::mouseClick(rail.button(QStringLiteral("Code & files")), Qt::LeftButton);
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::code));
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::notes)) << "one studio at a time";
    test::closeStudios(overlays());

    rail.setActiveLoops(2);
    EXPECT_EQ(rail.activeLoops(), 2);

    // Without a repository every button is dead.
    ASSERT_TRUE(life->open(BoardLifecycle::emptyBoard()));
    EXPECT_FALSE(rail.panel()->isEnabled());
    QTest::mouseClick(rail.button(QStringLiteral("Documents")), Qt::LeftButton);
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::document));
}

TEST_F(ChromeTest, ZoomControlAsksForStepsAndFollowsTheBoardZoom)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note"))}));
    ZoomControl& zoom = *layers().zoomControl();
    EXPECT_EQ(zoom.percentText(), QStringLiteral("100%"));
    // 0.125 is 12.5 percent, which has to be rounded up to 13 rather than cut to 12. The value is
    // exact in binary, so the result does not hang on a floating-point error.
    life->document().edit([](BoardDocument::Edit& e) { e.viewport().zoom = 0.125; });
    EXPECT_EQ(zoom.percentText(), QStringLiteral("13%"));

    Requests<QString> posts(*window, &MainWindow::zoomRequested);
    QTest::mouseClick(zoom.zoomOutButton(), Qt::LeftButton);
    QTest::mouseClick(zoom.zoomInButton(), Qt::LeftButton);
    QTest::mouseClick(zoom.percentButton(), Qt::LeftButton);
    // The control merely posts what it wants in words; a click on the percentage asks for "reset".
    EXPECT_EQ(posts.seen, (std::vector<QString>{QStringLiteral("out"), QStringLiteral("in"), QStringLiteral("reset")}));

    // The mini map setting outlasts the test, so the second click, which checks the way back, also
    // restores it.
    const bool shown = ZoomControl::miniMapShown();
    QTest::mouseClick(zoom.miniMapButton(), Qt::LeftButton);
    EXPECT_EQ(ZoomControl::miniMapShown(), !shown);
    QTest::mouseClick(zoom.miniMapButton(), Qt::LeftButton);
    EXPECT_EQ(ZoomControl::miniMapShown(), shown);
}

// The hint chip turns to a new hint every few seconds; that repaints the chip, not the chrome
// around it (which a layout pass of every layer would).
TEST_F(ChromeTest, ANewHintRepaintsOnlyWhereTheChipIs)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note"))}));
    HintChip* chip = layers().hintChip();
    ASSERT_TRUE(QTest::qWaitFor([chip] { return chip->isVisible(); }, 20000)) << "the hint chip never showed";
    // Lets the painting caused by the window's first appearance die down, so that it is not
    // counted against the hint.
    QTest::qWait(300);

    // Installed on the application, this sees the events of its objects and gathers what is
    // painted in one window, along with the class names of the painters for the failure message.
    struct Painted : QObject {
        QWidget* top = nullptr;
        QRegion region;
        QStringList who;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Objects that are not widgets pass through here too, so the type is checked before
            // the cast.
            if (event->type() != QEvent::Paint || !watched->isWidgetType())
                return false;
            auto* w = static_cast<QWidget*>(watched);
            if (w->window() != top)
                return false;
            // A paint event gives its region in the widget's own coordinates; it is shifted to the
            // window's so that the pieces can be joined.
            const QRegion r = static_cast<QPaintEvent*>(event)->region().translated(w->mapTo(top, QPoint(0, 0)));
            region += r;
            who << QString::fromLatin1(w->metaObject()->className());
            return false;
        }
    } painted;
    painted.top = window.get();
    const QString before = chip->hintText();
    qApp->installEventFilter(&painted);
    chip->rotate();
    EXPECT_NE(chip->hintText(), before);
    // Painting is done from the event loop and not inside rotate(), hence the wait.
    ASSERT_TRUE(test::waitFor([&] { return !painted.region.isEmpty(); }, 20000)) << "the new hint was never drawn";
    // Whatever else the turn made dirty is painted with it or just after.
    QTest::qWait(200);
    qApp->removeEventFilter(&painted);

    // The chip's place before and after (its width follows the text).
    const QRect place = QRect(chip->mapTo(window.get(), QPoint(0, 0)), chip->size()).adjusted(-200, -2, 200, 2);
    EXPECT_TRUE((painted.region - QRegion(place)).isEmpty())
        << "painted outside the chip: " << painted.who.join(QLatin1String(", ")).toStdString();
}

TEST_F(ChromeTest, EmptyBoardResetsAFarZoomOnceAndReturnAddsTheConsole)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt, {tile(QStringLiteral("note"))}));
    Requests<QString> posts(*window, &MainWindow::zoomRequested);

    // A zoom of 1.005 is near enough to 100 percent to be left alone, while 1.5 has to be reset
    // exactly once.
    for (const auto& [zoom, resets] : {std::pair{1.005, 0u}, std::pair{1.5, 1u}}) {
        Board next = board(repo.url, std::nullopt);
        next.viewport.zoom = zoom;
        // Cleared before opening, so that requests of the round before are not counted.
        posts.seen.clear();
        ASSERT_TRUE(life->open(next));
        ASSERT_TRUE(layers().emptyBoard()->isVisible());
        // The reset comes from the main loop after the card appeared: a call queued now runs
        // after it, so once it ran every reset of this appearance was posted.
        bool drained = false;
        QMetaObject::invokeMethod(window.get(), [&drained] { drained = true; }, Qt::QueuedConnection);
        // With no reset expected the size condition holds at once, and it is the drained flag that
        // gives an unwanted one time to arrive. With one expected, both have to be met.
        ASSERT_TRUE(test::waitFor([&] { return drained && posts.seen.size() >= resets; }, 20000)) << zoom;
        EXPECT_EQ(posts.seen.size(), resets) << zoom;
        if (resets) {
            EXPECT_EQ(posts.seen.front(), QStringLiteral("reset"));
        }
    }

    // The card takes the pointer only over the ghost and its links: just below the links or in
    // the margin under them the board gets the click.
    EmptyBoard* empty = layers().emptyBoard();
    // The mask is set later than the card is shown. An empty mask means that none is set, so the
    // checks below would have nothing to test.
    ASSERT_TRUE(test::waitFor([&] { return !empty->mask().isEmpty(); }, 20000)) << "the empty board's hint never got its shape";
    const QRect ghost = empty->ghost()->geometry();
    const QRect links = empty->link(QStringLiteral("shell"))->geometry();
    EXPECT_TRUE(empty->mask().contains(ghost.center()));
    EXPECT_TRUE(empty->mask().contains(links.center()));
    EXPECT_FALSE(empty->mask().contains(QPoint(ghost.center().x(), links.bottom() + 20)));
    EXPECT_FALSE(empty->mask().contains(QPoint(ghost.left() + 5, links.center().y())))
        << "the free width beside the links row";

    // Return in a field is the field's, a field inside a scene's included.
    window->activateWindow();
    auto* field = new QLineEdit(window.get());
    auto* view = new QGraphicsView(new QGraphicsScene(window.get()), window.get());
    // Made without a parent, because a scene can embed only a top-level widget; the proxy then
    // owns it.
    auto* cardField = new QLineEdit;
    QGraphicsProxyWidget* proxy = view->scene()->addWidget(cardField);
    int fieldReturns = 0;
    QObject::connect(field, &QLineEdit::returnPressed, [&] { ++fieldReturns; });
    QObject::connect(cardField, &QLineEdit::returnPressed, [&] { ++fieldReturns; });
    // Sends the key to the widget that has the focus, as the keyboard would.
    const auto pressReturn = [] { QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); };
    // Puts the focus on the view, the proxy and the field in turn. For the application the focused
    // widget is then the view and not the line edit, so whoever decides about Return has to look
    // inside the scene.
    const auto focusCardField = [&] {
        view->setFocus();
        proxy->setFocus();
        cardField->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), view);
    };
    field->show();
    view->show();
    field->setFocus();
    pressReturn();
    focusCardField();
    pressReturn();
    // One Return for the plain field and one for the embedded field, with no tile added by either.
    EXPECT_EQ(fieldReturns, 2);
    EXPECT_TRUE(life->board().tiles.empty());

    // Anywhere else, it adds the console.
    window->centralWidget()->setFocus();
    QTest::keyClick(window.get(), Qt::Key_Return);
    ASSERT_EQ(life->board().tiles.size(), 1u);
    EXPECT_EQ(life->board().tiles[0].kind, QStringLiteral("claude"));
    EXPECT_FALSE(layers().emptyBoard()->isVisible());

    // With tiles on the board, Return stays with whatever has the keyboard.
    auto* list = new QListWidget(window.get());
    list->addItem(QStringLiteral("row"));
    // Return activates the current row, so there has to be one.
    list->setCurrentRow(0);
    int activated = 0;
    QObject::connect(list, &QListWidget::activated, [&] { ++activated; });
    list->show();
    list->setFocus();
    pressReturn();
    EXPECT_EQ(activated, 1);
    focusCardField();
    pressReturn();
    // The two from before and this one: the embedded field keeps its Return with tiles on the
    // board as well.
    EXPECT_EQ(fieldReturns, 3);
    window->centralWidget()->setFocus();
    pressReturn();
    // Even with the focus on the bare window, Return adds nothing once the board has a tile.
    EXPECT_EQ(life->board().tiles.size(), 1u);
}

// The empty board's "preset" link opens the preset menu above itself, its arrow on the menu's
// bottom edge pointing at the link, all of it on the screen: the link stays in sight.
TEST_F(ChromeTest, ThePresetPopoverOpensAboveItsLinkWithItsArrowOnTheEdge)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt));
    window->activateWindow();
    // The popover is looked for as the active popup, so the window is made active first.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EmptyBoard* empty = layers().emptyBoard();
    ASSERT_TRUE(test::waitFor([&] { return empty->isVisible(); }));
    QWidget* link = empty->link(QStringLiteral("preset"));
    ASSERT_TRUE(link);
    const QPoint at = link->mapTo(window.get(), link->rect().center());
    // Clicked on the native window at the link's place rather than on the link itself, so the
    // click also has to find its way through whatever lies over the link.
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, at);
    RailPopover* popover = nullptr;
    // The predicate stores the popover it finds for the checks below; another kind of popup gives
    // null and the wait goes on.
    ASSERT_TRUE(test::waitFor([&] { return (popover = qobject_cast<RailPopover*>(QApplication::activePopupWidget())) != nullptr; }))
        << "no popover opened";
    const QRect onScreen = popover->geometry();
    // Brought to screen coordinates, which is what geometry() gives for a top-level popover.
    const QRect linkOnScreen(link->mapToGlobal(QPoint(0, 0)), link->size());
    EXPECT_LT(onScreen.bottom(), linkOnScreen.top()) << "the popover covers its link";
    EXPECT_TRUE(popover->screen()->availableGeometry().contains(onScreen)) << "the popover leaves the screen";
    const auto tip = popover->arrowTip();
    ASSERT_TRUE(tip);
    // Rows count from 0, so the bottom one is the height less 1.
    EXPECT_EQ(tip->y(), popover->height() - 1) << "the arrow is not on the bottom edge";
    // Over the link, unless the screen's edge pushed the popover so far that the arrow keeps
    // clear of its rounded corner.
    const int reach = std::clamp(linkOnScreen.center().x(), onScreen.left() + 20, onScreen.right() - 20);
    EXPECT_NEAR(popover->mapToGlobal(*tip).x(), reach, 1) << "the arrow misses the link";
    // Drawn: the arrow's tip is painted, the bottom row beside it is not.
    const QImage picture = popover->grab().toImage();
    const double ratio = picture.devicePixelRatio();
    // The picture is in device pixels and the points are not: at a ratio of 2 the point (50, 199)
    // is read at (100, 398).
    const auto alpha = [&](QPoint p) { return qAlpha(picture.pixel(int(p.x() * ratio), int(p.y() * ratio))); };
    EXPECT_GT(alpha(*tip - QPoint(0, 2)), 0);
    // Looks 20 pixels in from the left, or from the right when the arrow is near the left side, so
    // that the arrow itself is not hit. Full transparency there shows that the body ends above the
    // arrow.
    EXPECT_EQ(alpha(QPoint(tip->x() > 40 ? 20 : popover->width() - 20, tip->y() - 1)), 0);
    // An open popup would keep taking the input of whatever runs next.
    popover->close();
}

TEST_F(ChromeTest, MiniMapSlotShowsWithTheSettingAndTilesAndOverlayTakesClicksOnlyWhenWanted)
{
    Folder repo(QStringLiteral("proj"));
    start(board(repo.url, std::nullopt));
    const bool setting = ZoomControl::miniMapShown();
    // Switched on explicitly, so that the missing tiles are the one reason for the map to be
    // hidden.
    Settings::shared().setValue(QStringLiteral("miniMap"), true);
    auto* map = new QWidget;
    map->setFixedSize(200, 128);
    layers().setLayer(Layer::mapAndZoom, map);
    EXPECT_FALSE(map->isVisible()) << "no tiles";
    EXPECT_TRUE(layers().zoomControl()->isVisible());

    life->document().edit([](BoardDocument::Edit& e) { e.insert(tile(QStringLiteral("note"))); });
    EXPECT_TRUE(map->isVisible());
    // Above the zoom control, at the lower right corner.
    const auto mapBottom = [&] { return map->mapTo(window->centralWidget(), QPoint()).y() + map->height(); };
    const auto zoomTop = [&] { return layers().zoomControl()->mapTo(window->centralWidget(), QPoint()).y(); };
    // Visibility changes at once, but the place may follow from the event loop. The bottom is
    // taken as the top plus the height, so equal values mean that the two just touch.
    ASSERT_TRUE(test::waitFor([&] { return mapBottom() <= zoomTop(); }, 20000))
        << "the map never sat above the zoom control: its bottom at " << mapBottom() << ", the control's top at "
        << zoomTop();

    Settings::shared().setValue(QStringLiteral("miniMap"), false);
    EXPECT_FALSE(map->isVisible());
    Settings::shared().setValue(QStringLiteral("miniMap"), true);
    EXPECT_TRUE(map->isVisible());
    overlays().show([this] { overlays().setOpen(Overlays::Studio::notes, true); });
    EXPECT_FALSE(map->isVisible()) << "a studio covers the board";
    test::closeStudios(overlays());
    EXPECT_TRUE(map->isVisible());

    // A window-wide layer shows only while it asks to.
    auto wanted = std::make_shared<bool>(false);
    auto* over = new QWidget;
    layers().setLayer(Layer::radialMenu, over, [wanted] { return *wanted; });
    EXPECT_FALSE(over->isVisible());
    *wanted = true;
    // Changing the flag tells nobody, so the layers have to be asked to read the predicate again.
    layers().refresh();
    EXPECT_TRUE(over->isVisible());
    // Unlike the map, which keeps its fixed size, this layer is stretched over the whole central
    // widget.
    EXPECT_EQ(over->geometry(), window->centralWidget()->rect());
    *wanted = false;
    layers().refresh();
    EXPECT_FALSE(over->isVisible());
    // Puts back the process-wide setting read at the start.
    Settings::shared().setValue(QStringLiteral("miniMap"), setting);
}

} // namespace
} // namespace vesk
