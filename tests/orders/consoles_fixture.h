#pragma once
// Real consoles for the orders tests: fake claude agents run by the console registry in real
// pseudo-terminals (their transcripts in a private configuration folder), and recorders, whose
// program writes every byte it receives, untouched, to a file.
#include "board/board_document.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "support/test_paths.h"
#include "support/board_owners.h"
#include "support/orders_set.h"
#include "platform/terminal/terminal_session.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QDir>

#include <cstdlib>
#include <memory>

namespace vesk::test {

// A login shell and the agent can take seconds to start on a busy machine.
constexpr int kStartMs = 30000;
// A fake turn lasts about a second; replies are polled every 50 ms here.
constexpr int kReplyMs = 30000;

inline QString fakeClaude() { return test::fixturePath(QStringLiteral("fake-claude")); }

class ConsolesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
        // The test's orders owners over the registry's consoles and the recorders; the
        // transcripts are polled faster than every 2 s.
        set = std::make_unique<OrdersSet>(&owners.consoles.terminals(), Clock::system(), &owners.orchestration);
        owners.consoles.setConsoleStatus(&set->orders.consoles());
        set->orders.delivery().setTranscripts({
            [](const std::optional<QUuid>& s) { return ClaudeSessions::replies(s); },
            [](const std::optional<QUuid>& s, int after, double timeout) {
                return ClaudeSessions::detail::nextReply(s, after, timeout, std::chrono::milliseconds(50));
            },
        });
        Board board;
        board.repo = folderUrl(QString::fromStdString(work.path()));
        document = std::make_unique<BoardDocument>(board);
        owners.orchestration.openBoard().setDocument(document.get());
    }

    void TearDown() override
    {
        owners.consoles.shutdown();
        recorders.clear();
        document.reset();
        set.reset();
        unsetenv("CLAUDE_CONFIG_DIR");
    }

    // A claude console on the board running the fake agent (`env` sets its test options), with
    // a fresh session; waits until the agent is ready.
    Tile claude(const QString& title, const QString& env = {}, QRectF frame = QRectF(0, 0, 640, 420))
    {
        Tile t;
        t.kind = QStringLiteral("claude");
        t.title = title;
        t.command = (env.isEmpty() ? QString() : QStringLiteral("env ") + env + u' ') + fakeClaude();
        t.cwd = QString::fromStdString(work.path());
        t.sessionID = QUuid::createUuid();
        t.frame = frame;
        document->edit([&](BoardDocument::Edit& e) { e.insert(t); });
        owners.consoles.open(t);
        EXPECT_TRUE(waitFor([&] { return screen(t.id).contains("fake claude ready"); }, kStartMs)) << screen(t.id).toStdString();
        return t;
    }

    // A console of kind `kind` on the board whose program records its input into a file. Like
    // the agent CLIs, it asks for bracketed paste before it is ready, unless `bracketed` is false.
    Tile recorder(const QString& title, const QString& kind = QStringLiteral("custom"), bool bracketed = true)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        document->edit([&](BoardDocument::Edit& e) { e.insert(t); });
        auto session = std::make_unique<TerminalSession>();
        const QString file = QString::fromStdString(work.file(t.id.toString(QUuid::WithoutBraces).toStdString()));
        session->start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("stty raw -echo; %1echo ready; exec cat > \"$1\"")
                            .arg(bracketed ? QStringLiteral("printf '\\033[?2004h'; ") : QString()),
                        QStringLiteral("sh"), file},
                       {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm")});
        TerminalSession* s = session.get();
        EXPECT_TRUE(waitFor([&] { return s->visibleLines().join('\n').contains("ready"); }, kStartMs));
        EXPECT_EQ(s->model()->bracketedPasteMode(), bracketed);
        set->table.insert(t.id, s);
        recorders[t.id] = std::move(session);
        files[t.id] = file;
        return t;
    }

    // What a recorder received so far.
    QByteArray received(const QUuid& tile) const
    {
        return QByteArray::fromStdString(readFile(files.value(tile).toStdString()));
    }
    bool receivedContains(const QUuid& tile, const QByteArray& bytes, int ms = 10000) const
    {
        return waitFor([&] { return received(tile).contains(bytes); }, ms);
    }

    QString screen(const QUuid& tile) const
    {
        Console* c = owners.consoles.console(tile);
        return c && c->terminal() ? c->terminal()->visibleLines().join('\n') : QString();
    }

    // A status set by hand, as the status pass itself sets it: for a tile without a running
    // console, which no hook reports for. The next pass may change it.
    void setStatus(const QUuid& tile, AgentStatus status)
    {
        orders().consoles().editStatus([&](ConsoleStatus::Statuses& s) { s.insert(tile, status); });
    }

    // A hook report of `status` from the running console of `tile`, as the live-status server
    // posts it; the report runs a status pass at once. The pass keeps a hook's status over what
    // the screen alone says, so the status stays while the console's screen shows no question
    // (working goes stale after a still screen of StatusPass::kWorkingStale), while a status set
    // by hand lasts only until the next pass.
    void hookReport(const QUuid& tile, AgentStatus status)
    {
        EventBus::shared().post<Events::AgentStatusChanged>({tile, status, QString(), std::nullopt});
        EXPECT_TRUE(orders().consoles().status().contains(tile) && orders().consoles().status().value(tile) == status)
            << "not a running console, or its screen asks a question";
    }

    // The thread's entries after `from` of `kind`, as texts.
    QStringList entries(qsizetype from, OrderThread::Entry::Kind kind, std::optional<QUuid> tile = std::nullopt) const
    {
        QStringList out;
        const auto& thread = set->orders.thread().entries();
        for (qsizetype i = from; i < thread.size(); ++i)
            if (thread[i].kind == kind && (!tile || thread[i].tile == tile))
                out << thread[i].text;
        return out;
    }
    QStringList replies(qsizetype from, const QUuid& tile) const { return entries(from, OrderThread::Entry::Kind::reply, tile); }
    QStringList notes(qsizetype from) const { return entries(from, OrderThread::Entry::Kind::note); }
    qsizetype mark() const { return set->orders.thread().entries().size(); }

    // The test's orders owners.
    Orders& orders() const { return set->orders; }

    BoardOwners owners;
    TempDir config;
    TempDir work;
    std::unique_ptr<BoardDocument> document;
    QHash<QUuid, std::shared_ptr<TerminalSession>> recorders;
    QHash<QUuid, QString> files;
    std::unique_ptr<OrdersSet> set;
};

} // namespace vesk::test
