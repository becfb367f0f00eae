// The tool socket against real sockets: wire format, bad input, slow and foreign clients,
// socket safety, and the per-console tool configuration.
#include "records/checklist.h"
#include "records/kanban.h"
#include "tools_fixture.h"

#include "common/paths.h"
#include "common/std/unix_socket.h"
#include "mcp/tool_client.h"
#include "support/socket_crowd.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "tools/board_snapshot.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vesk {
namespace mcp {
inline void PrintTo(const ToolResult& r, std::ostream* os) { *os << "{" << (r.ok ? "true" : "false") << ", \"" << r.text << "\"}"; }
} // namespace mcp
namespace {

using nlohmann::json;
using test::checklistOf;
using test::ToolBoard;

// Keeps the main loop turning (handlers run there) until `f` is ready.
template <class T>
T wait(std::future<T>& f)
{
    test::waitFor([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
    return f.get();
}

// Sends `bytes` on a fresh connection (then half-closes when asked) and reads the answer line.
std::string roundTrip(const std::string& path, const std::string& bytes, bool halfClose = false)
{
    const int fd = UnixSocket::connect(path);
    if (fd < 0)
        return "(no connection)";
    UnixSocket::sendAll(fd, bytes);
    if (halfClose)
        ::shutdown(fd, SHUT_WR);
    const auto line = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::milliseconds(10000)});
    ::close(fd);
    return line.end == UnixSocket::LineEnd::newline ? line.text : "(" + line.text + ")";
}

std::future<std::string> roundTripAsync(const std::string& path, const std::string& bytes, bool halfClose = false)
{
    return std::async(std::launch::async, [=] { return roundTrip(path, bytes, halfClose); });
}

struct Served {
    test::TempDir dir;
    std::string path = dir.file("agent/tools.sock");
    std::atomic<int> calls{0};
    std::unique_ptr<ToolServer> server;

    explicit Served(ToolBoard& b)
    {
        ToolServer::Limits limits;
        limits.idle = std::chrono::milliseconds(300);
        limits.connection = std::chrono::milliseconds(1500);
        server = std::make_unique<ToolServer>(
            [this, board = &b](const QUuid& tile, const QString& tool, const json& args) {
                ++calls;
                return board->call(tile, tool, args);
            },
            limits);
    }
};

const std::string kBad = R"({"ok":false,"text":"Bad request"})";
const json kTooLong = {{"ok", false},
                       {"text", "The request is too long: the tool socket takes at most 1048576 bytes (1 MiB) per call. "
                                "Nothing was done. Keep arguments short; put long text in a file and name the file."}};

TEST(ToolSocket, AnswersOneLinePerConnectionAndRefusesBadInput)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    Served s(b);
    ASSERT_TRUE(s.server->listen(s.path));
    const std::string id = me.toString(QUuid::WithoutBraces).toStdString();
    const std::string upper = QString::fromStdString(id).toUpper().toStdString();

    const struct {
        std::string in;
        bool halfClose;
        std::string out;
    } cases[] = {
        {"not json\n", false, kBad},
        {"[1,2]\n", false, kBad},
        {R"({"tool":"checklist_read"})" "\n", false, kBad},
        {R"({"tile":"","tool":"checklist_read"})" "\n", false, kBad},
        {R"({"tile":"{)" + id + R"(}","tool":"checklist_read"})" "\n", false, kBad},
        {R"({"tile":5,"tool":"checklist_read"})" "\n", false, kBad},
        {R"({"tile":")" + id + R"("})" "\n", false, kBad},
        {R"({"tile":")" + id + R"(","tool":7})" "\n", false, kBad},
        {"\n", false, kBad},
        {"", true, kBad},
        // Good requests: args as a list run without arguments; CRLF and end of stream end a line.
        {R"({"tile":")" + upper + R"(","tool":"checklist_read","args":[1]})" "\r\n", false,
         R"({"ok":true,"text":"Checklist \u00ABSprint\u00BB (0\/1 done):\n1. [ ] Ship"})"},
        {R"({"tile":")" + id + R"(","tool":"checklist_check","args":{"item":1}})", true,
         R"({"ok":true,"text":"Checked \u00ABShip\u00BB \u2014 1\/1 done."})"},
        {R"({"tile":"00000000-0000-4000-8000-000000000000","tool":"checklist_read"})" "\n", false,
         R"({"ok":false,"text":"No Vesk checklist is linked to this console. Ask the user to connect one (the \uD83D\uDD17 button on a checklist)."})"},
    };
    for (const auto& c : cases) {
        auto f = roundTripAsync(s.path, c.in, c.halfClose);
        const std::string got = wait(f);
        ASSERT_FALSE(got.empty() || got[0] == '(') << c.in << " -> " << got;
        EXPECT_EQ(json::parse(got), json::parse(c.out)) << c.in;
    }
    EXPECT_EQ(s.calls, 3);
    EXPECT_TRUE(b.tile(card).checklist->items[0].done) << "the handler's change reached the board";

    // Two requests in one connection: only the first is carried out.
    const std::string add = R"({"tile":")" + id + R"(","tool":"checklist_add","args":{"items":"one"}})" "\n";
    const std::string add2 = R"({"tile":")" + id + R"(","tool":"checklist_add","args":{"items":"two"}})" "\n";
    auto f = roundTripAsync(s.path, add + add2);
    EXPECT_EQ(json::parse(wait(f))["text"], "Added 1 item(s) to \u00ABSprint\u00BB.");
    EXPECT_EQ(b.tile(card).checklist->items.size(), 2u);

    // A line over 1 MiB is cut there and refused with the limit; nothing runs.
    const int before = s.calls;
    std::string huge = R"({"tile":")" + id + R"(","tool":"checklist_add","args":{"items":")" + std::string(1 << 20, 'x') + "\"}}\n";
    f = roundTripAsync(s.path, huge);
    EXPECT_EQ(json::parse(wait(f)), kTooLong);
    EXPECT_EQ(s.calls, before);
}

std::string requestOf(const QUuid& tile, const std::string& tool, const json& args = json::object())
{
    return json({{"tile", tile.toString(QUuid::WithoutBraces).toStdString()}, {"tool", tool}, {"args", args}}).dump() + "\n";
}

// Waits without turning the main loop: the main thread stays busy meanwhile.
template <class Pred> bool holdUntil(Pred done)
{
    for (int i = 0; i < 20000 && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return done();
}

// A read needs nothing of the main thread: it is answered while the main thread is held in the
// middle of an edit, from the board as its last finished edit left it; the next read sees the
// edit.
TEST(ToolSocket, ReadsAreAnsweredWhileTheMainThreadIsBusy)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    BoardSnapshot snapshot(&b.open);
    ToolServer server(AgentTools::service(b.readers(), snapshot));
    ASSERT_TRUE(server.listen(path));
    const std::string read = requestOf(me, "checklist_read");

    std::string during;
    b.doc.edit([&](BoardDocument::Edit& e) {
        e.tile(card, BoardDocument::Part::payload)->checklist->items[0].done = true;
        during = roundTrip(path, read);  // on the main thread, which turns no loop meanwhile
    });
    ASSERT_TRUE(json::accept(during)) << during;
    EXPECT_EQ(json::parse(during), json({{"ok", true}, {"text", "Checklist \u00ABSprint\u00BB (0/1 done):\n1. [ ] Ship"}}));
    EXPECT_EQ(json::parse(roundTrip(path, read)),
              json({{"ok", true}, {"text", "Checklist \u00ABSprint\u00BB (1/1 done):\n1. [x] Ship"}}));

    // Another board opened (or none): the reads follow it.
    BoardDocument other;
    b.open.setDocument(&other);
    EXPECT_EQ(json::parse(roundTrip(path, read))["text"], AgentTools::Family::checklist().nothingLinked.toStdString());
}

// Edits that arrive while the main thread is busy are carried out together as one transaction
// of the board, in the order they arrived, each caller getting its own answer.
TEST(ToolSocket, EditsArrivingTogetherAreOneTransaction)
{
    ToolBoard b;
    std::vector<QUuid> agents;
    for (int i = 1; i <= 4; ++i)
        agents.push_back(b.add("claude", QStringLiteral("Claude %1").arg(i)));
    const QUuid card = b.add("checklist", "Sprint", {}, agents,
                             checklistOf({{"Plan", false}, {"Build", false}, {"Test", false}, {"Ship", false}}));
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    BoardSnapshot snapshot(&b.open);
    ToolServer server(AgentTools::service(b.readers(), snapshot));
    ASSERT_TRUE(server.listen(path));
    int changes = 0;
    QObject::connect(&b.doc, &BoardDocument::changed, [&] { ++changes; });
    const auto revision = b.doc.revision();

    // Agent k checks item k + 1 (and the last one adds an item); each call is read before the next is sent.
    std::vector<std::future<std::string>> calls;
    for (int k = 0; k < 4; ++k) {
        calls.push_back(roundTripAsync(path, requestOf(agents[k], "checklist_check", {{"item", k + 1}})));
        ASSERT_TRUE(holdUntil([&] { return server.waiting() == std::size_t(k) + 1; }));
    }
    calls.push_back(roundTripAsync(path, requestOf(agents[0], "checklist_add", {{"items", "Celebrate"}})));
    ASSERT_TRUE(holdUntil([&] { return server.waiting() == 5; }));

    const char* names[] = {"Plan", "Build", "Test", "Ship"};
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(json::parse(wait(calls[k])),
                  json({{"ok", true},
                        {"text", std::string("Checked \u00AB") + names[k] + "\u00BB \u2014 " + std::to_string(k + 1)
                                     + "/4 done."}}));
    EXPECT_EQ(json::parse(wait(calls[4])), json({{"ok", true}, {"text", "Added 1 item(s) to \u00ABSprint\u00BB."}}));
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(b.doc.revision(), revision + 1);
    const auto& items = b.tile(card).checklist->items;
    ASSERT_EQ(items.size(), 5u);
    for (int k = 0; k < 4; ++k)
        EXPECT_TRUE(items[k].done) << k;
    EXPECT_EQ(b.notes(), QStringList({"Claude 1 checked \u00ABPlan\u00BB", "Claude 2 checked \u00ABBuild\u00BB",
                                      "Claude 3 checked \u00ABTest\u00BB", "Claude 4 checked \u00ABShip\u00BB",
                                      "Claude 1 added \u00ABCelebrate\u00BB"}));
}

// An edit's answer reaches its client before the document reports the change: whatever the
// views do to follow it (layout, repaint) holds up no agent.
TEST(ToolSocket, AnEditIsAnsweredBeforeTheViewsFollowIt)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Plan", false}}));
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    BoardSnapshot snapshot(&b.open);
    ToolServer server(AgentTools::service(b.readers(), snapshot));
    ASSERT_TRUE(server.listen(path));

    std::future<std::string> call;
    int changes = 0;
    bool answeredFirst = false;
    QObject::connect(&b.doc, &BoardDocument::changed, [&] {
        ++changes;
        // A view that follows slowly: the client has its answer meanwhile, without the main thread.
        answeredFirst = call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    });
    call = roundTripAsync(path, requestOf(me, "checklist_add", {{"items", "Ship"}}));
    EXPECT_EQ(json::parse(wait(call)), json({{"ok", true}, {"text", "Added 1 item(s) to \u00ABSprint\u00BB."}}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(answeredFirst);
}

// A read sent the moment an edit is answered sees the edit, however long the views take to
// follow it. Here a view's handler of the edited card (reported before the end of the
// transaction reaches anything else) waits until every client has its answer, then reads through
// the socket itself: for an edit of each family, and for edits that arrived together.
TEST(ToolSocket, AReadSentOnceAnEditIsAnsweredSeesIt)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid you = b.add("claude", "Claude 2");
    b.add("checklist", "Sprint", {}, {me, you}, checklistOf({{"Plan", false}}));
    const QUuid flow = b.add("kanban", "Flow", {}, {me});
    b.change(flow, [](Tile& t) { t.kanban = Kanban(); });
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    BoardSnapshot snapshot(&b.open);
    ToolServer server(AgentTools::service(b.readers(), snapshot));
    ASSERT_TRUE(server.listen(path));

    struct Case {
        const char* name;
        std::vector<std::string> edits;  // arriving together
        std::string read;
        std::vector<std::string> shows;
    };
    const std::vector<Case> cases{
        {"an item added", {requestOf(me, "checklist_add", {{"items", "Ship"}})}, requestOf(me, "checklist_read"),
         {"\n2. [ ] Ship"}},
        {"an item checked", {requestOf(me, "checklist_check", {{"item", "Plan"}})}, requestOf(you, "checklist_read"),
         {"\n1. [x] Plan"}},
        {"a card added", {requestOf(me, "kanban_add", {{"title", "Deploy"}})}, requestOf(me, "kanban_read"), {"Deploy"}},
        {"two edits together",
         {requestOf(me, "checklist_add", {{"items", "Test"}}), requestOf(you, "checklist_add", {{"items", "Tag"}})},
         requestOf(you, "checklist_read"),
         {"\n3. [ ] Test", "\n4. [ ] Tag"}},
    };

    std::vector<std::future<std::string>> calls;
    std::string read, seen;
    bool armed = false, answered = false;
    QObject::connect(&b.doc, &BoardDocument::tileChanged, [&] {
        if (!std::exchange(armed, false))
            return;
        answered = std::all_of(calls.begin(), calls.end(), [](std::future<std::string>& call) {
            return call.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        });
        seen = roundTrip(path, read);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        calls.clear();
        read = c.read;
        for (const std::string& edit : c.edits) {
            calls.push_back(roundTripAsync(path, edit));
            ASSERT_TRUE(holdUntil([&] { return server.waiting() == calls.size(); }));
        }
        armed = true;
        for (auto& call : calls) {
            const std::string answer = wait(call);
            ASSERT_TRUE(json::accept(answer)) << answer;
            EXPECT_TRUE(json::parse(answer)["ok"].get<bool>()) << answer;
        }
        ASSERT_FALSE(armed) << "no view heard of the edit";
        EXPECT_TRUE(answered);
        ASSERT_TRUE(json::accept(seen)) << seen;
        const std::string text = json::parse(seen)["text"].get<std::string>();
        for (const std::string& shown : c.shows)
            EXPECT_NE(text.find(shown), std::string::npos) << text;
    }
}

// Many clients read at once, answered by several threads from the board's snapshot, while the
// main thread runs transactions that change the board in two steps and edits arrive on the
// socket: every read is answered, and each shows the board as a transaction left it, never half
// way through one. Each transaction sets the first two items to the same state, one after the
// other; each socket edit adds two items.
TEST(ToolSocket, ManyReadersAtOnceSeeOnlyWholeTransactions)
{
    ToolBoard b;
    std::vector<QUuid> agents;
    for (int i = 1; i <= 16; ++i)
        agents.push_back(b.add("claude", QStringLiteral("Claude %1").arg(i)));
    const QUuid card = b.add("checklist", "Sprint", {}, agents, checklistOf({{"Plan", false}, {"Ship", false}}));
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    BoardSnapshot snapshot(&b.open);
    ToolServer::Limits limits;
    limits.threads = 4;
    ToolServer server(AgentTools::service(b.readers(), snapshot), limits);
    ASSERT_TRUE(server.listen(path));

    constexpr int kReaders = 16, kReads = 30, kWriters = 2, kAdds = 15;
    std::atomic<int> running{kReaders + kWriters};
    std::vector<std::vector<std::string>> reads(kReaders);
    std::vector<std::vector<std::string>> adds(kWriters);
    std::vector<std::thread> clients;
    for (int r = 0; r < kReaders; ++r)
        clients.emplace_back([&, r] {
            for (int i = 0; i < kReads; ++i)
                reads[r].push_back(roundTrip(path, requestOf(agents[r], "checklist_read")));
            --running;
        });
    for (int w = 0; w < kWriters; ++w)
        clients.emplace_back([&, w] {
            for (int i = 0; i < kAdds; ++i) {
                const std::string item = "w" + std::to_string(w) + "-" + std::to_string(i);
                adds[w].push_back(roundTrip(path, requestOf(agents[w], "checklist_add", {{"items", json::array({item + "a", item + "b"})}})));
            }
            --running;
        });

    // The main thread changes the board in two steps per transaction, pausing between them, and
    // carries out the socket's edits in between.
    int transactions = 0;
    while (running > 0) {
        b.doc.edit([&](BoardDocument::Edit& e) {
            Tile* t = e.tile(card, BoardDocument::Part::payload);
            const bool done = !t->checklist->items[0].done;
            t->checklist->items[0].done = done;
            std::this_thread::sleep_for(std::chrono::microseconds(300));
            e.tile(card, BoardDocument::Part::payload)->checklist->items[1].done = done;
        });
        ++transactions;
        QCoreApplication::processEvents();
    }
    for (auto& t : clients)
        t.join();
    EXPECT_GT(transactions, 1);

    const QRegularExpression head(QStringLiteral("^Checklist \u00ABSprint\u00BB \\((\\d+)/(\\d+) done\\):\n"));
    for (int r = 0; r < kReaders; ++r) {
        ASSERT_EQ(reads[r].size(), std::size_t(kReads));
        for (const std::string& got : reads[r]) {
            ASSERT_TRUE(json::accept(got)) << got;
            const json answer = json::parse(got);
            ASSERT_TRUE(answer["ok"].get<bool>()) << got;
            const QString text = QString::fromStdString(answer["text"].get<std::string>());
            const auto m = head.match(text);
            ASSERT_TRUE(m.hasMatch()) << got;
            const QStringList lines = text.split(QLatin1Char('\n')).mid(1);
            const int done = m.captured(1).toInt(), count = m.captured(2).toInt();
            EXPECT_EQ(lines.size(), count) << got;
            EXPECT_EQ(count % 2, 0) << "an edit seen half applied: " << got;
            EXPECT_EQ(done, int(lines.filter(QStringLiteral(". [x] ")).size())) << got;
            ASSERT_GE(lines.size(), 2);
            EXPECT_EQ(lines[0].contains(QStringLiteral("[x]")), lines[1].contains(QStringLiteral("[x]")))
                << "a transaction seen half way: " << got;
        }
    }
    for (int w = 0; w < kWriters; ++w)
        for (const std::string& got : adds[w])
            EXPECT_EQ(json::parse(got), json({{"ok", true}, {"text", "Added 2 item(s) to \u00ABSprint\u00BB."}}));
    EXPECT_EQ(b.tile(card).checklist->items.size(), std::size_t(2 + 2 * kWriters * kAdds));
}

// A call that takes long on one serving thread holds up no call that another thread serves.
TEST(ToolSocket, ACallHeldOnOneThreadHoldsUpNoOther)
{
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    std::promise<void> entered, release;
    std::shared_future<void> released = release.get_future().share();
    ToolServer::Service service;
    service.read = [&](const ToolRequest& r) -> std::optional<ToolAnswer> {
        if (r.tool == QStringLiteral("hold")) {
            entered.set_value();
            released.wait();
        }
        return ToolAnswer{true, r.tool};
    };
    service.batch = [](const std::vector<ToolRequest>& requests, const ToolServer::Send& send) {
        send(std::vector<ToolAnswer>(requests.size(), ToolAnswer{false, "not here"}));
    };
    ToolServer::Limits limits;
    limits.threads = 2;
    ToolServer server(std::move(service), limits);
    ASSERT_TRUE(server.listen(path));
    const std::string tile = R"("tile":"00000000-0000-4000-8000-000000000000")";

    auto held = roundTripAsync(path, "{" + tile + R"(,"tool":"hold"})" "\n");
    ASSERT_EQ(entered.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    // Answered, or "(…)" when the read gave up waiting.
    const std::string other = roundTrip(path, "{" + tile + R"(,"tool":"other"})" "\n");
    release.set_value();
    EXPECT_EQ(other, R"({"ok":true,"text":"other"})");
    EXPECT_EQ(wait(held), R"({"ok":true,"text":"hold"})");
}

TEST(ToolSocket, AClientWritingAnOverlongLineReadsTheLimit)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    Served s(b);
    ASSERT_TRUE(s.server->listen(s.path));
    const std::string id = me.toString(QUuid::WithoutBraces).toStdString();
    // As a plain client does: the whole request first, then the answer.
    for (const std::size_t size : {std::size_t(1153434), std::size_t(4) << 20}) {
        const std::string line = R"({"tile":")" + id + R"(","tool":"checklist_add","args":{"items":")"
                                 + std::string(size, 'x') + "\"}}\n";
        auto f = std::async(std::launch::async, [&] {
            const int fd = UnixSocket::connect(s.path);
            if (fd < 0)
                return std::string("(no connection)");
            const bool sent = UnixSocket::sendAll(fd, line, UnixSocket::Deadline::in(std::chrono::seconds(10)));
            const auto answer = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::milliseconds(10000)});
            const auto after = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::milliseconds(10000)});
            ::close(fd);
            return std::string(sent ? "" : "(not all sent) ") + (answer.end == UnixSocket::LineEnd::newline ? answer.text : "(no answer)")
                   + (after.end == UnixSocket::LineEnd::endOfStream && after.text.empty() ? "" : " (not closed)");
        });
        const std::string got = wait(f);
        ASSERT_TRUE(json::accept(got)) << got;
        EXPECT_EQ(json::parse(got), kTooLong) << size;
    }
    EXPECT_EQ(s.calls, 0);
}

// A call whose client has gone by the time the main thread gets to it, or has given up waiting
// and shut its reading side, is never carried out: that client has already said it failed. A
// client still waiting is sent a space the moment its call runs, ahead of the answer.
TEST(ToolSocket, ACallWhoseClientGaveUpIsNeverCarriedOut)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    Served s(b);
    ASSERT_TRUE(s.server->listen(s.path));
    // The main thread turns no loop (as an application stopped or busy) while the clients send
    // and two of them give up.
    const int closed = UnixSocket::connect(s.path), shut = UnixSocket::connect(s.path), waiting = UnixSocket::connect(s.path);
    ASSERT_TRUE(closed >= 0 && shut >= 0 && waiting >= 0);
    UnixSocket::sendAll(closed, requestOf(me, "checklist_add", {{"items", "closed"}}));
    UnixSocket::sendAll(shut, requestOf(me, "checklist_add", {{"items", "shut"}}));
    UnixSocket::sendAll(waiting, requestOf(me, "checklist_add", {{"items", "waiting"}}));
    ASSERT_TRUE(holdUntil([&] { return s.server->waiting() == 3; }));
    ::close(closed);
    ::shutdown(shut, SHUT_RD);

    auto answer = std::async(std::launch::async, [&] {
        return UnixSocket::readLine(waiting, {UnixSocket::kMaxLine, std::chrono::milliseconds(20000)}).text;
    });
    const std::string got = wait(answer);  // the main loop turns meanwhile
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got[0], ' ') << "the sign that the call runs comes first";
    EXPECT_EQ(json::parse(got), json({{"ok", true}, {"text", "Added 1 item(s) to \u00ABSprint\u00BB."}}));
    EXPECT_EQ(s.calls, 1);
    const auto& items = b.tile(card).checklist->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].text, "waiting");
    char byte;
    EXPECT_EQ(::recv(shut, &byte, 1, MSG_DONTWAIT), 0) << "nothing was written to the client that gave up";
    ::close(shut);
    ::close(waiting);
}

// vesk-mcp's client with the main thread held past its wait, as with an application stopped
// (SIGSTOP) longer than that: the client says the call failed, and when the main thread turns
// again the call is not carried out. So an agent that tries again makes no duplicate.
TEST(ToolSocket, AToolCallReportedAsFailedIsNotCarriedOutLater)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    Served s(b);
    ASSERT_TRUE(s.server->listen(s.path));
    const mcp::Json request = {{"tile", me.toString(QUuid::WithoutBraces).toStdString()},
                               {"tool", "checklist_add"},
                               {"args", {{"items", "Retry me"}}}};

    auto held = std::async(std::launch::async, [&] { return mcp::ask(s.path, request, std::chrono::milliseconds(300)); });
    ASSERT_TRUE(holdUntil([&] { return s.server->waiting() == 1; }));
    held.wait();  // without turning the main loop
    EXPECT_EQ(held.get(), (mcp::ToolResult{false, mcp::kNotReachable}));
    ASSERT_TRUE(test::waitFor([&] { return s.server->waiting() == 0; }, 20000));
    EXPECT_EQ(s.calls, 0);
    EXPECT_EQ(b.tile(card).checklist->items.size(), 1u);

    // The agent tries again, with the main thread turning: the item is added once.
    auto again = std::async(std::launch::async, [&] { return mcp::ask(s.path, request); });
    EXPECT_EQ(wait(again), (mcp::ToolResult{true, "Added 1 item(s) to \u00ABSprint\u00BB."}));
    EXPECT_EQ(b.tile(card).checklist->items.size(), 2u);
}

TEST(ToolSocket, ASilentClientDoesNotHoldUpOthers)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    b.add("checklist", "Sprint", {}, {me}, Checklist{});
    Served s(b);
    ASSERT_TRUE(s.server->listen(s.path));

    // One client sends nothing, one dribbles a byte at a time for longer than the connection
    // may last; a well-behaved client is served meanwhile.
    const int silent = UnixSocket::connect(s.path);
    ASSERT_GE(silent, 0);
    auto dribble = std::async(std::launch::async, [&] {
        const int fd = UnixSocket::connect(s.path);
        for (int i = 0; i < 40; ++i) {
            if (!UnixSocket::sendAll(fd, " "))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const auto line = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::milliseconds(5000)});
        ::close(fd);
        return line.text;
    });
    auto good = roundTripAsync(
        s.path, R"({"tile":")" + me.toString(QUuid::WithoutBraces).toStdString() + R"(","tool":"checklist_read"})" "\n");
    EXPECT_TRUE(json::parse(wait(good))["ok"].get<bool>());
    EXPECT_NE(dribble.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "served while the dribbling client was still connected";

    const auto silentAnswer = UnixSocket::readLine(silent, {UnixSocket::kMaxLine, std::chrono::milliseconds(5000)});
    ::close(silent);
    EXPECT_EQ(silentAnswer.text, kBad);
    EXPECT_EQ(wait(dribble), kBad) << "the whole connection has a deadline";
}

// A crowd of clients that hold connections and never finish a line costs nobody a turn: the
// good call is answered while every one of them is still connected and unanswered.
TEST(ToolSocket, IdleAndSlowCrowdsHoldUpNoCall)
{
    if (UnixSocket::raiseDescriptorLimit() < 3000)
        GTEST_SKIP() << "needs 3000 descriptors";
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    b.add("checklist", "Sprint", {}, {me}, Checklist{});
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    ToolServer::Limits limits;
    limits.firstByte = limits.idle = std::chrono::seconds(60);
    limits.connection = std::chrono::seconds(120);
    limits.maxConnections = 2000;
    ToolServer server(b.handler(), limits);
    ASSERT_TRUE(server.listen(path));

    test::SocketCrowd crowd(path, 1000, 200);
    ASSERT_TRUE(crowd.connected());
    auto good = roundTripAsync(
        path, R"({"tile":")" + me.toString(QUuid::WithoutBraces).toStdString() + R"(","tool":"checklist_read"})" "\n");
    EXPECT_TRUE(json::parse(wait(good))["ok"].get<bool>());
    EXPECT_EQ(crowd.answered(), 0);
}

// At the connection limit the oldest client still sending its line makes room: it gets "Bad
// request" and the newcomer is served, whichever of the serving threads holds each of them.
TEST(ToolSocket, AtTheLimitTheOldestUnfinishedClientMakesRoom)
{
    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    ToolServer::Limits limits;
    limits.firstByte = limits.idle = std::chrono::seconds(60);
    limits.connection = std::chrono::seconds(120);
    limits.maxConnections = 4;
    limits.threads = 4;
    ToolServer server([](const QUuid&, const QString&, const json&) { return ToolAnswer{true, "hi"}; }, limits);
    ASSERT_TRUE(server.listen(path));

    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {  // accepted in the order they connect
        idle.push_back(UnixSocket::connect(path));
        ASSERT_GE(idle.back(), 0);
    }
    auto good = roundTripAsync(path, R"({"tile":"00000000-0000-4000-8000-000000000000","tool":"x"})" "\n");
    EXPECT_EQ(json::parse(wait(good))["text"], "hi");
    EXPECT_EQ(UnixSocket::readLine(idle[0], {UnixSocket::kMaxLine, std::chrono::milliseconds(5000)}).text, kBad);
    for (int i = 1; i < 4; ++i) {
        char byte;
        EXPECT_EQ(::recv(idle[i], &byte, 1, MSG_DONTWAIT), -1) << "client " << i << " is still waiting";
    }
    for (int fd : idle)
        ::close(fd);
}

// Arguments nested far deeper than any request needs are refused while parsing, before any
// copy or walk could recurse through them; the server carries on.
TEST(ToolSocket, RefusesDeeplyNestedRequests)
{
    auto nested = [](int depth) {
        return R"({"tile":"00000000-0000-4000-8000-000000000000","tool":"x","args":{"a":)" + std::string(depth, '[')
            + std::string(depth, ']') + "}}";
    };
    EXPECT_TRUE(ToolServer::parseRequest(nested(400)));
    EXPECT_FALSE(ToolServer::parseRequest(nested(600)));

    test::TempDir dir;
    const std::string path = dir.file("tools.sock");
    std::atomic<int> calls{0};
    ToolServer server([&](const QUuid&, const QString&, const json&) {
        ++calls;
        return ToolAnswer{true, "hi"};
    });
    ASSERT_TRUE(server.listen(path));
    auto deep = roundTripAsync(path, nested(87000) + "\n");
    EXPECT_EQ(wait(deep), kBad);
    auto good = roundTripAsync(path, nested(3) + "\n");
    EXPECT_EQ(json::parse(wait(good))["text"], "hi");
    EXPECT_EQ(calls, 1);
}

TEST(ToolSocket, AnotherUserGetsBadRequestAndRunsNothing)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    b.add("checklist", "Sprint", {}, {me}, Checklist{});
    Served s(b);
    ASSERT_TRUE(s.server->listen(s.path));
    // Let the other user reach the socket file itself; the server must still refuse it.
    ::chmod(s.dir.path().c_str(), 0755);
    ::chmod((s.dir.path() + "/agent").c_str(), 0755);
    ::chmod(s.path.c_str(), 0666);

    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    const std::string request =
        R"({"tile":")" + me.toString(QUuid::WithoutBraces).toStdString() + R"(","tool":"checklist_add","args":{"items":"x"}})" "\n";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            _exit(3);
        const std::string got = roundTrip(s.path, request);
        ssize_t n = ::write(pipeFds[1], got.data(), got.size());
        (void)n;
        _exit(0);
    }
    ::close(pipeFds[1]);
    auto reader = std::async(std::launch::async, [&] {
        std::string out;
        char buf[512];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0)
            out.append(buf, n);
        ::close(pipeFds[0]);
        return out;
    });
    const std::string got = wait(reader);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child could not become another user";
    EXPECT_EQ(got, kBad);
    EXPECT_EQ(s.calls, 0);
}

TEST(ToolSocket, SocketSafety)
{
    test::TempDir dir;
    const std::string path = dir.file("new/agent/tools.sock");
    auto handler = [](const QUuid&, const QString&, const json&) { return ToolAnswer{true, "hi"}; };
    {
        ToolServer first(handler);
        ASSERT_TRUE(first.listen(path));
        struct stat st {};
        ASSERT_EQ(::lstat(path.c_str(), &st), 0);
        EXPECT_TRUE(S_ISSOCK(st.st_mode));
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        ASSERT_EQ(::stat(dir.file("new/agent").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);

        // A second instance leaves the first as the only server.
        ToolServer second(handler);
        EXPECT_FALSE(second.listen(path));
        auto f = roundTripAsync(path, R"({"tile":"00000000-0000-4000-8000-000000000000","tool":"x"})" "\n");
        EXPECT_EQ(json::parse(wait(f))["text"], "hi");
    }
    // The socket file left behind is replaced at the next start.
    ASSERT_EQ(::access(path.c_str(), F_OK), 0);
    {
        ToolServer again(handler);
        EXPECT_TRUE(again.listen(path));
    }

    // Anything but a socket at the path is left alone.
    const std::string file = dir.file("plain-file");
    test::writeFile(file, "keep me");
    ToolServer onFile(handler);
    EXPECT_FALSE(onFile.listen(file));
    EXPECT_EQ(test::readFile(file), "keep me");

    // A path too long for the kernel is refused, not cut.
    std::string longPath = dir.path() + "/";
    while (longPath.size() <= UnixSocket::kMaxPath)
        longPath += 'a';
    ToolServer tooLong(handler);
    EXPECT_FALSE(tooLong.listen(longPath));
    EXPECT_NE(::access(longPath.substr(0, UnixSocket::kMaxPath).c_str(), F_OK), 0);
}

TEST(ToolConfiguration, OneFilePerConsoleBesideTheAgentFolder)
{
    const auto helper = AgentTools::helper();
    if (!helper)
        GTEST_SKIP() << "vesk-mcp is not built beside the test program";
    EXPECT_EQ(*helper, QCoreApplication::applicationDirPath() + "/vesk-mcp");

    const QUuid a = QUuid::fromString(QStringLiteral("a1b2c3d4-0000-4000-8000-00000000000a"));
    const QUuid other = QUuid::createUuid();
    const auto path = AgentTools::config(a);
    ASSERT_TRUE(path);
    const QString agentDir = Paths::agentDir();
    EXPECT_EQ(agentDir, QString::fromStdString(test::dataRoot()) + "/dot-vesk");
    EXPECT_EQ(*path, agentDir + "/mcp/A1B2C3D4-0000-4000-8000-00000000000A.json");
    const std::string text = test::readFile(path->toStdString());
    EXPECT_EQ(text.find("\\/"), std::string::npos) << "slashes are written as they are";
    EXPECT_EQ(json::parse(text),
              json({{"mcpServers",
                     {{"vesk",
                       {{"command", helper->toStdString()},
                        {"args", json::array()},
                        {"env",
                         {{"VESK_TILE_ID", "A1B2C3D4-0000-4000-8000-00000000000A"},
                          {"VESK_TOOLS_SOCKET", QString(agentDir + "/tools.sock").toStdString()}}}}}}}}));
    struct stat st {};
    ASSERT_EQ(::stat(path->toStdString().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EXPECT_EQ(AgentTools::config(a), path);
    EXPECT_EQ(test::readFile(path->toStdString()), text);
    const auto second = AgentTools::config(other);
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *path);
    EXPECT_EQ(json::parse(test::readFile(second->toStdString()))["mcpServers"]["vesk"]["env"]["VESK_TOOLS_SOCKET"],
              QString(agentDir + "/tools.sock").toStdString());
}

} // namespace
} // namespace vesk
