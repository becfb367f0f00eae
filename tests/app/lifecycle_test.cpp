// The open board's life: the start-up board, saving (debounce, maximum wait, failures),
// opening repositories and workspaces, archiving, restoring snapshots, duplicate board files, and
// the consoles of a board that is left.
#include "app/board_lifecycle.h"
#include "board/agent.h"
#include "board/board_document.h"
#include "board/board_index.h"
#include "board/board_json.h"
#include "board/board_limits.h"
#include "board/board_store.h"
#include "board/snapshots.h"
#include "common/record_text.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "platform/terminal/terminal_session.h"
#include "support/board_owners.h"
#include "support/processes.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <fcntl.h>
#include <sys/stat.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

class LifecycleTest : public testing::Test {
protected:
    void SetUp() override { fs::remove_all(BoardStore::dir().toStdString()); }
    void TearDown() override { fs::remove_all(BoardStore::dir().toStdString()); }

    // A board of `repo` stored with a modification time `age` seconds in the past.
    static Board store(const QString& name, const QUrl& repo, int age, bool archived = false, int tiles = 0)
    {
        Board b = Board::make();
        b.name = name;
        b.repo = repo;
        if (archived)
            b.archived = true;
        for (int i = 0; i < tiles; ++i)
            b.tiles.push_back(Tile{.kind = QStringLiteral("note"), .title = QStringLiteral("n%1").arg(i),
                                   .frame = QRectF(12000 + i * 300, 12000, 280, 200)});
        EXPECT_TRUE(BoardStore::save(b));
        setAge(path(b.id), age);
        return b;
    }
    static std::string path(const QUuid& id) { return BoardStore::dir().toStdString() + "/" + uuidText(id) + ".json"; }
    static void setAge(const std::string& file, int age)
    {
        const timespec t{::time(nullptr) - age, 0};
        const timespec times[2] = {t, t};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    }
    static std::optional<Board> onDisk(const QUuid& id)
    {
        if (!fs::exists(path(id)))
            return std::nullopt;
        return decodeBoard(test::readFile(path(id)));
    }
    static void rename(BoardLifecycle& life, const QString& name)
    {
        life.document().edit([&](BoardDocument::Edit& e) { e.whole().name = name; });
    }

    test::BoardOwners owners;
    const QUrl repoA = folderUrl(QStringLiteral("/srv/alpha"));
    const QUrl repoB = folderUrl(QStringLiteral("/srv/beta"));
};

TEST_F(LifecycleTest, StartsOnTheNewestActiveBoardElseOnANewEmptyOne)
{
    {
        // No board at all: a new empty board without repository, which is never written.
        BoardLifecycle life{owners.orchestration.openBoard()};
        life.start();
        EXPECT_FALSE(life.board().repo);
        EXPECT_TRUE(life.board().tiles.empty());
        EXPECT_EQ(owners.orchestration.openBoard().document(), &life.document());
        EXPECT_TRUE(life.saveNow());
        EXPECT_TRUE(BoardStore::all().empty());
    }
    const Board older = store(QStringLiteral("older"), repoA, 50);
    const Board newer = store(QStringLiteral("newer"), repoB, 40);
    store(QStringLiteral("archived"), repoA, 10, true);
    EXPECT_EQ(BoardLifecycle::startupBoard().id, newer.id) << "the newest file is archived: the next one";

    fs::remove(path(newer.id));
    fs::remove(path(older.id));
    const Board startup = BoardLifecycle::startupBoard();
    EXPECT_FALSE(startup.repo) << "every board archived: a new empty board";
    EXPECT_EQ(startup.viewport, Board::Viewport{});
}

TEST_F(LifecycleTest, AnEditIsOnDiskAfterTheDebounceAndWithinTheLimitDuringAStream)
{
    store(QStringLiteral("main"), repoA, 30);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    QSignalSpy saved(&life.saver(), &BoardSaver::saved);
    ASSERT_TRUE(saved.wait(5000)) << "the opened board is written once after it opens";

    rename(life, QStringLiteral("renamed"));
    EXPECT_TRUE(life.saver().pending());
    ASSERT_TRUE(saved.wait(5000));
    EXPECT_EQ(onDisk(life.board().id)->name, QStringLiteral("renamed"));

    // A stream of edits that goes on well past the limit: the board is written while it runs,
    // and each write holds the board as it was at that moment.
    saved.clear();
    int edits = 0;
    int editsAtFirstSave = -1;
    QObject::connect(&life.saver(), &BoardSaver::saved, [&] {
        if (editsAtFirstSave < 0)
            editsAtFirstSave = edits;
    });
    QTimer stream;
    stream.setInterval(100);
    QObject::connect(&stream, &QTimer::timeout, [&] {
        ++edits;
        rename(life, QStringLiteral("edit %1").arg(edits));
        if (edits == 40)
            stream.stop();
    });
    stream.start();
    QElapsedTimer guard;
    guard.start();
    while (stream.isActive() && guard.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_GE(editsAtFirstSave, 1) << "written while the edits kept coming";
    EXPECT_LT(editsAtFirstSave, 40);
    // A write the limit started near the end may still land first; the last edit follows it.
    const QUuid id = life.board().id;
    EXPECT_TRUE(test::waitFor([&] {
        const auto written = onDisk(id);
        return written && written->name == QStringLiteral("edit 40");
    }, 20000)) << "and the last edit after the stream";
}

TEST_F(LifecycleTest, FailingSavesAreReportedOnceAndTheRecoveryToo)
{
    store(QStringLiteral("main"), repoA, 30);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    QSignalSpy failing(&life, &BoardLifecycle::saveFailing);
    QSignalSpy recovered(&life, &BoardLifecycle::saveRecovered);
    const auto poison = [&](double x) {
        life.document().edit([&](BoardDocument::Edit& e) { e.viewport().origin.setX(x); });
        life.saver().flush();
    };
    poison(std::nan(""));
    poison(std::numeric_limits<double>::infinity());
    ASSERT_EQ(failing.size(), 1);
    EXPECT_FALSE(failing.first().first().toString().isEmpty());
    EXPECT_TRUE(recovered.isEmpty());
    poison(100);
    EXPECT_EQ(recovered.size(), 1);
    EXPECT_EQ(onDisk(life.board().id)->viewport.origin.x(), 100);
}

TEST_F(LifecycleTest, OpeningARepositoryAsksSavesAndPicksItsNewestActiveWorkspace)
{
    const Board start = store(QStringLiteral("start"), repoA, 10);
    const Board b1 = store(QStringLiteral("b1"), repoB, 50);
    const Board b2 = store(QStringLiteral("b2"), repoB, 40);
    store(QStringLiteral("b3"), repoB, 5, true);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, start.id);
    life.selection().set({QUuid::createUuid()});

    bool answer = false;
    int asked = 0;
    QUuid askedAbout;
    life.setLeaveQuestion([&](const Board& b, std::function<void()> leave) {
        ++asked;
        askedAbout = b.id;
        if (answer)
            leave();
    });
    rename(life, QStringLiteral("start, edited"));
    EXPECT_FALSE(life.openRepo(repoB));
    EXPECT_EQ(askedAbout, start.id);
    EXPECT_EQ(life.board().id, start.id);
    EXPECT_FALSE(life.selection().isEmpty());

    answer = true;
    QSignalSpy opened(&life, &BoardLifecycle::opened);
    EXPECT_TRUE(life.openRepo(repoB));
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(life.board().id, b2.id);
    EXPECT_EQ(opened.size(), 1);

    EXPECT_TRUE(life.selection().isEmpty());
    EXPECT_EQ(onDisk(start.id)->name, QStringLiteral("start, edited")) << "the board left was saved first";

    // A folder whose boards are all archived gets a new empty board.
    const QUrl repoC = folderUrl(QStringLiteral("/srv/gamma"));
    store(QStringLiteral("c"), repoC, 60, true);
    EXPECT_TRUE(life.openRepo(repoC));
    EXPECT_EQ(life.board().repo, repoC);
    EXPECT_TRUE(life.board().tiles.empty());
    EXPECT_FALSE(life.board().name);

    // A question answered later (as the window's alert is): the call returns at once, the
    // board changes with the answer, and what the caller wanted done then follows.
    std::function<void()> later;
    life.setLeaveQuestion([&](const Board&, std::function<void()> leave) { later = std::move(leave); });
    bool done = false;
    EXPECT_FALSE(life.openRepo(repoA, [&] { done = true; }));
    EXPECT_EQ(life.board().repo, repoC);
    EXPECT_FALSE(done);
    ASSERT_TRUE(later);
    later();
    EXPECT_TRUE(done);
    EXPECT_EQ(life.board().repo, repoA);
    (void)b1;
}

TEST_F(LifecycleTest, AnOpenedBoardKeepsItsArchivedFlagAndArchivingMovesOn)
{
    const Board archived = store(QStringLiteral("old"), repoA, 60, true, 1);
    const Board live = store(QStringLiteral("live"), repoA, 90, false, 1);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, live.id);

    // Opening an archived board as it is stored (a folder's "Open" when all its boards are
    // archived) leaves it archived, on screen and on disk.
    ASSERT_TRUE(life.replace(archived));
    EXPECT_EQ(life.board().archived, std::optional<bool>(true));
    ASSERT_TRUE(life.saveNow());
    EXPECT_EQ(onDisk(archived.id)->archived, std::optional<bool>(true));

    // Restoring it from the archive is opening it with the flag cleared.
    Board restored = archived;
    restored.archived.reset();
    ASSERT_TRUE(life.replace(restored));
    ASSERT_TRUE(life.saveNow());
    EXPECT_FALSE(onDisk(archived.id)->archived.value_or(false)) << "on disk it is a workspace again";

    ASSERT_TRUE(life.newWorkspace());
    EXPECT_EQ(life.board().name, QStringLiteral("Workspace 2"));
    const QUuid second = life.board().id;
    EXPECT_TRUE(onDisk(second)) << "a new workspace is on disk at once";

    ASSERT_TRUE(life.archiveOpen());
    EXPECT_TRUE(onDisk(second)->archived.value_or(false));
    EXPECT_EQ(life.board().id, live.id) << "the first remaining workspace by name";
    life.saver().flush();
    EXPECT_TRUE(onDisk(second)->archived.value_or(false)) << "the board on screen does not overwrite it";
}

TEST_F(LifecycleTest, RestoringASnapshotKeepsACopyOfTheBoardItReplaces)
{
    const Board main = store(QStringLiteral("main"), repoA, 30, false, 2);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    const QDateTime now = QDateTime::currentDateTimeUtc();
    life.takeSnapshot(now);
    auto snaps = Snapshots::list(main.id);
    ASSERT_EQ(snaps.size(), 1u);

    // The board changes within the same hour; the snapshot of that hour is restored.
    life.document().edit([&](BoardDocument::Edit& e) { e.remove(main.tiles[0].id); });
    rename(life, QStringLiteral("later"));
    ASSERT_TRUE(life.restoreSnapshot(snaps[0].url.toLocalFile()));
    EXPECT_EQ(life.board().id, main.id);
    EXPECT_EQ(life.board().tiles.size(), 2u);
    EXPECT_EQ(life.board().name, QStringLiteral("main"));

    // The board as it was before the restore is the hour's snapshot now.
    snaps = Snapshots::list(main.id);
    ASSERT_FALSE(snaps.empty());
    const auto copy = decodeBoard(test::readFile(snaps[0].url.toLocalFile().toStdString()));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->name, QStringLiteral("later"));
    EXPECT_EQ(copy->tiles.size(), 1u);

    EXPECT_FALSE(life.restoreSnapshot(QStringLiteral("/nonexistent/snapshot.json")));
    EXPECT_EQ(life.board().name, QStringLiteral("main"));

    // A snapshot comes back as it was stored, its archived flag included.
    test::TempDir elsewhere;
    Board shelved = main;
    shelved.name = QStringLiteral("shelved");
    shelved.archived = true;
    test::writeFile(elsewhere.file("shelved.json"), *encodeBoard(shelved));
    ASSERT_TRUE(life.restoreSnapshot(QString::fromStdString(elsewhere.file("shelved.json"))));
    EXPECT_EQ(life.board().name, QStringLiteral("shelved"));
    EXPECT_EQ(life.board().archived, std::optional<bool>(true));
}

TEST_F(LifecycleTest, TwoFilesOfOneBoardCountOnceAndSavingLeavesOne)
{
    const Board b = store(QStringLiteral("newer"), repoA, 10);
    Board copy = b;
    copy.name = QStringLiteral("older copy");
    const std::string stray = BoardStore::dir().toStdString() + "/" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLower().toStdString() + ".json";
    test::writeFile(stray, *encodeBoard(copy));
    setAge(stray, 100);

    const auto entries = BoardIndex::shared().entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].name, QStringLiteral("newer"));
    const auto all = BoardStore::all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, QStringLiteral("newer"));

    ASSERT_TRUE(BoardStore::save(b));
    EXPECT_FALSE(fs::exists(stray)) << "no second live copy after a save";
    EXPECT_TRUE(fs::exists(path(b.id)));
}

TEST_F(LifecycleTest, TheIndexReadsEachFileOnceUntilItChanges)
{
    std::vector<Board> boards;
    for (int i = 0; i < 5; ++i)
        boards.push_back(store(QStringLiteral("b%1").arg(i), repoA, 100 - i));
    BoardIndex index(BoardStore::dir());
    ASSERT_EQ(index.entries().size(), 5u);
    EXPECT_EQ(index.decodes(), 5);
    EXPECT_EQ(index.entries().size(), 5u);
    EXPECT_EQ(index.decodes(), 5) << "unchanged files are not read again";
    boards[0].name = QStringLiteral("changed");
    ASSERT_TRUE(BoardStore::save(boards[0]));
    const auto entries = index.entries();
    EXPECT_EQ(index.decodes(), 6);
    EXPECT_EQ(entries.front().id, boards[0].id) << "newest first";
    EXPECT_EQ(entries.front().name, QStringLiteral("changed"));
}

} // namespace

namespace {

TEST_F(LifecycleTest, TheIndexTakesTheHeaderWhateverTheKeyOrder)
{
    const std::string dir = BoardStore::dir().toStdString();
    fs::create_directories(dir);
    const QUuid id1 = QUuid::createUuid(), id2 = QUuid::createUuid(), id3 = QUuid::createUuid();
    const auto upper = [](const QUuid& id) { return uuidText(id); };
    // Written by hand: the header fields after the tiles.
    test::writeFile(dir + "/" + upper(id1) + ".json",
                    R"({"tiles": [{"kind": "diagram"}], "version": 1, "viewport": {"origin": [0, 0], "zoom": 1},
                        "id": ")" + upper(id1) + R"(", "archived": true, "name": "late", "repo": "file:///srv/late/"})");
    // Ordered, with only a diagram tile, which does not count.
    Board diagrams = Board::make();
    diagrams.id = id2;
    diagrams.repo = repoA;
    diagrams.tiles.push_back(Tile{.kind = QStringLiteral("diagram"), .frame = QRectF(0, 0, 10, 10)});
    test::writeFile(dir + "/" + upper(id2) + ".json", *encodeBoard(diagrams));
    // A header that is no board's: left out.
    test::writeFile(dir + "/" + upper(id3) + ".json", R"({"id": "not a uuid", "tiles": [], "version": 1, "viewport": {}})");

    BoardIndex index(BoardStore::dir());
    const auto entries = index.entries();
    ASSERT_EQ(entries.size(), 2u);
    for (const auto& e : entries) {
        EXPECT_FALSE(e.hasTiles);
        if (e.id == id1) {
            EXPECT_TRUE(e.archived);
            EXPECT_EQ(e.name, QStringLiteral("late"));
            EXPECT_EQ(e.repo, folderUrl(QStringLiteral("/srv/late")));
        } else {
            EXPECT_EQ(e.id, id2);
            EXPECT_EQ(e.repo, repoA);
        }
    }
}

TEST_F(LifecycleTest, TheIndexOfLargeCodeCardBoardsAgreesWithTheBoards)
{
    // Boards of code cards of a few megabytes: the index, which reads only their headers, lists
    // what reading each board whole gives.
    const auto codeTile = [](int i, qsizetype bytes) {
        Tile t;
        t.kind = QStringLiteral("code");
        t.title = QStringLiteral("file%1.cpp").arg(i);
        t.frame = QRectF(40 + i * 660, 40, 620, 460);
        t.text = QString(bytes, QLatin1Char('x'));
        return t;
    };
    Board big = Board::make();
    big.repo = repoA;
    big.name = QStringLiteral("big");
    for (int i = 0; i < 20; ++i)
        big.tiles.push_back(codeTile(i, 200'000));
    Board diagramFirst = Board::make();  // a diagram, then code: it has tiles
    diagramFirst.repo = repoB;
    diagramFirst.archived = true;
    diagramFirst.tiles.push_back(Tile{.kind = QStringLiteral("diagram"), .frame = QRectF(0, 0, 10, 10)});
    diagramFirst.tiles.push_back(codeTile(1, 500'000));
    Board empty = Board::make();
    empty.repo = repoA;
    const std::string dir = BoardStore::dir().toStdString();
    fs::create_directories(dir);
    for (const Board* b : {&big, &diagramFirst, &empty})
        test::writeFile(dir + "/" + uuidText(b->id) + ".json", *encodeBoard(*b));
    // Sound up to its first tiles, cut short after them: listed, but it does not load.
    Board cut = Board::make();
    cut.repo = repoB;
    cut.name = QStringLiteral("cut");
    for (int i = 0; i < 3; ++i)
        cut.tiles.push_back(codeTile(i, 100'000));
    const std::string cutBytes = *encodeBoard(cut);
    test::writeFile(dir + "/" + uuidText(cut.id) + ".json", cutBytes.substr(0, cutBytes.size() / 2));

    BoardIndex index(BoardStore::dir());
    const auto entries = index.entries();
    ASSERT_EQ(entries.size(), 4u);
    for (const auto& e : entries) {
        const auto loaded = BoardIndex::load(e);
        if (e.id == cut.id) {
            EXPECT_FALSE(loaded.has_value());
            EXPECT_EQ(e.name, QStringLiteral("cut"));
            EXPECT_EQ(e.repo, repoB);
            EXPECT_TRUE(e.hasTiles);
            continue;
        }
        ASSERT_TRUE(loaded) << e.path;
        const Board* written = e.id == big.id ? &big : e.id == diagramFirst.id ? &diagramFirst : &empty;
        EXPECT_EQ(loaded->id, written->id);
        EXPECT_EQ(e.name, written->name) << e.path;
        EXPECT_EQ(e.archived, written->archived.value_or(false)) << e.path;
        EXPECT_EQ(e.repo, written->repo) << e.path;
        EXPECT_EQ(e.hasTiles, !loaded->tiles.empty()) << e.path;  // diagrams are dropped on loading
    }
    EXPECT_EQ(index.decodes(), 4);
}

} // namespace

TEST_F(LifecycleTest, ReplacingAsksSavesTheBoardLeftAndKeepsAnotherVersionAsASnapshot)
{
    const Board other = store(QStringLiteral("other"), repoB, 60, false, 1);
    const Board main = store(QStringLiteral("main"), repoA, 30, false, 2);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, main.id);
    int asked = 0;
    bool answer = false;
    life.setLeaveQuestion([&](const Board&, std::function<void()> leave) {
        ++asked;
        if (answer)
            leave();
    });

    // The board as it is: nothing asked, only the edit applied.
    ASSERT_TRUE(life.replace(life.board(), [](BoardDocument::Edit& e) { e.whole().name = QStringLiteral("edited"); }));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(life.board().name, QStringLiteral("edited"));

    // Declined: nothing changes, not even by the edit.
    EXPECT_FALSE(life.replace(other, [](BoardDocument::Edit& e) { e.whole().name = QStringLiteral("x"); }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(life.board().id, main.id);
    EXPECT_EQ(life.board().name, QStringLiteral("edited"));

    // Another board: the one left is written first.
    answer = true;
    ASSERT_TRUE(life.replace(other));
    EXPECT_EQ(life.board().id, other.id);
    EXPECT_EQ(onDisk(main.id)->name, QStringLiteral("edited"));

    // Another version of the open board: a snapshot of it is kept, its file is not written.
    rename(life, QStringLiteral("unsaved"));
    Board older = other;
    ASSERT_TRUE(Snapshots::list(other.id).empty());
    ASSERT_TRUE(life.replace(older));
    EXPECT_EQ(life.board().name, QStringLiteral("other"));
    const auto snaps = Snapshots::list(other.id);
    ASSERT_EQ(snaps.size(), 1u);
    EXPECT_EQ(decodeBoard(test::readFile(snaps[0].url.toLocalFile().toStdString()))->name, QStringLiteral("unsaved"));
}

// Leaving a board writes its file only when the file lacks something of it: a switch that
// changed nothing waits for no disk, a change not yet written is on disk before the other board
// shows.
TEST_F(LifecycleTest, LeavingWritesTheBoardOnlyWhenItsFileLacksAChange)
{
    const Board other = store(QStringLiteral("other"), repoB, 60, false, 1);
    const Board main = store(QStringLiteral("main"), repoA, 30, false, 2);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, main.id);
    const auto writtenLately = [](const QUuid& id) {
        struct stat st {};
        return ::stat(path(id).c_str(), &st) == 0 && ::time(nullptr) - st.st_mtime < 300;
    };

    // Unchanged since the write that followed its opening: left as it is.
    ASSERT_TRUE(test::waitFor([&] { return life.saver().upToDate(); }));
    setAge(path(main.id), 600);
    ASSERT_TRUE(life.replace(other));
    ASSERT_EQ(life.board().id, other.id);
    EXPECT_FALSE(writtenLately(main.id));
    EXPECT_EQ(onDisk(main.id)->tiles.size(), 2u);

    // Renamed after that write, before the next: written on the way out.
    ASSERT_TRUE(test::waitFor([&] { return life.saver().upToDate(); }));
    setAge(path(other.id), 600);
    rename(life, QStringLiteral("renamed"));
    ASSERT_TRUE(life.replace(main));
    ASSERT_EQ(life.board().id, main.id);
    EXPECT_TRUE(writtenLately(other.id));
    EXPECT_EQ(onDisk(other.id)->name, QStringLiteral("renamed"));
}

TEST_F(LifecycleTest, ANewWorkspaceIsNamedAfterTheOpenBoardsUnsavedNameAndSavedWhateverTheAnswer)
{
    store(QStringLiteral("main"), repoA, 30, false, 1);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    // Not yet on disk under this name.
    rename(life, QStringLiteral("Workspace 2"));
    life.setLeaveQuestion([](const Board&, std::function<void()>) {});
    EXPECT_FALSE(life.newWorkspace());
    EXPECT_EQ(onDisk(life.board().id)->name, QStringLiteral("Workspace 2")) << "saved although declined";
    life.setLeaveQuestion([](const Board&, std::function<void()> leave) { leave(); });
    ASSERT_TRUE(life.newWorkspace());
    EXPECT_EQ(life.board().name, QStringLiteral("Workspace 3"));
}

TEST_F(LifecycleTest, ABoardThatCannotBeWrittenIsNotLeft)
{
    const Board other = store(QStringLiteral("other"), repoB, 60, false, 1);
    const Board main = store(QStringLiteral("main"), repoA, 30, false, 2);
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, main.id);
    QSignalSpy refused(&life, &BoardLifecycle::leaveRefused);
    // A number the board file cannot hold: every write fails until it is gone.
    life.document().edit([](BoardDocument::Edit& e) { e.viewport().origin.setX(std::nan("")); });

    EXPECT_FALSE(life.open(other));
    EXPECT_FALSE(life.replace(other));
    EXPECT_FALSE(life.openRepo(repoB));
    EXPECT_FALSE(life.newWorkspace());
    EXPECT_FALSE(life.archiveOpen());
    EXPECT_EQ(refused.size(), 5);
    EXPECT_EQ(life.board().id, main.id);
    EXPECT_EQ(life.board().tiles.size(), 2u) << "the board on screen keeps its changes";
    EXPECT_FALSE(onDisk(main.id)->archived.value_or(false));

    life.document().edit([](BoardDocument::Edit& e) { e.viewport().origin.setX(100); });
    EXPECT_TRUE(life.replace(other));
    EXPECT_EQ(life.board().id, other.id);
}

namespace {

// A login shell can take seconds to start on a busy machine.
constexpr int kStartMs = 30000;
// A stopped console is gone within the grace period (and a little time to notice).
constexpr int kGoneMs = TerminalSession::KillGraceMs + 2000;

// A shell console on the board, in `cwd`.
Tile shellTile(const test::TempDir& cwd)
{
    return Tile{.kind = QStringLiteral("shell"), .title = QStringLiteral("Shell"), .command = Agent::shell().command,
                .cwd = QString::fromStdString(cwd.path())};
}

// The console's shell runs `sleep <seconds>` (a job in a process group of its own); answers the
// sleep's process id once it runs.
pid_t startSleep(Console* console, const std::string& seconds)
{
    if (!test::waitFor([&] { return console->terminal() != nullptr; }, kStartMs))
        return 0;
    console->terminal()->send(QByteArray::fromStdString("sleep " + seconds + "\r"));
    std::vector<pid_t> found;
    test::waitFor([&] { return !(found = test::runningWith({"sleep", seconds})).empty(); }, kStartMs);
    return found.size() == 1 ? found.front() : 0;
}

} // namespace

// Leaving a board, whichever way the window leaves it, stops its consoles: the shell and the
// sleep it runs are gone within the grace period, and the registry has forgotten the console.
TEST_F(LifecycleTest, LeavingABoardStopsItsConsoles)
{
    test::TempDir work, otherRepo;
    const QUrl other = folderUrl(QString::fromStdString(otherRepo.path()));
    using Leave = std::function<bool(BoardLifecycle&)>;
    const std::vector<std::pair<const char*, Leave>> ways = {
        {"open (the top bar's close)", [](BoardLifecycle& life) { return life.open(BoardLifecycle::emptyBoard()); }},
        {"replace (a workspace tab, the home screen)",
         [&](BoardLifecycle& life) { return life.replace(store(QStringLiteral("other"), other, 100)); }},
        {"openRepo", [&](BoardLifecycle& life) { return life.openRepo(other); }},
        {"newWorkspace (the + tab)", [](BoardLifecycle& life) { return life.newWorkspace(); }},
        {"archiveOpen (the tab's ×)", [](BoardLifecycle& life) { return life.archiveOpen(); }},
    };
    ConsoleRegistry& registry = owners.consoles;
    int round = 0;
    for (const auto& [name, leave] : ways) {
        SCOPED_TRACE(name);
        fs::remove_all(BoardStore::dir().toStdString());
        Board board = Board::make();
        board.repo = repoA;
        board.tiles.push_back(shellTile(work));
        ASSERT_TRUE(BoardStore::save(board));
        BoardLifecycle life{owners.orchestration.openBoard()};
        life.start();
        ASSERT_EQ(life.board().id, board.id);

        Console* console = registry.open(board.tiles[0]);
        const std::string seconds = "4242" + std::to_string(::getpid()) + std::to_string(round++);
        const pid_t sleep = startSleep(console, seconds);
        ASSERT_GT(sleep, 0);
        const pid_t shell = console->pid();
        ASSERT_TRUE(test::running(shell));

        ASSERT_TRUE(leave(life));
        EXPECT_NE(life.board().id, board.id);
        EXPECT_EQ(registry.console(board.tiles[0].id), nullptr);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // as the event loop would
        EXPECT_TRUE(test::waitFor([&] { return !test::running(sleep) && !test::running(shell); }, kGoneMs))
            << "sleep " << test::running(sleep) << ", shell " << test::running(shell);
        EXPECT_TRUE(test::runningWith({"sleep", seconds}).empty());
    }
}

// A restored snapshot of the board keeps the console of a tile it still has, running as it was,
// and closes the console of a tile it has not.
TEST_F(LifecycleTest, ARestoredSnapshotKeepsTheConsolesOfItsTiles)
{
    test::TempDir work;
    Board board = Board::make();
    board.repo = repoA;
    board.tiles = {shellTile(work)};
    ASSERT_TRUE(BoardStore::save(board));
    BoardLifecycle life{owners.orchestration.openBoard()};
    life.start();
    ASSERT_EQ(life.board().id, board.id);
    life.takeSnapshot();
    const auto snaps = Snapshots::list(board.id);
    ASSERT_EQ(snaps.size(), 1u);
    const Tile later = shellTile(work);
    life.document().edit([&](BoardDocument::Edit& e) { e.insert(later); });

    ConsoleRegistry& registry = owners.consoles;
    Console* kept = registry.open(board.tiles[0]);
    Console* dropped = registry.open(later);
    const std::string seconds = "4243" + std::to_string(::getpid());
    const pid_t sleep = startSleep(kept, seconds);
    ASSERT_GT(sleep, 0);
    ASSERT_TRUE(test::waitFor([&] { return dropped->terminal() != nullptr; }, kStartMs));
    const pid_t keptShell = kept->pid();
    const pid_t droppedShell = dropped->pid();

    ASSERT_TRUE(life.restoreSnapshot(snaps[0].url.toLocalFile()));
    EXPECT_EQ(life.board().tiles.size(), 1u);
    EXPECT_EQ(registry.console(board.tiles[0].id), kept);
    EXPECT_EQ(registry.console(later.id), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test::waitFor([&] { return !test::running(droppedShell); }, kGoneMs));
    EXPECT_EQ(kept->pid(), keptShell);
    EXPECT_TRUE(test::running(keptShell));
    EXPECT_TRUE(test::running(sleep));

    registry.close(board.tiles[0].id);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(test::waitFor([&] { return !test::running(sleep) && !test::running(keptShell); }, kGoneMs));
}

TEST_F(LifecycleTest, ABoardFilePastItsLimitsOpensCutAndTheUserIsTold)
{
    using namespace BoardLimits;
    struct Case {
        const char* name;
        std::size_t tiles;
        qsizetype text;      // characters of the first tile's text
        bool openedLater;    // through the repository, after another board opened at start
        const char* told;
    };
    const Case cases[] = {
        {"a tile's text past its limit", 2, kTextChars + 10, false, "the text of 1 tile cut to 1000000 characters"},
        {"more tiles than a board holds", kTiles + 2, 10, true, "2 tiles past the first 10000 left out"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(BoardStore::dir().toStdString());
        Board big = Board::make();
        big.name = QStringLiteral("big");
        big.repo = repoA;
        for (std::size_t i = 0; i < c.tiles; ++i)
            big.tiles.push_back(Tile{.kind = QStringLiteral("note"), .title = QStringLiteral("n%1").arg(i),
                                     .frame = QRectF(12000, 12000, 280, 200)});
        big.tiles[0].text = QString(c.text, u'x');
        ASSERT_TRUE(BoardStore::save(big));
        if (c.openedLater)
            store(QStringLiteral("other"), repoB, -10);

        Board onScreen;
        {
            BoardLifecycle life{owners.orchestration.openBoard()};
            QSignalSpy told(&life, &BoardLifecycle::cut);
            life.start();
            if (c.openedLater) {
                EXPECT_EQ(told.count(), 0) << "nothing was cut of the board opened at start";
                ASSERT_TRUE(life.openRepo(repoA));
            }
            ASSERT_EQ(life.board().id, big.id);
            EXPECT_EQ(life.board().tiles.size(), std::min(c.tiles, kTiles));
            EXPECT_EQ(life.board().tiles[0].text->size(), std::min(c.text, kTextChars));
            ASSERT_EQ(told.count(), 1);
            const QString note = told[0][0].toString();
            EXPECT_TRUE(note.startsWith(QStringLiteral("The board \u00ABbig\u00BB held more"))) << note.toStdString();
            EXPECT_TRUE(note.contains(QLatin1String(c.told))) << note.toStdString();
            // Saved, the file holds the board as it is on screen.
            ASSERT_TRUE(life.saveNow());
            EXPECT_EQ(onDisk(big.id), life.board());
            onScreen = life.board();
        }
        // Opened again, nothing is cut and nothing is said.
        BoardLifecycle again{owners.orchestration.openBoard()};
        QSignalSpy toldAgain(&again, &BoardLifecycle::cut);
        again.start();
        if (c.openedLater)
            ASSERT_TRUE(again.openRepo(repoA));
        EXPECT_EQ(again.board(), onScreen);
        EXPECT_EQ(toldAgain.count(), 0);
    }
}

// Another program changes the board file between two saves: the next save keeps that version
// aside and says so once; a file only touched, or saved again, says nothing.
TEST_F(LifecycleTest, ABoardFileChangedByAnotherProgramIsKeptAsideAndTheUserToldOnce)
{
    const Board stored = store(QStringLiteral("main"), repoA, 30);
    BoardLifecycle life{owners.orchestration.openBoard()};
    QSignalSpy told(&life, &BoardLifecycle::changedElsewhere);
    life.start();
    ASSERT_TRUE(life.saveNow());
    setAge(path(stored.id), 5); // touched only
    rename(life, QStringLiteral("mine"));
    ASSERT_TRUE(life.saveNow());
    EXPECT_EQ(told.count(), 0);

    const std::string theirs = "{ \"edited\": \"by another program\" }\n";
    test::writeFile(path(stored.id), theirs);
    rename(life, QStringLiteral("mine again"));
    ASSERT_TRUE(life.saveNow());
    ASSERT_EQ(told.count(), 1);
    const QString note = told[0][0].toString();
    EXPECT_TRUE(note.contains(QLatin1String("changed by another program"))) << note.toStdString();
    EXPECT_EQ(onDisk(stored.id)->name, QStringLiteral("mine again"));
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(BoardStore::dir().toStdString()))
        if (e.path().filename().string().find(".changed-") != std::string::npos)
            aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), theirs);
    EXPECT_TRUE(note.contains(QString::fromStdString(aside[0]))) << note.toStdString();

    rename(life, QStringLiteral("and again"));
    ASSERT_TRUE(life.saveNow());
    EXPECT_EQ(told.count(), 1);
}
