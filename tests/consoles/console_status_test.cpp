#include "consoles/console_status.h"

#include "board/board.h"
#include "board/board_document.h"
#include "common/clock.h"
#include "common/event_bus.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "platform/terminal/terminal_session.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

Tile consoleTile(const QString& title, std::optional<QUuid> session)
{
    Tile t;
    t.kind = QStringLiteral("claude");
    t.title = title;
    t.sessionID = session;
    return t;
}

void postHook(const QUuid& tile, AgentStatus status, std::optional<QUuid> session)
{
    EventBus::shared().post<Events::AgentStatusChanged>({tile, status, QString(), session});
}

} // namespace

// A console's title and session are its tile's on the open board, read when asked: renamed,
// given a new session, on another board or removed, the consoles' state says so at once and
// announces it.
TEST(ConsoleStatus, TitlesAndSessionsAreTheOpenBoardsOwn)
{
    Orchestration o;
    TerminalTable table;
    ConsoleStatus consoles(table, Clock::system(), &o);
    int titleChanges = 0;
    int sessionChanges = 0;
    QObject::connect(&consoles, &ConsoleStatus::titlesChanged, [&] { ++titleChanges; });
    QObject::connect(&consoles, &ConsoleStatus::sessionsChanged, [&] { ++sessionChanges; });

    const QUuid first = QUuid::createUuid();
    const Tile console = consoleTile(QStringLiteral("Claude 1"), first);
    const Tile stopped = consoleTile(QStringLiteral("Claude 2"), QUuid::createUuid());
    Board b;
    b.tiles = {console, stopped};
    BoardDocument doc(b);
    EXPECT_EQ(consoles.title(console.id, QStringLiteral("Agent")), "Agent") << "no board open yet";
    o.openBoard().setDocument(&doc);
    EXPECT_EQ(titleChanges, 1);
    EXPECT_EQ(sessionChanges, 1);

    TerminalSession terminal;
    table.insert(console.id, &terminal);
    EXPECT_EQ(consoles.title(console.id), "Claude 1");
    EXPECT_EQ(consoles.session(console.id), first);
    EXPECT_EQ(consoles.title(stopped.id), "Claude 2");
    // The tables list the consoles that run.
    EXPECT_EQ(consoles.titles(), (ConsoleStatus::Titles{{console.id, "Claude 1"}}));
    EXPECT_EQ(consoles.sessions(), (ConsoleStatus::Sessions{{console.id, first}}));

    const QUuid second = QUuid::createUuid();
    doc.edit([&](BoardDocument::Edit& e) { e.rename(console.id, QStringLiteral("Planner")); });
    doc.editTile(console.id, BoardDocument::Part::session, [&](Tile& t) { t.sessionID = second; });
    EXPECT_EQ(consoles.title(console.id), "Planner");
    EXPECT_EQ(consoles.session(console.id), second);
    EXPECT_EQ(titleChanges, 2);
    EXPECT_EQ(sessionChanges, 2);

    // Another board open: its tiles are the ones that have names.
    {
        BoardDocument other;
        o.openBoard().setDocument(&other);
        EXPECT_EQ(consoles.title(console.id, QStringLiteral("Agent")), "Agent");
        EXPECT_EQ(consoles.session(console.id), std::nullopt);
        EXPECT_TRUE(consoles.titles().isEmpty());
        o.openBoard().setDocument(&doc);
    }
    EXPECT_EQ(consoles.title(console.id), "Planner");

    const int before = titleChanges;
    doc.edit([&](BoardDocument::Edit& e) { e.remove(console.id); });
    EXPECT_EQ(titleChanges, before + 1);
    EXPECT_EQ(consoles.title(console.id, QStringLiteral("Agent")), "Agent");
    EXPECT_TRUE(consoles.sessions().isEmpty());
    table.clear();
    o.openBoard().setDocument(nullptr);
}

// A hook that reports another session than the tile's stores it on the tile, whether the board
// is the open board (through its command channel, no canvas needed) or one followed by hand; a
// tile without a session and a report of the same session change nothing.
TEST(ConsoleStatus, AReportedSessionLandsOnTheTile)
{
    for (const bool open : {true, false}) {
        SCOPED_TRACE(open ? "open board" : "followed board");
        Orchestration o;
        TerminalTable table;
        ConsoleStatus consoles(table, Clock::system(), open ? &o : nullptr);
        const QUuid first = QUuid::createUuid();
        const Tile console = consoleTile(QStringLiteral("Claude 1"), first);
        const Tile plain = consoleTile(QStringLiteral("Shell"), std::nullopt);
        Board b;
        b.tiles = {console, plain};
        BoardDocument doc(b);
        if (open)
            o.openBoard().setDocument(&doc);
        else
            consoles.follow(&doc);

        const QUuid second = QUuid::createUuid();
        postHook(plain.id, AgentStatus::ready, second);
        postHook(console.id, AgentStatus::ready, first);
        EXPECT_EQ(consoles.hookStatus().value(console.id), AgentStatus::ready);
        EXPECT_TRUE(consoles.hookAt().contains(console.id));
        EXPECT_EQ(doc.revision(), 0);

        postHook(console.id, AgentStatus::working, second);
        EXPECT_EQ(doc.revision(), 1);
        EXPECT_EQ(doc.tile(console.id)->sessionID, second);
        EXPECT_EQ(consoles.session(console.id), second);
        EXPECT_EQ(doc.tile(plain.id)->sessionID, std::nullopt);
        o.openBoard().setDocument(nullptr);
    }
}
