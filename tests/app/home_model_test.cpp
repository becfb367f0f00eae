/*
 * Checks how saved board files become the home screen's rows and what the model asks for when the
 * user picks something. Boards are written to the test's data root with fixed ages, refresh()
 * reads them, and HomeList derives lines, menus and counts from the rows. The model doesn't switch
 * boards itself: it emits openRequested with a target board and, for presets, an edit to apply,
 * which the tests collect and inspect. BranchReader is tested apart, since its git reads finish
 * later through the event loop.
 */
#include "app/home_model.h"
#include "shell/overlays.h"
#include "board/board_store.h"
#include "board/snapshots.h"
#include "board/workspace_list.h"
#include "home_fixture.h"
#include "orchestration/board_hold.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "platform/terminal/terminal_session.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <memory>

namespace vesk {
namespace {

using test::board;
using test::Folder;
using test::names;
using test::tile;
using HomeModelTest = test::HomeTest;

// Runs the event loop until `done` or 30 s.
template <class Pred> bool waitFor(Pred done)
{
    // processEvents returns as soon as nothing is pending, so the deadline rather than the number
    // of passes bounds the wait.
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is asked once more, so one that came true in the last pass before the deadline
    // still counts.
    return done();
}

TEST_F(HomeModelTest, RowsGroupBoardsByFolderAndSortFolderNamesLikeAFileBrowser)
{
    // Compared character by character, repo10 would come before repo2 because '1' is less than
    // '2'; the expected order reads the digits as numbers, 2 before 10.
    Folder beta("beta"), alpha("Alpha"), repo10("repo10"), repo2("repo2");
    const Board b1 = board(beta.url, QStringLiteral("One"), {tile("claude")});
    const Board a1 = board(alpha.url, std::nullopt, {tile("shell")});
    const Board b2 = board(beta.url, QStringLiteral("Two"));
    const Board r10 = board(repo10.url, QStringLiteral("x"));
    const Board r2 = board(repo2.url, QStringLiteral("y"), {}, true);
    Board noRepo = board(QUrl(), QStringLiteral("loose"));
    // The board() helper always sets repo, even if only to an empty URL, so it has to be reset to
    // get a board without a folder.
    noRepo.repo.reset();  // never written, never listed
    test::saveNewestFirst({b1, a1, b2, r10, r2, noRepo});

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    const auto& rows = model.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].repo, alpha.url);
    EXPECT_EQ(rows[1].repo, beta.url);
    EXPECT_EQ(rows[2].repo, repo2.url);
    EXPECT_EQ(rows[3].repo, repo10.url);
    // Each group keeps the newest-first order of the board files.
    ASSERT_EQ(rows[1].boards.size(), 2u);
    // b1 was saved as the newest and b2 two places later, with a board of another folder between
    // them; grouping must not disturb their order.
    EXPECT_EQ(rows[1].boards[0].id, b1.id);
    EXPECT_EQ(rows[1].boards[1].id, b2.id);
    // A folder whose only board is archived still has its row.
    EXPECT_EQ(rows[2].boards.size(), 1u);

    EXPECT_EQ(HomeList::folderName(beta.url), QStringLiteral("beta"));
    EXPECT_EQ(HomeList::folderPath(beta.url), beta.path);
}

TEST_F(HomeModelTest, SameFolderNameInTwoPlacesGivesTwoRows)
{
    // Each Folder lies in a temporary parent of its own, so the names are equal but the URLs
    // differ, and rows are keyed by URL.
    Folder one("app"), two("app");
    test::saveNewestFirst({board(one.url, QStringLiteral("a")), board(two.url, QStringLiteral("b"))});
    EXPECT_EQ(HomeList::rows(BoardStore::all()).size(), 2u);
}

TEST_F(HomeModelTest, RowShowsWorkspacesArchiveAndWhetherItIsCurrent)
{
    Folder repo("proj");
    const Board named = board(repo.url, QStringLiteral("workspace 2"));
    const Board unnamedTiles = board(repo.url, std::nullopt, {tile("codex")});
    const Board unnamedEmpty = board(repo.url, std::nullopt);
    const Board archived = board(repo.url, QStringLiteral("Old"), {tile("claude")}, true);
    const Board ten = board(repo.url, QStringLiteral("Workspace 10"));
    test::saveNewestFirst({named, unnamedTiles, unnamedEmpty, archived, ten});

    const auto rows = HomeList::rows(BoardStore::all());
    ASSERT_EQ(rows.size(), 1u);
    const HomeRow& row = rows[0];

    Folder elsewhere("other");
    const Board away = board(elsewhere.url, QStringLiteral("x"));
    EXPECT_FALSE(HomeList::isCurrent(row, away));
    // Of five boards three remain: the archived one and the unnamed one without tiles are left
    // out. The unnamed board with a tile shows as "Workspace 1", and the order ignores case and
    // reads numbers, giving 1, 2, 10.
    EXPECT_EQ(HomeList::workspaceLine(row, away),
              QStringLiteral("Workspace 1 \u00B7 workspace 2 \u00B7 Workspace 10"));

    // The unnamed empty board is listed while it is the open one.
    EXPECT_TRUE(HomeList::isCurrent(row, unnamedEmpty));
    // Both unnamed boards get the same display name, so "Workspace 1" stands twice: once for the
    // board with a tile, once for the empty board that is open.
    EXPECT_EQ(names(HomeList::workspaces(row, unnamedEmpty)),
              (std::vector<QString>{"Workspace 1", "Workspace 1", "workspace 2", "Workspace 10"}));

    EXPECT_EQ(names(HomeList::archived(row)), std::vector<QString>{"Old"});
    EXPECT_TRUE(HomeList::hasHistory(row));
}

TEST_F(HomeModelTest, OpenOnTheCurrentRowOnlyClosesTheHomeScreen)
{
    Folder repo("proj");
    Board current = board(repo.url, QStringLiteral("A"), {tile("claude")});
    test::saveNewestFirst({current});
    // The open copy now differs from its file. Had open() loaded the saved board again, the
    // comparison at the end would find the name "A" and the edit would be lost.
    current.name = QStringLiteral("A (edited, not saved)");
    openBoard(current);

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    int requests = 0;
    QObject::connect(&model, &HomeModel::openRequested, [&](const OpenRequest&) { ++requests; });
    model.open(repo.url);
    EXPECT_EQ(requests, 0);
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::home));
    EXPECT_EQ(open->document().board(), current);
}

TEST_F(HomeModelTest, OpenOnAnotherRowRequestsItsFirstWorkspace)
{
    Folder here("here"), there("there");
    // Zed is the newest file and also first by character code, since 'Z' precedes 'a'. Choosing
    // alpha therefore shows an order by name that ignores case.
    const Board zed = board(there.url, QStringLiteral("Zed"), {tile("claude")});
    const Board alpha = board(there.url, QStringLiteral("alpha"));
    const Board mine = board(here.url, QStringLiteral("Mine"));
    test::saveNewestFirst({zed, alpha, mine});
    openBoard(mine);

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    std::vector<OpenRequest> requests;
    QObject::connect(&model, &HomeModel::openRequested, [&](const OpenRequest& r) { requests.push_back(r); });
    model.open(there.url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target.id, alpha.id);  // first by name, not the newest
    EXPECT_FALSE(requests[0].edit);
    // The home screen stays until the owner of the board has carried the request out.
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::home));
}

TEST_F(HomeModelTest, OpenOnAFolderWhoseBoardsAreAllArchivedOpensTheNewestStillArchived)
{
    Folder repo("shelved");
    const Board newer = board(repo.url, QStringLiteral("Newer"), {tile("claude")}, true);
    const Board older = board(repo.url, QStringLiteral("Older"), {}, true);
    test::saveNewestFirst({newer, older});

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    ASSERT_EQ(model.rows().size(), 1u);
    // Archived boards don't appear in the workspace line, so it is empty although the row itself
    // exists.
    EXPECT_EQ(HomeList::workspaceLine(model.rows()[0], model.openBoard()), QString());

    std::vector<OpenRequest> requests;
    QObject::connect(&model, &HomeModel::openRequested, [&](const OpenRequest& r) { requests.push_back(r); });
    model.open(repo.url);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, newer);
    // Opening a fully archived folder through its row is no restore: the flag stays set, whereas
    // openArchived clears it.
    EXPECT_EQ(requests[0].target.archived, std::optional<bool>(true));
}

TEST_F(HomeModelTest, RestoringAnArchivedBoardKeepsItsIdAndClearsTheFlag)
{
    Folder repo("proj");
    const Board live = board(repo.url, QStringLiteral("Live"));
    const Board gone = board(repo.url, QStringLiteral("Gone"), {tile("gemini")}, true);
    test::saveNewestFirst({live, gone});
    openBoard(live);

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    std::vector<OpenRequest> requests;
    QObject::connect(&model, &HomeModel::openRequested, [&](const OpenRequest& r) { requests.push_back(r); });
    model.openArchived(repo.url, live.id);  // not archived: no entry of the menu
    model.openArchived(repo.url, gone.id);
    ASSERT_EQ(requests.size(), 1u);
    // Comparing with a full copy whose flag alone was reset shows that the name, tiles and id
    // survive the restore.
    Board expected = gone;
    expected.archived.reset();
    EXPECT_EQ(requests[0].target, expected);

    // Once opened and saved, the board is a workspace of the folder again.
    BoardStore::save(requests[0].target);
    model.refresh();
    EXPECT_EQ(HomeList::workspaceLine(model.rows()[0], live), QStringLiteral("Gone \u00B7 Live"));
    EXPECT_TRUE(HomeList::archived(model.rows()[0]).empty());
}

TEST_F(HomeModelTest, SnapshotsAreListedNewestFirstCappedAndRestoredUnderTheWorkspaceId)
{
    Folder repo("proj");
    Board ws = board(repo.url, QStringLiteral("Main"), {tile("claude")});
    test::saveNewestFirst({ws});

    // 30 hourly snapshots, the hour of each also its file's age order.
    const QDateTime base(QDate(2026, 11, 1), QTime(0, 0), Qt::UTC);
    // Each snapshot is a copy of ws and so keeps its id. Odd hours add a diagram and even hours a
    // note, which lets the restored tile tell its hour: 29 is odd, so the newest must hold a
    // diagram.
    for (int h = 0; h < 30; ++h) {
        Board snap = ws;
        snap.tiles.push_back(tile(h % 2 ? QStringLiteral("diagram") : QStringLiteral("note")));
        snap.name = QStringLiteral("Main at %1").arg(h);
        if (h == 29)
            snap.archived = true;  // taken while the board was open with its archived flag
        // The time is passed in, so thirty hours of snapshots can be taken at once; file names go
        // down to the hour, which gives each hour its own file.
        Snapshots::take(snap, base.addSecs(3600 * h));
    }
    const QString folder = Snapshots::dir() + QLatin1Char('/') + ws.id.toString(QUuid::WithoutBraces).toUpper();
    // The files were all written just now, so their ages are set by hand to match the hour in each
    // name.
    for (int h = 0; h < 30; ++h)
        test::setMtime(folder + QLatin1Char('/') + base.addSecs(3600 * h).toString(QStringLiteral("yyyy-MM-ddTHH")) + ".json",
                       base.addSecs(3600 * h).toSecsSinceEpoch());

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    const auto groups = HomeList::snapshotGroups(model.rows()[0], model.openBoard());
    ASSERT_EQ(groups.size(), 1u);
    EXPECT_EQ(groups[0].workspace.id, ws.id);
    // Thirty were taken and 24 are listed: hours 29 down to 6, as 29 - 6 + 1 = 24. Hours 0 to 5
    // fall off the old end.
    ASSERT_EQ(groups[0].entries.size(), 24u);
    EXPECT_EQ(groups[0].entries.front().date, base.addSecs(3600 * 29));
    EXPECT_EQ(groups[0].entries.back().date, base.addSecs(3600 * 6));

    std::vector<OpenRequest> requests;
    QObject::connect(&model, &HomeModel::openRequested, [&](const OpenRequest& r) { requests.push_back(r); });
    const QUrl newest = groups[0].entries.front().url;
    model.openSnapshot(repo.url, ws.id, newest);
    ASSERT_EQ(requests.size(), 1u);
    // The restored board takes its content from the snapshot, here the name "Main at 29" and two
    // tiles, while its id is that of the workspace it replaces.
    EXPECT_EQ(requests[0].target.id, ws.id);
    EXPECT_EQ(requests[0].target.name, QStringLiteral("Main at 29"));
    ASSERT_EQ(requests[0].target.tiles.size(), 2u);
    EXPECT_EQ(requests[0].target.tiles[1].kind, QStringLiteral("diagram"));  // nothing dropped
    EXPECT_EQ(requests[0].target.archived, std::optional<bool>(true));  // as stored

    // A file that is not one of the workspace's snapshots is not read; a broken one is ignored.
    test::TempDir elsewhere;
    const QString foreign = QString::fromStdString(elsewhere.file("x.json"));
    // The copy is a valid snapshot byte for byte, so its place outside the workspace's snapshot
    // folder is the sole ground for ignoring it.
    QFile::copy(newest.toLocalFile(), foreign);
    model.openSnapshot(repo.url, ws.id, QUrl::fromLocalFile(foreign));
    {
        // This path is still a listed snapshot, so now the content has to fail. The inner scope
        // closes the file, and thereby flushes it, before the model reads it.
        QFile broken(newest.toLocalFile());
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
        broken.write("{ not json");
    }
    model.openSnapshot(repo.url, ws.id, newest);
    // The count is still the one from the first restore, which covers both the foreign and the
    // broken file.
    EXPECT_EQ(requests.size(), 1u);
}

TEST_F(HomeModelTest, HistoryMenuOnlyWhenArchivedBoardsOrSnapshotsExist)
{
    Folder plain("plain"), snapped("snapped");
    const Board p = board(plain.url, QStringLiteral("P"), {tile("claude")});
    const Board s = board(snapped.url, QStringLiteral("S"), {tile("claude")});
    test::saveNewestFirst({p, s});
    Snapshots::take(s, QDateTime::currentDateTimeUtc());

    const auto rows = HomeList::rows(BoardStore::all());
    ASSERT_EQ(rows.size(), 2u);
    // "plain" sorts before "snapped", so row 0 is the folder with neither archived boards nor
    // snapshots.
    EXPECT_FALSE(HomeList::hasHistory(rows[0]));
    EXPECT_TRUE(HomeList::hasHistory(rows[1]));
}

TEST_F(HomeModelTest, LiveCountCountsAgentConsolesWithARunningProcessOnly)
{
    Folder repo("proj");
    const Tile claude = tile("claude"), custom = tile("custom"), shell = tile("shell"), idle = tile("codex"),
               note = tile("note");
    // The five tiles cover the cases: two agents with a process, a shell with a process, an agent
    // without one, and a note that is no console.
    const Board b = board(repo.url, QStringLiteral("B"), {claude, custom, shell, idle, note});
    openBoard(b);

    std::vector<std::unique_ptr<TerminalSession>> sessions;
    test::OrdersSet orders;
    for (const Tile* t : {&claude, &custom, &shell}) {
        auto s = std::make_unique<TerminalSession>();
        ASSERT_TRUE(s->start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")}, {QStringLiteral("PATH=/usr/bin:/bin")}));
        // The table gets a plain pointer while sessions keeps ownership. The key matches because
        // the board's tiles are copies with the same ids.
        orders.table.insert(t->id, s.get());
        sessions.push_back(std::move(s));
    }
    // Three processes run, but the shell is no agent, so claude and custom make 2.
    EXPECT_EQ(HomeList::liveCount(orders.terminals, open->document().board()), 2);

    // A session that went away no longer counts.
    sessions[0].reset();
    EXPECT_EQ(HomeList::liveCount(orders.terminals, open->document().board()), 1);
}

TEST(BranchReaderTest, ReadsBranchOrCommitAndNothingOutsideARepository)
{
    Folder onMain("onmain"), detached("detached"), plain("plain");
    test::makeRepo(onMain.path, QStringLiteral("trunk"));
    test::makeRepo(detached.path, QStringLiteral("main"));
    ASSERT_TRUE(test::git(detached.path, {QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("--detach")}));

    BranchReader reader;
    // A missing key means no answer yet, while a stored empty optional means the folder was read
    // and is no repository. Waiting for three keys therefore covers the plain folder too.
    QHash<QUrl, std::optional<QString>> answers;
    QObject::connect(&reader, &BranchReader::branchRead,
                     [&](const QUrl& repo, const std::optional<QString>& b) { answers.insert(repo, b); });
    reader.want({onMain.url, detached.url, plain.url});
    reader.read(onMain.url);
    reader.read(detached.url);
    reader.read(plain.url);
    // Three reads were asked for, but no more than two may run at once; the third waits for a free
    // place.
    EXPECT_LE(reader.running(), 2);
    ASSERT_TRUE(waitFor([&] { return answers.size() == 3; }));
    EXPECT_EQ(answers.value(onMain.url), QStringLiteral("trunk"));
    const auto oid = answers.value(detached.url);
    ASSERT_TRUE(oid.has_value());
    EXPECT_GE(oid->size(), 7);
    EXPECT_FALSE(answers.value(plain.url).has_value());
    EXPECT_EQ(reader.running(), 0);
}

TEST(BranchReaderTest, AnswersForFoldersNoLongerShownAreDropped)
{
    Folder a("a"), b("b"), c("c");
    for (Folder* f : {&a, &b, &c})
        test::makeRepo(f->path, QStringLiteral("main"));

    auto reader = std::make_unique<BranchReader>();
    std::vector<QUrl> answered;
    QObject::connect(reader.get(), &BranchReader::branchRead,
                     [&](const QUrl& repo, const std::optional<QString>&) { answered.push_back(repo); });
    reader->want({a.url, b.url, c.url});
    reader->read(a.url);
    reader->read(b.url);
    reader->read(c.url);  // queued behind the two running reads
    // No events are processed between the reads and this call, so all three are still open when
    // interest shrinks to b. The answer for a must be dropped although its read was started, and c
    // must not answer from the queue.
    reader->want({b.url});
    // Waiting for the reads to end, not for the first answer, gives an unwanted answer for a the
    // chance to show up.
    ASSERT_TRUE(waitFor([&] { return reader->running() == 0; }));
    EXPECT_EQ(answered, std::vector<QUrl>{b.url});

    // A reader that goes away while git runs receives nothing and nothing crashes.
    reader->want({a.url});
    reader->read(a.url);
    reader.reset();
    // Three seconds of event handling give the orphaned read time to end; the list must still hold
    // the single answer for b.
    QDeadlineTimer settle(3000);
    while (!settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(answered, std::vector<QUrl>{b.url});
}

// "With preset": the request opens the row's workspace with the preset stamped by its edit;
// a preset that asks for repository copies has them made on a worker before the request.
TEST_F(HomeModelTest, OpensAWorkspaceWithAPresetStamped)
{
    Folder repo("team");
    // The second preset has copies made of the repository, so the folder must be a real one with a
    // commit, not just a directory.
    test::makeRepo(repo.path, QStringLiteral("main"));
    const Board mine = board(repo.url, QStringLiteral("Mine"));
    test::saveNewestFirst({mine});

    HomeModel model(orchestration.openBoard(), overlays);
    model.refresh();
    std::vector<OpenRequest> requests;
    QObject::connect(&model, &HomeModel::openRequested, [&](const OpenRequest& r) { requests.push_back(r); });
    // The preset is picked by its position, so a change in the library's order breaks this test;
    // it has to be the one that stamps two tiles, the second titled "Pair 2".
    const Preset& pair = Preset::library()[6];
    model.openWithPreset(repo.url, pair);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target.id, mine.id);
    ASSERT_TRUE(requests[0].edit);
    // The request carries the board as it was plus an edit still to be run. The test applies it to
    // a document of its own, as the receiver of the request would.
    BoardDocument doc(requests[0].target);
    doc.edit(requests[0].edit);
    ASSERT_EQ(doc.board().tiles.size(), 2u);
    EXPECT_EQ(doc.board().tiles[1].title, "Pair 2");

    // Without clearing, the first preset's request would satisfy the wait below at once.
    requests.clear();
    model.openWithPreset(repo.url, Preset::autopilot());
    EXPECT_TRUE(requests.empty()) << "the copies come first, off the main thread";
    ASSERT_TRUE(test::waitFor([&] { return !requests.empty(); }, 60000));
    BoardDocument other(requests[0].target);
    other.edit(requests[0].edit);
    ASSERT_EQ(other.board().tiles.size(), Preset::autopilot().nodes.size());
    EXPECT_TRUE(other.board().tiles[0].worktree);
}

} // namespace
} // namespace vesk
