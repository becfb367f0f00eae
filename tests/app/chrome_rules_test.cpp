// The rules of the chrome round the board: which layer shows when, what the top bar counts and
// offers, the attention walk, the zoom percentage, the hints, the git badge's reading of a
// status and what the rails arm.
#include "app/chrome_rules.h"
#include "app/content_layout.h"
#include "app/home_fixture.h"
#include "board/agent.h"
#include "shell/spawner.h"
#include "board/board_document.h"
#include "platform/terminal/terminal_session.h"
#include "support/orders_set.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vesk {
namespace {

using test::board;
using test::tile;

// A board without a repository folder.
Board bareBoard(std::optional<QString> name, std::vector<Tile> tiles = {})
{
    // The helper takes a URL, so the repository is cleared afterwards: an optional that holds an
    // empty URL is still set, and the rules under test need one without a value.
    Board b = board(QUrl(), std::move(name), std::move(tiles));
    b.repo.reset();
    return b;
}

// ---- Layers --------------------------------------------------------------------------------

TEST(ContentLayoutTest, LayersFollowTheBoardState)
{
    // The states build on each other by copying, so each differs from its base only in the flags
    // set next to it. A change to `empty` or `tiles` therefore reaches every state copied from it
    // further down.
    LayerState noRepo;
    LayerState noRepoStored;
    noRepoStored.storedBoards = true;
    LayerState empty;
    empty.hasRepo = true;
    LayerState tiles = empty;
    tiles.hasTiles = true;
    LayerState studio = tiles;
    // An open studio is described by two flags, its own and the general anyOpen; the home state
    // below pairs its flag with anyOpen in the same way.
    studio.anyOpen = studio.studioOpen = true;
    LayerState home = tiles;
    home.homeOpen = home.anyOpen = true;
    LayerState welcome = noRepo;
    welcome.welcomeOpen = true;
    LayerState gitOnly = tiles;
    gitOnly.gitPanelOpen = true;

    struct Row {
        const char* name;
        LayerState state;
        CentreCard centre;
        bool home, studios, gitBadge, mapAndZoom, rails, welcome, gitPanel;
    };
    // The columns follow the order of Row's fields, and one `rails` value serves both the left and
    // the right rail. Note the second row: with no repository but with saved boards, the home
    // layer is expected although homeOpen is false. An open studio hides the badge and the map but
    // keeps the rails, while the open home screen hides all of these.
    const Row rows[] = {
        {"no repository", noRepo, CentreCard::openRepository, false, false, true, true, true, false, false},
        {"no repository, saved boards", noRepoStored, CentreCard::openRepository, true, false, true, true, true, false,
         false},
        {"empty board", empty, CentreCard::emptyBoard, false, false, true, true, true, false, false},
        {"tiles", tiles, CentreCard::none, false, false, true, true, true, false, false},
        {"a studio open", studio, CentreCard::none, false, true, false, false, true, false, false},
        {"home open", home, CentreCard::none, true, false, false, false, false, false, false},
        {"welcome pending", welcome, CentreCard::openRepository, false, false, true, true, true, true, false},
        {"only the git panel", gitOnly, CentreCard::none, false, false, true, true, true, false, true},
    };
    for (const Row& r : rows) {
        // The trace adds the row's name to each failure in this pass, as the expectations below
        // would otherwise not tell which state they were checking.
        SCOPED_TRACE(r.name);
        EXPECT_EQ(centreCard(r.state), r.centre);
        EXPECT_EQ(layerShown(Layer::home, r.state), r.home);
        EXPECT_EQ(layerShown(Layer::studios, r.state), r.studios);
        EXPECT_EQ(layerShown(Layer::gitBadge, r.state), r.gitBadge);
        EXPECT_EQ(layerShown(Layer::mapAndZoom, r.state), r.mapAndZoom);
        // The resume toast gives way to a studio, whose controls it would cover, but stays over
        // the home screen.
        EXPECT_EQ(layerShown(Layer::toasts, r.state), !r.state.studioOpen);
        EXPECT_EQ(layerShown(Layer::leftRail, r.state), r.rails);
        EXPECT_EQ(layerShown(Layer::rightRail, r.state), r.rails);
        EXPECT_EQ(layerShown(Layer::welcome, r.state), r.welcome);
        EXPECT_EQ(layerShown(Layer::gitPanel, r.state), r.gitPanel);
        EXPECT_TRUE(layerShown(Layer::topBar, r.state)) << "the top bar is always there";
    }

    // A studio flag on a board without a repository shows no studio; the git panel neither.
    LayerState studioNoRepo = noRepo;
    // All three flags are set on purpose, so the missing repository is the only thing left that
    // can hide these layers.
    studioNoRepo.studioOpen = studioNoRepo.anyOpen = studioNoRepo.gitPanelOpen = true;
    EXPECT_FALSE(layerShown(Layer::studios, studioNoRepo));
    EXPECT_FALSE(layerShown(Layer::gitPanel, studioNoRepo));
}

TEST(ContentLayoutTest, EmptyBoardCardGivesWayToSheetsStudiosAndArmedCards)
{
    LayerState s;
    s.hasRepo = true;
    ASSERT_EQ(centreCard(s), CentreCard::emptyBoard);
    // Iterating over pointers to members sets one flag at a time on a fresh copy of `s`. Each flag
    // must remove the card alone; reusing one state would let the first flag hide a failure of the
    // later ones.
    for (bool LayerState::*flag : {&LayerState::composing, &LayerState::showingLoops, &LayerState::anyOpen,
                                   &LayerState::armedCard, &LayerState::hasTiles}) {
        LayerState t = s;
        t.*flag = true;
        EXPECT_EQ(centreCard(t), CentreCard::none);
    }
}

// ---- Top bar -------------------------------------------------------------------------------

TEST(TopBarRulesTest, WaitingTilesInBoardOrderAndLiveConsolesWithoutShells)
{
    Board b = bareBoard(std::nullopt,
                    {tile(QStringLiteral("claude")), tile(QStringLiteral("shell")), tile(QStringLiteral("claude")),
                     tile(QStringLiteral("custom")), tile(QStringLiteral("note"))});
    // The helper maps a position in the tile list above to its id: 0 and 2 are claude, 1 is the
    // shell, 3 the custom command and 4 the note.
    const auto id = [&](int i) { return b.tiles[size_t(i)].id; };
    // Inserted out of board order: the list still follows the board.
    QHash<QUuid, AgentStatus> status{{id(2), AgentStatus::needsYou},
                                     {id(0), AgentStatus::needsYou},
                                     {id(1), AgentStatus::working},
                                     {QUuid::createUuid(), AgentStatus::needsYou}};
    // Tile 1 is left out because it is working, not waiting, and the random id because no tile on
    // the board has it.
    EXPECT_EQ(Chrome::waitingTiles(b, status), (std::vector<QUuid>{id(0), id(2)}));

    // The session pointers are null, so the count has to rest on the keys alone. Of the entries 0,
    // 1 and 3 the shell at 1 does not count, which leaves 2.
    QHash<QUuid, QPointer<TerminalSession>> terminals{{id(0), {}}, {id(1), {}}, {id(3), {}}};
    EXPECT_EQ(Chrome::liveCount(b, terminals), 2) << "the claude console and the custom command; not the shell";
    EXPECT_EQ(Chrome::liveCount(b, {}), 0);
}

TEST(TopBarRulesTest, AttentionWalksRoundTheListAndNeverDividesByZero)
{
    // Starting at -1 puts the walk just before the list, so the first click lands on 0. Four
    // clicks over three entries then wrap once and give 0, 1, 2, 0.
    int index = -1;
    std::vector<int> visits;
    for (int click = 0; click < 4; ++click) {
        index = *Chrome::nextAttention(index, 3);
        visits.push_back(index);
    }
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_FALSE(Chrome::nextAttention(index, 0));
    // The list shrank under the index: the next position is taken modulo the new length.
    EXPECT_EQ(Chrome::nextAttention(4, 2), 1);
}

TEST(TopBarRulesTest, ProjectMenuOffersEachOtherActiveRepositoryOnceNewestFirst)
{
    const QUrl mine = folderUrl(QStringLiteral("/r/mine"));
    const QUrl other = folderUrl(QStringLiteral("/r/other"));
    const QUrl third = folderUrl(QStringLiteral("/r/third"));
    const Board open = board(mine, QStringLiteral("Open"));
    // The order matters: a repository is represented by its first active board in this list.
    // "Older of other" is dropped as a repeat, "Mine 2" belongs to the open repository, "No
    // folder" has none to offer, and the archived board must not use up the place of "Active
    // third" behind it.
    const std::vector<Board> boards{
        board(mine, QStringLiteral("Mine 2")),
        board(other, QStringLiteral("Newest of other")),
        bareBoard(QStringLiteral("No folder")),
        board(third, QStringLiteral("Archived"), {}, true),
        board(other, QStringLiteral("Older of other")),
        board(third, QStringLiteral("Active third")),
    };
    std::vector<QString> offered;
    for (const Board& b : Chrome::otherRepositories(boards, open))
        offered.push_back(*b.name);
    EXPECT_EQ(offered, (std::vector<QString>{QStringLiteral("Newest of other"), QStringLiteral("Active third")}));

    EXPECT_EQ(Chrome::projectTitle(open), QStringLiteral("mine"));
    EXPECT_EQ(Chrome::projectAccessibleName(open), QStringLiteral("Project: mine"));
    const Board none = bareBoard(std::nullopt);
    EXPECT_EQ(Chrome::projectTitle(none), QStringLiteral("No repository"));
    EXPECT_EQ(Chrome::projectAccessibleName(none), QStringLiteral("Project: none"));
    // A board without a folder still lists the other repositories.
    EXPECT_EQ(Chrome::otherRepositories(boards, none).size(), 3u);
}

// ---- Zoom, hints, badge --------------------------------------------------------------------

TEST(ZoomPercentTest, RoundsHalvesAwayFromZero)
{
    // 0.125 is the telling case: 12.5 becomes 13, where rounding halves to even would give 12.
    // Likewise 0.005 is half a percent and becomes 1%, while 0.004 stays below the half and
    // becomes 0%.
    const std::pair<double, const char*> cases[] = {
        {1, "100%"}, {0.8, "80%"}, {1.25, "125%"}, {0.125, "13%"}, {0.005, "1%"}, {0.004, "0%"}, {2.345, "235%"},
    };
    for (const auto& [zoom, text] : cases)
        EXPECT_EQ(Chrome::zoomPercent(zoom), QString::fromLatin1(text)) << zoom;
}

TEST(HintsTest, MentionComesFromTheFirstTileWithASession)
{
    Board b = bareBoard(std::nullopt, {tile(QStringLiteral("note")), tile(QStringLiteral("claude")),
                                           tile(QStringLiteral("claude"))});
    b.tiles[1].title = QStringLiteral("Claude 2");
    b.tiles[2].title = QStringLiteral("Claude 3");
    EXPECT_EQ(Chrome::hintAt(b, 0), QStringLiteral("Try «@Claude1 find and fix the failing test»"));
    EXPECT_EQ(Chrome::hintAt(b, 2), QStringLiteral("«handoff Claude1» — pass the task to a new agent with a brief"));

    // Both tiles get a session, the later one first, to show that board order decides and not the
    // order of assignment. The mention is the title without its space: "Claude 2" gives @Claude2.
    b.tiles[2].sessionID = QUuid::createUuid();
    b.tiles[1].sessionID = QUuid::createUuid();
    EXPECT_EQ(Chrome::hintMention(b), QStringLiteral("@Claude2"));
    EXPECT_EQ(Chrome::hintAt(b, 2), QStringLiteral("«handoff Claude2» — pass the task to a new agent with a brief"));
    // The rotation wraps round the four hints.
    EXPECT_EQ(Chrome::hintAt(b, 4), Chrome::hintAt(b, 0));
    // Index 7 modulo the four hints is 3, the last one.
    EXPECT_EQ(Chrome::hintAt(b, 7), QStringLiteral("«spawn 3 claude» — three agents at once"));
}

TEST(GitBadgeRulesTest, BranchElseCommitAndNothingWhenGitFails)
{
    GitStatus onMain;
    onMain.branch = QStringLiteral("main");
    onMain.oid = QStringLiteral("abc1234");
    // Only the number of changes reaches the badge, so three default entries are enough.
    onMain.changes.resize(3);
    // Both branch and oid are set here, which proves that the branch wins; the detached status
    // below has only the oid to show.
    EXPECT_EQ(Chrome::badgeState(onMain), (Chrome::BadgeState{QStringLiteral("main"), 3}));
    GitStatus detached;
    detached.oid = QStringLiteral("abc1234");
    EXPECT_EQ(Chrome::badgeState(detached), (Chrome::BadgeState{QStringLiteral("abc1234"), 0}));
    // No status at all, as opposed to an empty one, must give the default badge state.
    EXPECT_EQ(Chrome::badgeState(std::nullopt), Chrome::BadgeState{});
}

// ---- Rails ---------------------------------------------------------------------------------

class RailArmingTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture object for each test, so every test starts with its own
    // Spawner and inherits no armed card.
    Spawner spawner;
};

// The steps share one spawner and depend on their order, since each toggle acts on what the one
// before left armed. An arming is identified by the agent together with the optional id: the same
// agent with another id replaces the armed card, and only an exact repeat disarms it.
TEST_F(RailArmingTest, ConsolesToggleTheirOwnArmingAndReplaceOthers)
{
    const Agent claude = Agent::catalog().front();
    const QUuid work = QUuid::createUuid();
    Chrome::toggleConsole(spawner, claude, std::nullopt, QStringLiteral("Claude"));
    EXPECT_TRUE(Chrome::isArmed(spawner, QStringLiteral("claude"), std::nullopt));
    EXPECT_FALSE(Chrome::isArmed(spawner, QStringLiteral("claude"), work)) << "none and set differ";
    EXPECT_EQ(spawner.armed()->size, QSizeF(640, 420));

    // Claude is already armed without an id, so this press must switch to the `work` arming and
    // not count as a second press of the same console.
    Chrome::toggleConsole(spawner, claude, work, QStringLiteral("Claude · Work"));
    EXPECT_TRUE(Chrome::isArmed(spawner, QStringLiteral("claude"), work));
    EXPECT_FALSE(Chrome::isArmed(spawner, QStringLiteral("claude"), std::nullopt));
    EXPECT_TRUE(Chrome::claudeArmed(spawner));

    Chrome::toggleConsole(spawner, Agent::shell(), std::nullopt, QStringLiteral("Shell"));
    EXPECT_TRUE(Chrome::isArmed(spawner, QStringLiteral("shell"), std::nullopt));
    EXPECT_FALSE(Chrome::claudeArmed(spawner));
    Chrome::toggleConsole(spawner, Agent::shell(), std::nullopt, QStringLiteral("Shell"));
    EXPECT_FALSE(spawner.armed()) << "pressing the armed console again disarms";

    // An empty command yields no card, which is why the result is an optional that the next line
    // has to dereference.
    EXPECT_FALSE(Chrome::customCommand(QString()));
    spawner.setArmed(*Chrome::customCommand(QStringLiteral("npm run dev")));
    // A custom command has to count as neither Claude nor the shell, or a rail button would show
    // as armed for it.
    EXPECT_FALSE(Chrome::claudeArmed(spawner));
    EXPECT_FALSE(Chrome::isArmed(spawner, QStringLiteral("shell"), std::nullopt));
    EXPECT_EQ(spawner.armed()->command, std::optional<QString>(QStringLiteral("npm run dev")));
}

TEST_F(RailArmingTest, CardsCarryTheirSizeAndPlaceOnTheBoard)
{
    const std::tuple<QString, QSizeF> sizes[] = {{QStringLiteral("checklist"), {320, 380}},
                                                 {QStringLiteral("kanban"), {1000, 540}},
                                                 {QStringLiteral("inbox"), {380, 480}},
                                                 {QStringLiteral("calendar"), {680, 560}}};
    for (const auto& [kind, size] : sizes) {
        const Spawner::Armed a = Chrome::planningCard(kind, QStringLiteral("T"));
        EXPECT_EQ(a.size, size) << kind.toStdString();
        EXPECT_EQ(a.agent.id, kind);
        EXPECT_TRUE(a.place);
    }

    test::Folder repo(QStringLiteral("repo"));
    BoardDocument doc(board(repo.url, std::nullopt));
    Orchestration orchestration;
    // All five cards are dropped on the same point, so from the second on each needs a place of
    // its own. The order of this list is also the order of the tiles checked by index below.
    for (const Spawner::Armed& a : {Chrome::webCard(), Chrome::webCard(), Chrome::orchestratorCard(),
                                    Chrome::memoryCard(&orchestration.connectMode()), Chrome::planningCard(QStringLiteral("inbox"),
                                                                               QStringLiteral("Agent questions"))}) {
        spawner.setArmed(a);
        // A failed drop ends the test here, before the checks below index tiles that were never
        // added.
        ASSERT_TRUE(spawner.drop(doc, QPointF(13000, 13000)));
    }
    ASSERT_EQ(doc.board().tiles.size(), 5u);
    EXPECT_EQ(doc.board().tiles[0].kind, QStringLiteral("web"));
    EXPECT_EQ(doc.board().tiles[0].frame.size(), QSizeF(720, 520));
    // A web tile starts as "Web" and takes its page's title later, so web titles need not differ.
    EXPECT_EQ(doc.board().tiles[0].title, QStringLiteral("Web"));
    EXPECT_EQ(doc.board().tiles[1].title, QStringLiteral("Web"));
    // Only a difference is required, not a certain position, so the placement rule can change
    // without touching this test.
    EXPECT_NE(doc.board().tiles[1].frame.topLeft(), doc.board().tiles[0].frame.topLeft())
        << "the point is taken: a free place";
    EXPECT_EQ(doc.board().tiles[2].kind, QStringLiteral("orchestrator"));
    EXPECT_EQ(doc.board().tiles[3].kind, QStringLiteral("memory"));
    // The memory card was given a pointer to this connect mode; dropping it must start connecting
    // from the new tile, with no further call.
    EXPECT_EQ(orchestration.connectMode().connecting(), doc.board().tiles[3].id) << "a memory card is wired at once";
    EXPECT_EQ(doc.board().tiles[4].kind, QStringLiteral("inbox"));

    // A board without a repository takes no card.
    BoardDocument bare(bareBoard(std::nullopt));
    spawner.setArmed(Chrome::webCard());
    // The return value is left unchecked; what counts is that the board stays empty.
    spawner.drop(bare, QPointF(13000, 13000));
    EXPECT_TRUE(bare.board().tiles.empty());
}

TEST(DiagramRequestTest, OffersRunningAgentsByTitleAndNamesTheFirstFreeFile)
{
    // Running consoles with a session, by title; a console without a terminal or without a
    // session is no drawer.
    const QUuid b = QUuid::createUuid(), a = QUuid::createUuid(), stopped = QUuid::createUuid(),
                plain = QUuid::createUuid(), untitled = QUuid::createUuid();
    // Only the keys count: a running console's entry.
    const QPointer<TerminalSession> session;
    // The entries overlap only in part: `plain` has a terminal but no session, `stopped` a session
    // but no terminal. Just a, b and `untitled` are in both maps and may be offered.
    const QHash<QUuid, QPointer<TerminalSession>> terminals{{a, session}, {b, session}, {plain, session},
                                                            {untitled, session}};
    const QHash<QUuid, QUuid> sessions{{a, QUuid::createUuid()}, {b, QUuid::createUuid()},
                                       {stopped, QUuid::createUuid()}, {untitled, QUuid::createUuid()}};
    const QHash<QUuid, QString> titles{{a, "Claude 2"}, {b, "Architect"}, {stopped, "Old"}, {plain, "Shell 1"}};
    const auto agents = Chrome::drawingAgents(sessions, terminals, titles);
    ASSERT_EQ(agents.size(), 3u);
    EXPECT_EQ(agents[0], std::make_pair(b, QString("Architect")));
    // A console without a title goes by "Claude", and it is sorted by that name too: after
    // "Architect" and before "Claude 2".
    EXPECT_EQ(agents[1], std::make_pair(untitled, QString("Claude")));
    EXPECT_EQ(agents[2], std::make_pair(a, QString("Claude 2")));

    // Spaces and tabs alone do not make a request, but a lone newline does. Without an agent even
    // the accepted texts are refused.
    const std::pair<QString, bool> texts[] = {{"", false}, {" \t ", false}, {"\n", true}, {" boxes ", true}};
    for (const auto& [text, ok] : texts) {
        EXPECT_EQ(Chrome::canRequestDiagram(text, a), ok) << text.toStdString();
        EXPECT_FALSE(Chrome::canRequestDiagram(text, std::nullopt));
    }
    test::OrdersSet orders;
    EXPECT_FALSE(Chrome::requestDiagram(orders.orders, "boxes", a, std::nullopt)) << "no repository folder";

    test::TempDir repo;
    const QString root = QString::fromStdString(repo.path());
    // The diagrams folder does not exist yet; naming the file must work regardless and start at 1.
    EXPECT_EQ(Chrome::diagramFile(root), root + "/diagrams/diagram-1.excalidraw");
    std::filesystem::create_directories(repo.path() + "/diagrams");
    test::writeFile(repo.path() + "/diagrams/diagram-1.excalidraw", "{}");
    test::writeFile(repo.path() + "/diagrams/diagram-3.excalidraw", "{}");
    // Files 1 and 3 exist, so the answer is the first gap, 2, and not one more than the highest
    // number.
    EXPECT_EQ(Chrome::diagramFile(root), root + "/diagrams/diagram-2.excalidraw");

    const QString prompt = Chrome::diagramPrompt("modules", "/r/diagrams/diagram-2.excalidraw");
    // The prompt is checked at its start, at one phrase inside and at its end, so the rest of the
    // wording can change freely. The start fixes that the request comes first and the full file
    // path follows on the next line.
    EXPECT_TRUE(prompt.startsWith("Draw a diagram: modules\nWrite it to the file /r/diagrams/diagram-2.excalidraw "
                                  "(overwrite it completely) as JSON: "));
    EXPECT_TRUE(prompt.contains(QString::fromUtf8("a zone \u2014 a rectangle")));
    EXPECT_TRUE(prompt.endsWith("Reply briefly when the file is written."));
}

} // namespace
} // namespace vesk
