/*
 * Exercises Snapshots on real files: take writes a board under the UTC hour and then trims that
 * board's folder to 48 snapshots, and list returns what is there, newest first by modification
 * time. The helpers build a board that qualifies, work out its folder and set file dates, so a
 * test can decide the order without waiting. Nothing is cleaned up between tests; they stay apart
 * because each board has its own id and so its own folder.
 */
#include "board/snapshots.h"

#include "board/board.h"
#include "board/board_json.h"
#include "board/board_store.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRectF>
#include <QTimeZone>

#include "support/test_env.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Has both a repository and a tile, since take skips a board that lacks either one.
Board boardWithTile()
{
    Board b;
    b.repo = QUrl::fromLocalFile(QStringLiteral("/home/me/my app/"));
    Tile t;
    t.kind = "claude";
    t.title = "Claude 1";
    t.command = "claude";
    t.cwd = "/home/me/my app";
    t.frame = QRectF(11800, 11700, 640, 420);
    b.tiles.push_back(t);
    return b;
}

QString folderOf(const Board& b)
{
    return Snapshots::dir() + "/" + b.id.toString(QUuid::WithoutBraces).toUpper();
}

// Dates a link itself rather than its target. A failed assertion here leaves only this helper, so
// the calling test is marked failed but runs on.
void setModified(const QString& path, const QDateTime& when)
{
    const timespec t{static_cast<time_t>(when.toSecsSinceEpoch()), 0};
    const timespec times[2] = {t, t};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// The names of the listed snapshots, newest first.
std::vector<QString> listedNames(const Board& b)
{
    std::vector<QString> names;
    for (const auto& e : Snapshots::list(b.id))
        names.push_back(QFileInfo(e.url.toLocalFile()).fileName());
    return names;
}

TEST(Snapshots, LiveInsideTheBoardsFolder)
{
    EXPECT_EQ(Snapshots::dir(), BoardStore::dir() + "/snapshots");
}

TEST(Snapshots, SkipBoardsWithoutRepositoryOrTiles)
{
    Board noRepo = boardWithTile();
    noRepo.repo.reset();
    Board noTiles = boardWithTile();
    noTiles.tiles.clear();
    for (const Board& b : {noRepo, noTiles}) {
        Snapshots::take(b, utc(2026, 12, 12, 14));
        EXPECT_FALSE(QFileInfo::exists(folderOf(b)));
        EXPECT_TRUE(Snapshots::list(b.id).empty());
    }
}

TEST(Snapshots, OneCompactFilePerUtcHour)
{
    Board b = boardWithTile();
    Snapshots::take(b, utc(2026, 12, 12, 14, 5));
    // Both times fall in hour 14, so the second take replaces the first one's file, and the new
    // title shows which of the two was kept.
    b.tiles[0].title = "Renamed";
    Snapshots::take(b, utc(2026, 12, 12, 14, 55));

    const auto entries = Snapshots::list(b.id);
    ASSERT_EQ(entries.size(), 1u);
    const QString path = entries[0].url.toLocalFile();
    EXPECT_EQ(path, folderOf(b) + "/2026-12-12T14.json");

    const std::string bytes = test::readFile(path.toStdString());
    EXPECT_EQ(bytes.find('\n'), std::string::npos);
    EXPECT_EQ(bytes.find(" : "), std::string::npos);
    const auto read = decodeBoard(bytes);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, b);  // the later snapshot of the hour
}

TEST(Snapshots, NameTheHourInUtcWhateverTheTimeZone)
{
    const Board b = boardWithTile();
    // 16:30 at two hours ahead of UTC is 14:30 UTC, hence T14 in the file name.
    const QDateTime local(QDate(2026, 6, 1), QTime(16, 30), QTimeZone(2 * 3600));
    Snapshots::take(b, local);
    EXPECT_EQ(listedNames(b), std::vector<QString>{"2026-06-01T14.json"});
}

TEST(Snapshots, KeepTheNewest48)
{
    const Board b = boardWithTile();
    // Hours in the past, so each file just written is the newest until its date is set.
    QDateTime start = QDateTime::currentDateTimeUtc().addDays(-10);
    // On the full hour, each file's date is exactly the hour in its name.
    start.setTime(QTime(start.time().hour(), 0));
    auto name = [](const QDateTime& at) -> QString { return at.toString("yyyy-MM-dd'T'HH") + ".json"; };
    // Hours 0 to 48 make 49 files, one over the limit, so only the last take has something to
    // delete.
    for (int h = 0; h < 49; ++h) {
        const QDateTime at = start.addSecs(3600 * h);
        Snapshots::take(b, at);
        setModified(folderOf(b) + "/" + name(at), at);
    }
    const auto names = listedNames(b);
    ASSERT_EQ(names.size(), 48u);
    EXPECT_EQ(names.front(), name(start.addSecs(3600 * 48)));
    EXPECT_EQ(names.back(), name(start.addSecs(3600)));  // hour 0, the oldest, was deleted
}

TEST(Snapshots, TrimRestoredSurplusAndIgnoreOtherFiles)
{
    const Board b = boardWithTile();
    const QString folder = folderOf(b);
    ASSERT_TRUE(QDir().mkpath(folder));
    const QDateTime start = utc(2025, 3, 1, 0);
    // The names hold no hour, so only the file dates can order these: 00 is the oldest and 59 the
    // newest.
    for (int i = 0; i < 60; ++i) {
        const QString path = folder + QString("/restored-%1.json").arg(i, 2, 10, QChar('0'));
        test::writeFile(path.toStdString(), "{}");
        setModified(path, start.addSecs(3600 * i));
    }
    // Older than every restored file, these would be among the first deleted if the trim counted
    // them; the extension must be .json in lower case.
    for (const char* other : {"notes.txt", "old.JSON"}) {
        test::writeFile(QString(folder + "/" + other).toStdString(), "x");
        setModified(folder + "/" + other, start.addSecs(-3600));
    }
    // A dangling link: its date cannot be read, so it lists last and goes first.
    ASSERT_EQ(::symlink("nowhere", QFile::encodeName(folder + "/dangling.json").constData()), 0);

    auto names = listedNames(b);
    ASSERT_EQ(names.size(), 61u);
    EXPECT_EQ(names.back(), "dangling.json");
    EXPECT_EQ(names.front(), "restored-59.json");

    // The new file makes 62, so 14 must go: the dangling link and restored-00 to restored-12. The
    // new file and restored-13 to restored-59 remain, 1 + 47 = 48.
    Snapshots::take(b, utc(2026, 12, 12, 14));  // written now, so the newest
    names = listedNames(b);
    ASSERT_EQ(names.size(), 48u);
    EXPECT_EQ(names.front(), "2026-12-12T14.json");
    EXPECT_EQ(names.back(), "restored-13.json");
    // Asks about the link itself, because exists() follows links and would be false for a dangling
    // one even if it were still there.
    EXPECT_FALSE(QFileInfo(folder + "/dangling.json").isSymLink());
    EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
    EXPECT_TRUE(QFileInfo::exists(folder + "/old.JSON"));
}

TEST(Snapshots, UnwritableBoardLeavesNoFileButStillTrims)
{
    Board b = boardWithTile();
    const QString folder = folderOf(b);
    ASSERT_TRUE(QDir().mkpath(folder));
    for (int i = 0; i < 49; ++i) {
        const QString path = folder + QString("/old-%1.json").arg(i, 2, 10, QChar('0'));
        test::writeFile(path.toStdString(), "{}");
        setModified(path, utc(2025, 3, 1, 0).addSecs(3600 * i));
    }
    // A NaN coordinate keeps the board from being encoded, so take has nothing to write but must
    // still trim.
    b.tiles[0].frame.setX(std::numeric_limits<double>::quiet_NaN());
    Snapshots::take(b, utc(2026, 12, 12, 14));
    const auto names = listedNames(b);
    ASSERT_EQ(names.size(), 48u);
    // With no file added, 49 is one too many and just old-00 goes.
    EXPECT_EQ(names.back(), "old-01.json");
    EXPECT_FALSE(QFileInfo::exists(folder + "/2026-12-12T14.json"));
}

TEST(Snapshots, ListOfABoardWithoutSnapshotsIsEmpty)
{
    EXPECT_TRUE(Snapshots::list(QUuid::createUuid()).empty());
}

} // namespace
