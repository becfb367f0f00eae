/*
 * Checks how BoardOps::workspaces picks and orders the boards of one repository. Boards of other
 * repositories and archived ones drop out, and an unnamed board without tiles stays only while it
 * is the current one, given as the last argument. The rest are sorted by display name, and results
 * are compared by id because names may repeat.
 */
#include "board/workspace_list.h"

#include "board/board.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

const QUrl kRepo = QUrl::fromLocalFile(QStringLiteral("/home/me/app/"));

// The defaults give a board of kRepo without tiles; such a board needs a name, or to be the
// current one, to be listed.
Board makeBoard(std::optional<QString> name, int tiles = 0, std::optional<QUrl> repo = kRepo)
{
    Board b;
    b.name = std::move(name);
    b.repo = std::move(repo);
    for (int i = 0; i < tiles; ++i) {
        Tile t;
        t.kind = "claude";
        t.title = QString("Claude %1").arg(i + 1);
        b.tiles.push_back(t);
    }
    return b;
}

std::vector<QUuid> ids(const std::vector<Board>& boards)
{
    std::vector<QUuid> out;
    for (const Board& b : boards)
        out.push_back(b.id);
    return out;
}

TEST(WorkspaceList, SortsByDisplayNameIgnoringCaseAndReadingNumbersByValue)
{
    const Board ten = makeBoard(QString("Workspace 10"));
    const Board two = makeBoard(QString("workspace 2"));
    const Board unnamed = makeBoard(std::nullopt, 1);
    const Board alpha = makeBoard(QString("alpha"));
    const Board beta = makeBoard(QString("Beta"));
    // The unnamed board sorts by its display name, "Workspace 1", so it lands before 2. Compared
    // as plain text, "Workspace 10" would come ahead of "workspace 2".
    const auto result = BoardOps::workspaces(kRepo, {ten, beta, two, unnamed, alpha}, std::nullopt);
    EXPECT_EQ(ids(result), (std::vector<QUuid>{alpha.id, beta.id, unnamed.id, two.id, ten.id}));
    EXPECT_EQ(BoardOps::displayName(unnamed), "Workspace 1");
}

TEST(WorkspaceList, EqualNamesKeepTheirInputOrder)
{
    std::vector<Board> boards;
    // Even positions are unnamed and odd ones are named "Workspace 1", so all six display the same
    // name and only a stable sort keeps their order.
    for (int i = 0; i < 6; ++i)
        boards.push_back(makeBoard(i % 2 ? std::optional<QString>("Workspace 1") : std::nullopt, 1));
    // "A" moves from the middle to the front, which shows that sorting took place; the others must
    // follow as 0, 1, 2, 4, 5, 6.
    boards.insert(boards.begin() + 3, makeBoard(QString("A")));
    const auto result = BoardOps::workspaces(kRepo, boards, std::nullopt);
    std::vector<QUuid> expected{boards[3].id};
    for (std::size_t i = 0; i < boards.size(); ++i)
        if (i != 3)
            expected.push_back(boards[i].id);
    EXPECT_EQ(ids(result), expected);
}

TEST(WorkspaceList, KeepsOnlyTheRepositorysLiveWorkspaces)
{
    const Board emptyNew = makeBoard(std::nullopt);
    Board archivedCurrent = makeBoard(QString("Old"), 2);
    archivedCurrent.archived = true;
    Board notArchived = makeBoard(QString("Kept"));
    // An explicit false counts as live, just like a flag that was never set.
    notArchived.archived = false;
    const Board otherRepo = makeBoard(QString("Elsewhere"), 1, QUrl::fromLocalFile("/home/me/other/"));
    // Same folder written without the trailing "/": another URL text, another repository.
    const Board noSlash = makeBoard(QString("No slash"), 1, QUrl("file:///home/me/app"));
    const std::vector<Board> all{emptyNew, archivedCurrent, notArchived, otherRepo, noSlash};

    EXPECT_EQ(ids(BoardOps::workspaces(kRepo, all, emptyNew.id)),
              (std::vector<QUuid>{notArchived.id, emptyNew.id}));
    EXPECT_EQ(ids(BoardOps::workspaces(kRepo, all, std::nullopt)), std::vector<QUuid>{notArchived.id});
    // Being current does not bring an archived board back, and emptyNew is gone again because it
    // is no longer the current one.
    EXPECT_EQ(ids(BoardOps::workspaces(kRepo, all, archivedCurrent.id)), std::vector<QUuid>{notArchived.id});
}

TEST(WorkspaceList, BoardsWithoutRepositoryMatchAnAbsentFolder)
{
    // Its name keeps it listed although it has no tiles and is not current.
    const Board loose = makeBoard(QString("Loose"), 0, std::nullopt);
    const Board inRepo = makeBoard(QString("In repo"));
    EXPECT_EQ(ids(BoardOps::workspaces(std::nullopt, {inRepo, loose}, std::nullopt)),
              std::vector<QUuid>{loose.id});
}

} // namespace
