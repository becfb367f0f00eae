/*
 * Checks the path of a hook line from text to event. The parsing tests call StatusServer::parse
 * directly, with no socket involved. The socket tests start the server, connect as clients and
 * wait for Events::AgentStatusChanged on the shared bus, while other connections stay unfinished
 * to show that they delay nobody.
 */
#include "consoles/status_server.h"

#include "common/event_bus.h"
#include "common/std/unix_socket.h"
#include "support/socket_crowd.h"
#include "support/wait.h"

#include <QFile>
#include <QThread>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;

namespace {

// Upper case on purpose: one parsing case sends it in lower case and must yield the same QUuid.
const char* kTile = "6F1C2E3A-0B1D-4E5F-8A9B-0C1D2E3F4A5B";

struct Case {
    const char* name;
    std::string line;
    std::optional<AgentStatus> status; // nothing: the line is dropped
    QString reply;
    // True only for a SessionStart whose source is "clear" and whose session_id is a valid UUID; a
    // resume, or a clear with a bad id, still gives ready but no session.
    bool session = false;
};

} // namespace

TEST(AgentStatus, RawValuesAreExactlyTheFive)
{
    for (auto s : {AgentStatus::working, AgentStatus::needsYou, AgentStatus::ready, AgentStatus::error,
                   AgentStatus::idle})
        EXPECT_EQ(AgentStatus::fromRawValue(AgentStatus(s).rawValue()), AgentStatus(s));
    // The raw value holds a space, so the underscore spelling below is refused, as is a lower-case
    // "working".
    EXPECT_EQ(AgentStatus(AgentStatus::needsYou).rawValue(), "NEEDS YOU");
    EXPECT_FALSE(AgentStatus::fromRawValue("working"));
    EXPECT_FALSE(AgentStatus::fromRawValue("NEEDS_YOU"));
}

TEST(StatusServer, ParsesHookLines)
{
    const std::string t = kTile;
    // Spliced into the raw strings below, which stop right after the opening quote of session_id;
    // the added "\"}" closes both the value and the object.
    const std::string clearId = "0e9a3c55-65f1-4f33-9d4b-6b8a1c2d3e4f";
    // Each line is a tile id, a space and a JSON object. Extra spaces before either part are
    // accepted, but a missing space, an array or a cut-off object drops the line. An unusable
    // optional field costs only itself: a last_assistant_message of 42 still gives ready, with an
    // empty reply.
    const std::vector<Case> cases = {
        {"pre tool use", t + R"( {"hook_event_name":"PreToolUse"})", AgentStatus::working, ""},
        {"prompt", t + R"( {"hook_event_name":"UserPromptSubmit"})", AgentStatus::working, ""},
        {"permission request", t + R"( {"hook_event_name":"PermissionRequest"})", AgentStatus::needsYou, ""},
        {"permission prompt", t + R"( {"hook_event_name":"Notification","notification_type":"permission_prompt"})",
         AgentStatus::needsYou, ""},
        {"agent needs input", t + R"( {"hook_event_name":"Notification","notification_type":"agent_needs_input"})",
         AgentStatus::needsYou, ""},
        {"idle notification", t + R"( {"hook_event_name":"Notification","notification_type":"idle_prompt"})",
         std::nullopt},
        {"notification without type", t + R"( {"hook_event_name":"Notification"})", std::nullopt},
        {"stop with reply", t + R"( {"hook_event_name":"Stop","last_assistant_message":"All done"})",
         AgentStatus::ready, "All done"},
        {"stop with odd reply", t + R"( {"hook_event_name":"Stop","last_assistant_message":42})", AgentStatus::ready,
         ""},
        {"stop failure", t + R"( {"hook_event_name":"StopFailure"})", AgentStatus::error, ""},
        {"cleared session", t + R"( {"hook_event_name":"SessionStart","source":"clear","session_id":")" + clearId
                                + "\"}",
         AgentStatus::ready, "", true},
        {"resumed session", t + R"( {"hook_event_name":"SessionStart","source":"resume","session_id":")" + clearId
                                + "\"}",
         AgentStatus::ready, ""},
        {"clear with bad id", t + R"( {"hook_event_name":"SessionStart","source":"clear","session_id":"nope"})",
         AgentStatus::ready, ""},
        {"unknown event", t + R"( {"hook_event_name":"SubagentStop"})", std::nullopt},
        {"no event", t + R"( {"source":"x"})", std::nullopt},
        {"event not a string", t + R"( {"hook_event_name":7})", std::nullopt},
        {"case matters", t + R"( {"hook_event_name":"stop"})", std::nullopt},
        {"no space", t + R"({"hook_event_name":"Stop"})", std::nullopt},
        {"not a uuid", R"(tile-1 {"hook_event_name":"Stop"})", std::nullopt},
        {"array", t + R"( [{"hook_event_name":"Stop"}])", std::nullopt},
        {"broken json", t + R"( {"hook_event_name":"Stop")", std::nullopt},
        {"two spaces", t + R"(  {"hook_event_name":"Stop"})", AgentStatus::ready, ""},
        {"leading space", " " + t + R"( {"hook_event_name":"Stop"})", AgentStatus::ready, ""},
        {"lower-case id", QString(kTile).toLower().toStdString() + R"( {"hook_event_name":"Stop"})",
         AgentStatus::ready, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto event = StatusServer::parse(c.line);
        // Fatal on a mismatch, because the checks below dereference both optionals; dropped lines
        // end at the continue.
        ASSERT_EQ(event.has_value(), c.status.has_value());
        if (!event)
            continue;
        EXPECT_EQ(event->tile, QUuid::fromString(QString::fromLatin1(kTile)));
        EXPECT_EQ(event->status, *c.status);
        EXPECT_EQ(event->reply, c.reply);
        EXPECT_EQ(event->session.has_value(), c.session);
        if (c.session)
            EXPECT_EQ(*event->session, QUuid::fromString(QString::fromStdString(clearId)));
    }
}

TEST(StatusServer, SocketLivesInTheAgentFolder)
{
    EXPECT_EQ(StatusServer::socket(), QString::fromLocal8Bit(qgetenv("VESK_HOME")) + "/dot-vesk/vesk.sock");
}

// A client that connects and sends nothing (or dribbles) must not hold up the others, and
// every line reaches the main thread as Events::AgentStatusChanged.
TEST(StatusServer, ServesClientsWhileOneStalls)
{
    ASSERT_TRUE(StatusServer::start());
    const std::string path = QFile::encodeName(StatusServer::socket()).toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    // Only the owner may connect: 0600 on the socket, and 0700 on its folder, checked next.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(QFile::encodeName(StatusServer::dir()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    std::vector<Events::AgentStatusChanged::Payload> seen;
    QObject context;
    EventBus::shared().observe<Events::AgentStatusChanged>(&context, [&](const Events::AgentStatusChanged::Payload& event) {
        // The observer must run on the thread that owns context, which is this test's thread, so
        // seen needs no lock.
        EXPECT_EQ(QThread::currentThread(), context.thread());
        seen.push_back(event);
    });

    const int stalled = UnixSocket::connect(path);
    ASSERT_GE(stalled, 0);
    // Without a newline the line stays unfinished, so this client keeps its connection occupied.
    ASSERT_TRUE(UnixSocket::sendAll(stalled, kTile)); // a beginning, then nothing

    const int client = UnixSocket::connect(path);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(UnixSocket::sendAll(client, std::string(kTile) + R"( {"hook_event_name":"PreToolUse"})" + "\n"));

    ASSERT_TRUE(test::waitFor([&] { return !seen.empty(); }));
    // The stalled client is still connected: the answer did not wait for it.
    char byte;
    // A non-blocking read tells the states apart: -1 with EAGAIN is an open connection with no
    // data, while 0, awaited further down, means the server closed it.
    EXPECT_EQ(::recv(stalled, &byte, 1, MSG_DONTWAIT), -1);
    EXPECT_EQ(errno, EAGAIN);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], (Events::AgentStatusChanged::Payload{QUuid::fromString(QString::fromLatin1(kTile)),
                                                           AgentStatus::working, QString(), std::nullopt}));

    // The stalled client is dropped after its time is up; its partial line posts nothing.
    ASSERT_TRUE(test::waitFor([&] { return ::recv(stalled, &byte, 1, MSG_DONTWAIT) == 0; }));
    // Still the one event from the complete line: closing the connection must not flush the 36
    // characters of the partial one.
    EXPECT_EQ(seen.size(), 1u);
    ::close(stalled);
    ::close(client);
}

// Many clients that hold connections and never finish a line do not delay a hook line: it is
// posted while every one of them is still connected and unanswered.
TEST(StatusServer, IdleAndSlowCrowdsHoldUpNoHookLine)
{
    // Client and server share this process, so every connection costs two descriptors, one for
    // each end.
    if (UnixSocket::raiseDescriptorLimit() < 3000)
        GTEST_SKIP() << "needs 3000 descriptors";
    StatusServer::Limits limits;
    // The time limits are far longer than the test should take, so no crowd client is dropped for
    // being slow. A drop would free the server and hide a delay this test is meant to catch.
    limits.firstByte = limits.idle = std::chrono::seconds(60);
    limits.connection = std::chrono::seconds(120);
    limits.maxConnections = 2000;
    ASSERT_TRUE(StatusServer::start(limits));
    const std::string path = QFile::encodeName(StatusServer::socket()).toStdString();

    std::vector<Events::AgentStatusChanged::Payload> seen;
    QObject context;
    EventBus::shared().observe<Events::AgentStatusChanged>(
        &context, [&](const Events::AgentStatusChanged::Payload& event) { seen.push_back(event); });

    // The crowd is connected before the real client, so the hook line arrives while the server
    // already holds all those connections.
    test::SocketCrowd crowd(path, 1000, 200);
    ASSERT_TRUE(crowd.connected());
    const int client = UnixSocket::connect(path);
    ASSERT_GE(client, 0);
    ASSERT_TRUE(UnixSocket::sendAll(client, std::string(kTile) + R"( {"hook_event_name":"Stop"})" + "\n"));
    ASSERT_TRUE(test::waitFor([&] { return !seen.empty(); }));
    EXPECT_EQ(seen[0].status, AgentStatus::ready);
    // Read while the crowd is still in place: zero shows that the event came without any of its
    // clients being served first.
    EXPECT_EQ(crowd.answered(), 0);
    ::close(client);
}

// Hook JSON nested deeper than any hook writes is dropped while parsing.
TEST(StatusServer, DropsDeeplyNestedHookJson)
{
    // Builds valid JSON at any depth, so only the nesting can decide the result; a depth of 2
    // gives "x":[[]]. The event name comes before the nested value, so a line that is too deep is
    // dropped even though its Stop has already been read.
    auto nested = [](int depth) {
        return std::string(kTile) + R"( {"hook_event_name":"Stop","x":)" + std::string(depth, '[')
            + std::string(depth, ']') + "}";
    };
    EXPECT_TRUE(StatusServer::parse(nested(400)));
    EXPECT_FALSE(StatusServer::parse(nested(100000)));
}
