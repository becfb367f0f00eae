#pragma once
// Saved boards for the home screen and workspace tab tests: real board files in the test's
// data root, with modification times set so that "newest first" is fixed, and real git
// repositories in temporary folders.
#include "app/window_owners.h"
#include "board/board.h"
#include "board/workspace_list.h"
#include "board/board_store.h"
#include "orchestration/board_hold.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <sys/stat.h>
#include <vector>

namespace vesk::test {

inline void setMtime(const QString& path, qint64 secondsSinceEpoch)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(QDateTime::fromSecsSinceEpoch(secondsSinceEpoch), QFileDevice::FileModificationTime));
}

inline QString boardPath(const Board& b)
{
    return BoardStore::dir() + QLatin1Char('/') + b.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json");
}

// Removes every board file and snapshot of earlier tests.
inline void clearBoards()
{
    QDir(BoardStore::dir()).removeRecursively();
    QDir().mkpath(BoardStore::dir());
}

inline void closeStudios(Overlays& overlays)
{
    for (int i = 0; i < Overlays::kStudios; ++i)
        overlays.setOpen(static_cast<Overlays::Studio>(i), false);
}

inline Tile tile(const QString& kind)
{
    Tile t;
    t.kind = kind;
    t.title = kind;
    t.frame = QRectF(12100, 12100, 400, 300);
    return t;
}

inline Board board(const QUrl& repo, std::optional<QString> name, std::vector<Tile> tiles = {},
                   bool archived = false)
{
    Board b = Board::make();
    b.repo = repo;
    b.name = std::move(name);
    b.tiles = std::move(tiles);
    if (archived)
        b.archived = true;
    return b;
}

// Saves the boards so that the first one is the newest (one minute apart).
inline void saveNewestFirst(const std::vector<Board>& boards)
{
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (std::size_t i = 0; i < boards.size(); ++i) {
        BoardStore::save(boards[i]);
        setMtime(boardPath(boards[i]), now - 60 * qint64(i) - 60);
    }
}

// A folder (inside a fresh temporary folder, so its name is ours to choose).
struct Folder {
    TempDir parent;
    QString path;
    QUrl url;
    explicit Folder(const QString& name)
    {
        path = QString::fromStdString(parent.path()) + QLatin1Char('/') + name;
        QDir().mkpath(path);
        url = folderUrl(path);
    }
};

inline bool git(const QString& folder, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(folder);
    QStringList all{QStringLiteral("-c"), QStringLiteral("user.name=T"), QStringLiteral("-c"),
                    QStringLiteral("user.email=t@example.com")};
    all << args;
    p.start(QStringLiteral("/usr/bin/git"), all);
    return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A repository with one commit on `branch`.
inline void makeRepo(const QString& folder, const QString& branch)
{
    ASSERT_TRUE(git(folder, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), branch}));
    ASSERT_TRUE(git(folder, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("--allow-empty"),
                             QStringLiteral("-m"), QStringLiteral("first")}));
}

// The display names of `boards`, in order.
inline std::vector<QString> names(const std::vector<Board>& boards)
{
    std::vector<QString> out;
    for (const Board& b : boards)
        out.push_back(BoardOps::displayName(b));
    return out;
}

// Home screen tests: no saved boards at the start, the home screen shown (in the test's own
// studio flags), and an open board of the test's choosing.
class HomeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clearBoards();
        overlays.setOpen(Overlays::Studio::home, true);
    }
    void TearDown() override { open.reset(); }
    void openBoard(const Board& b) { open = std::make_unique<BoardHold>(orchestration.openBoard(), b); }

    Orchestration orchestration;
    Overlays overlays;
    std::unique_ptr<BoardHold> open;
};

} // namespace vesk::test
