#include "board/agent.h"
#include "board/board.h"
#include "board/board_json.h"
#include "board/board_ops.h"
#include "board/board_store.h"
#include "board/snapshots.h"
#include "common/record_text.h"
#include "support/captured_stderr.h"
#include "support/fifo_watch.h"
#include "support/test_env.h"

#include <QTimeZone>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <dirent.h>
#include <fcntl.h>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

class BoardStoreTest : public testing::Test {
protected:
    // Every test starts without a boards folder.
    void SetUp() override { fs::remove_all(dir()); }
    void TearDown() override { fs::remove_all(dir()); }

    static std::string dir() { return BoardStore::dir().toStdString(); }
    static std::string fileOf(const Board& b) { return dir() + "/" + uuidText(b.id) + ".json"; }

    static Board boardNamed(const char* name)
    {
        Board b;
        b.name = QString::fromUtf8(name);
        b.repo = folderUrl(QStringLiteral("/srv/repo"));
        return b;
    }

    static void writeBoardFile(const std::string& name, const Board& b, std::int64_t mtime)
    {
        const std::string path = dir() + "/" + name;
        test::writeFile(path, *encodeBoard(b));
        setMtime(path, mtime);
    }

    static void setMtime(const std::string& path, std::int64_t seconds)
    {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    }

    // The folder's .json names in the order the folder listing gives them.
    static std::vector<std::string> listingOrder(const std::vector<std::string>& names)
    {
        std::vector<std::string> out;
        DIR* d = ::opendir(dir().c_str());
        while (const dirent* e = ::readdir(d))
            for (const auto& n : names)
                if (n == e->d_name) out.push_back(n);
        ::closedir(d);
        return out;
    }

    static std::vector<QString> names(const std::vector<Board>& boards)
    {
        std::vector<QString> out;
        for (const auto& b : boards) out.push_back(b.name.value_or(QStringLiteral("-")));
        return out;
    }
};

} // namespace

TEST_F(BoardStoreTest, SavesUnderTheUpperCaseIdInTheDataRootAndSkipsBoardsWithoutRepository)
{
    EXPECT_EQ(BoardStore::root().toStdString(), test::dataRoot());
    EXPECT_EQ(dir(), test::dataRoot() + "/boards");

    Board loose = boardNamed("loose");
    loose.repo.reset();
    const std::string quiet = test::capturedStderr([&] { BoardStore::save(loose); });
    EXPECT_TRUE(quiet.empty());
    EXPECT_FALSE(fs::exists(dir()));  // not even the folder
    EXPECT_TRUE(BoardStore::all().empty());

    const Board board = boardNamed("kept");
    BoardStore::save(board);
    const std::string path = fileOf(board);
    EXPECT_NE(path.find(uuidText(board.id)), std::string::npos);
    EXPECT_EQ(test::readFile(path), *encodeBoard(board));
    const auto all = BoardStore::all();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0], board);
}

// Boards hold prompts, paths and orders: their files and folders are the user's alone, also
// when an older version left them readable by others.
TEST_F(BoardStoreTest, BoardFilesAndFoldersAreTheUsersAlone)
{
    Board b = boardNamed("Private");
    Tile t;
    t.kind = "claude";
    t.frame = QRectF(0, 0, 640, 420);
    b.tiles.push_back(t);
    const Board older = boardNamed("Old");
    const std::string old = fileOf(older);
    fs::create_directories(dir());
    ::chmod(dir().c_str(), 0755);
    test::writeFile(old, *encodeBoard(older));
    ::chmod(old.c_str(), 0644);
    ASSERT_TRUE(BoardStore::save(b));
    ASSERT_TRUE(BoardStore::save(older));
    Snapshots::take(b, QDateTime(QDate(2026, 12, 12), QTime(14, 0), QTimeZone::utc()));
    const auto snaps = Snapshots::list(b.id);
    ASSERT_EQ(snaps.size(), 1u);
    const QString snapFolder = Snapshots::dir() + "/" + b.id.toString(QUuid::WithoutBraces).toUpper();

    const struct {
        std::string what;
        std::string path;
        mode_t mode;
    } cases[] = {
        {"boards folder", dir(), 0700},
        {"new board", fileOf(b), 0600},
        {"board written 0644 before", old, 0600},
        {"snapshots folder", Snapshots::dir().toStdString(), 0700},
        {"a board's snapshots", snapFolder.toStdString(), 0700},
        {"snapshot", snaps.front().url.toLocalFile().toStdString(), 0600},
    };
    for (const auto& c : cases) {
        struct stat st {};
        ASSERT_EQ(::stat(c.path.c_str(), &st), 0) << c.what;
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.what;
    }
}

TEST_F(BoardStoreTest, ListsNewestFirstSkippingWhatIsNotABoard)
{
    fs::create_directories(dir() + "/snapshots");
    Board a = boardNamed("a"), b = boardNamed("b"), c = boardNamed("c"), hidden = boardNamed("hidden");
    Tile diagram, note, code;
    diagram.kind = QStringLiteral("diagram");
    note.kind = QStringLiteral("note");
    code.kind = QStringLiteral("code");
    a.tiles = {note, diagram, code};
    writeBoardFile("a.json", a, 1000);
    writeBoardFile("b.json", b, 3000);
    writeBoardFile("c.json", c, 3000);  // same time as b: listing order decides
    writeBoardFile(".hidden.json", hidden, 2000);
    writeBoardFile("copy-of-a.json", a, 500);  // same id as a, older: not listed again
    writeBoardFile("notes.JSON", boardNamed("upper-case extension"), 9000);
    writeBoardFile(uuidText(a.id) + ".ink.excalidraw", boardNamed("drawing"), 9000);
    test::writeFile(dir() + "/broken.json", "{ not json");
    setMtime(dir() + "/broken.json", 9000);
    test::writeFile(dir() + "/snapshots/x.json", *encodeBoard(boardNamed("snapshot")));
    ASSERT_EQ(::mkfifo((dir() + "/pipe.json").c_str(), 0600), 0);  // opening it would block

    const auto boards = BoardStore::all();
    std::vector<QString> expected;
    for (const auto& n : listingOrder({"b.json", "c.json"}))
        expected.push_back(QString::fromStdString(n.substr(0, 1)));
    expected.insert(expected.end(), {QStringLiteral("hidden"), QStringLiteral("a")});
    EXPECT_EQ(names(boards), expected);

    // Diagram tiles are gone from the loaded board but not from its file.
    ASSERT_EQ(boards.size(), 4u);
    EXPECT_EQ(boards[3].tiles, (std::vector<Tile>{note, code}));
    EXPECT_EQ(decodeBoard(test::readFile(dir() + "/a.json"))->tiles.size(), 3u);

    // A later save comes first, and leaves the board one file.
    BoardStore::save(a);
    EXPECT_EQ(BoardStore::all().front().id, a.id);
    EXPECT_FALSE(fs::exists(dir() + "/a.json"));
    EXPECT_FALSE(fs::exists(dir() + "/copy-of-a.json"));
}

TEST_F(BoardStoreTest, AFailedSaveLogsAndKeepsThePreviousFile)
{
    Board board = boardNamed("before");
    BoardStore::save(board);
    const std::string before = test::readFile(fileOf(board));

    board.name = QStringLiteral("after");
    board.tiles.push_back(Tile{});
    board.tiles[0].frame = QRectF(std::nan(""), 0, 10, 10);
    const std::string log = test::capturedStderr([&] { BoardStore::save(board); });
    EXPECT_EQ(log.rfind("Vesk: could not save the board: ", 0), 0u) << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    EXPECT_EQ(test::readFile(fileOf(board)), before);
}

TEST_F(BoardStoreTest, AnUnreadableFileIsSetAsideBeforeItIsReplaced)
{
    const Board board = boardNamed("fresh");
    fs::create_directories(dir());
    test::writeFile(fileOf(board), "{ hand-edited and broken");
    test::capturedStderr([&] { BoardStore::save(board); });

    EXPECT_EQ(test::readFile(fileOf(board)), *encodeBoard(board));
    std::vector<std::string> aside;
    for (const auto& e : fs::directory_iterator(dir()))
        if (e.path().filename().string().find(".json.bad-") != std::string::npos)
            aside.push_back(e.path().string());
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(test::readFile(aside[0]), "{ hand-edited and broken");
    // The set-aside file is not a board file.
    EXPECT_EQ(BoardStore::all().size(), 1u);
}

TEST_F(BoardStoreTest, ALinkToANamedPipeIsNeitherOpenedNorWritten)
{
    test::TempDir elsewhere;
    test::FifoWatch pipe(elsewhere.file("pipe"));
    const Board board = boardNamed("piped");
    fs::create_directories(dir());
    ASSERT_EQ(::symlink(pipe.path().c_str(), fileOf(board).c_str()), 0);
    BoardStore::save(boardNamed("other"));

    // Reading the folder passes over it.
    EXPECT_EQ(names(BoardStore::all()), std::vector<QString>{QStringLiteral("other")});
    EXPECT_FALSE(pipe.opened());

    // Saving replaces the link with the board file; the pipe is never opened.
    test::capturedStderr([&] { BoardStore::save(board); });
    EXPECT_FALSE(pipe.opened());
    EXPECT_TRUE(pipe.untouched());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fileOf(board))));
    EXPECT_EQ(test::readFile(fileOf(board)), *encodeBoard(board));

    // A pipe standing at the path itself is no board file: it is set aside unopened, as an
    // unreadable file would be, and the board is saved in its place.
    const Board direct = boardNamed("direct");
    test::FifoWatch here(fileOf(direct));
    test::capturedStderr([&] { BoardStore::save(direct); });
    EXPECT_FALSE(here.opened());
    EXPECT_EQ(test::readFile(fileOf(direct)), *encodeBoard(direct));
}

// A link at the board file's path is replaced by the board file; the file it named, outside the
// data folder, is never written.
TEST_F(BoardStoreTest, ALinkAtTheBoardPathIsReplacedNotWrittenThrough)
{
    test::TempDir elsewhere;
    const std::string target = elsewhere.file("kept.json");
    Board board = boardNamed("linked");
    test::writeFile(target, "not a board of ours\n");
    fs::create_directories(dir());
    ASSERT_EQ(::symlink(target.c_str(), fileOf(board).c_str()), 0);

    board.name = QStringLiteral("renamed");
    BoardStore::save(board);
    EXPECT_EQ(test::readFile(target), "not a board of ours\n");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fileOf(board))));
    EXPECT_EQ(test::readFile(fileOf(board)), *encodeBoard(board));
}

// A zoom too small to scale anything, read from a file, used to send the next tile to
// infinity; from then on no save succeeded and every edit was lost.
TEST_F(BoardStoreTest, ABoardWithAnAbsurdViewportOrFramesStillPlacesAndSaves)
{
    // Each case edits the file; a zoom given as text goes in literally.
    using nlohmann::json;
    // Far away, tiles land beyond the bound that reading applies, so the saved board reads
    // back moved to that bound rather than equal.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        const char* zoomText = nullptr;
        bool readsBackEqual = true;
    };
    const Case cases[] = {
        {"subnormal zoom", {}, "1e-310"},
        {"negative zoom", [](json& d) { d["viewport"]["zoom"] = -0.5; }},
        {"origin far away", [](json& d) { d["viewport"]["origin"] = {1.7e308, -1.7e308}; }, nullptr, false},
        {"tiles as wide as a double goes",
         [](json& d) {
             for (auto& t : d["tiles"]) t["frame"] = {{1e308, 12080}, {1.7e308, 1.7e308}};
         },
         nullptr, false},
    };
    Board base = boardNamed("absurd");
    for (int i = 0; i < 2; ++i) {
        Tile t;
        t.kind = QStringLiteral("note");
        t.frame = QRectF(12110 + 700 * i, 12080, 640, 420);
        base.tiles.push_back(t);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        json doc = json::parse(*encodeBoard(base));
        if (c.change) c.change(doc);
        if (c.zoomText) doc["viewport"]["zoom"] = "ZOOM";
        std::string text = doc.dump(2);
        if (c.zoomText) text.replace(text.find("\"ZOOM\""), 6, c.zoomText);
        auto board = decodeBoard(text);
        ASSERT_TRUE(board);

        ASSERT_TRUE(BoardOps::add(*board, {}, Agent::catalog().at(0)));
        BoardOps::addNote(*board, {}, QStringLiteral("plan.md"), QStringLiteral("Plan"));
        BoardOps::arrange(*board, BoardOps::Placement{}.view);
        for (const Tile& t : board->tiles) {
            const QRectF& f = t.frame;
            EXPECT_TRUE(std::isfinite(f.x()) && std::isfinite(f.y()) && std::isfinite(f.right())
                        && std::isfinite(f.bottom()))
                << t.kind.toStdString();
        }
        const std::string log = test::capturedStderr([&] { BoardStore::save(*board); });
        EXPECT_TRUE(log.empty()) << log;
        const auto saved = decodeBoard(test::readFile(fileOf(*board)));
        ASSERT_TRUE(saved);
        if (c.readsBackEqual) EXPECT_EQ(*saved, *board);
        EXPECT_EQ(saved->tiles.size(), 4u);
    }
}
