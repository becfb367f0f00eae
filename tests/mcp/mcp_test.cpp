// vesk-mcp: the catalogue, the JSON-RPC handling, the tool socket client and the program itself.
#include "common/std/unix_socket.h"
#include "mcp/catalogue.h"
#include "mcp/mcp_server.h"
#include "mcp/message_scanner.h"
#include "mcp/tool_client.h"
#include "support/test_paths.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vesk::mcp {
inline void PrintTo(const ToolResult& r, std::ostream* os) { *os << "{" << (r.ok ? "true" : "false") << ", \"" << r.text << "\"}"; }
namespace {

using nlohmann::json;

// A stand-in for the application: answers each connection on `path` with `respond(line)`.
// A response of nothing closes the connection without writing.
class FakeApp {
public:
    using Respond = std::function<std::optional<std::string>(const std::string& line)>;
    // Runs with the connection before the answer is written, e.g. to hold the call.
    using Hold = std::function<void(const std::string& line, int fd)>;
    FakeApp(const std::string& path, Respond respond, Hold hold = {})
        : m_respond(std::move(respond)), m_hold(std::move(hold))
    {
        m_fd = UnixSocket::listen(path);
        m_thread = std::thread([this] { loop(); });
    }
    ~FakeApp()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_fd);
    }
    bool ok() const { return m_fd >= 0; }
    std::vector<std::string> lines() const
    {
        std::lock_guard l(m_mutex);
        return m_lines;
    }

private:
    void loop()
    {
        while (!m_stop && m_fd >= 0) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                continue;
            const auto line = UnixSocket::readLine(c, {});
            {
                std::lock_guard l(m_mutex);
                m_lines.push_back(line.text);
            }
            if (m_hold)
                m_hold(line.text, c);
            if (const auto answer = m_respond(line.text))
                UnixSocket::sendAll(c, *answer);
            ::close(c);
        }
    }
    Respond m_respond;
    Hold m_hold;
    int m_fd = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// The catalogue as plain (unordered) JSON, so members compare regardless of order.
struct PlainCatalogue {
    json tools, itemProperty, checklistProperty, kanbanProperty, calendarProperty;
};

PlainCatalogue plainCatalogue()
{
    const Catalogue c = buildCatalogue();
    auto plain = [](const Json& j) { return json::parse(j.dump()); };
    return {plain(c.tools), plain(c.itemProperty), plain(c.checklistProperty), plain(c.kanbanProperty),
            plain(c.calendarProperty)};
}

const json& findTool(const PlainCatalogue& c, const std::string& name)
{
    for (const auto& t : c.tools)
        if (t["name"] == name)
            return t;
    static const json none;
    ADD_FAILURE() << "no tool " << name;
    return none;
}

TEST(Catalogue, SeventeenToolsInOrderWithExactSchemas)
{
    const PlainCatalogue c = plainCatalogue();
    const std::vector<std::string> names{
        "checklist_read", "checklist_check", "checklist_add", "checklist_remove", "ask_user", "files_read",
        "team_status", "team_order", "kanban_read", "kanban_claim", "kanban_add", "kanban_move", "kanban_update",
        "calendar_read", "calendar_add", "calendar_update", "calendar_remove"};
    ASSERT_EQ(c.tools.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto& t = c.tools[i];
        EXPECT_EQ(t["name"], names[i]);
        EXPECT_EQ(t.size(), 3u) << names[i];
        EXPECT_TRUE(t["description"].is_string());
        const auto& schema = t["inputSchema"];
        EXPECT_EQ(schema["type"], "object");
        EXPECT_TRUE(schema["properties"].is_object());
        for (const auto& [key, value] : schema.items())
            EXPECT_TRUE(key == "type" || key == "properties" || key == "required") << names[i] << " " << key;
    }

    // Tools without arguments, and tools that require nothing.
    EXPECT_TRUE(findTool(c, "files_read")["inputSchema"]["properties"].empty());
    EXPECT_TRUE(findTool(c, "team_status")["inputSchema"]["properties"].empty());
    for (const char* free : {"checklist_read", "files_read", "team_status", "kanban_read", "kanban_claim", "kanban_add",
                             "calendar_read"})
        EXPECT_FALSE(findTool(c, free)["inputSchema"].contains("required")) << free;
    EXPECT_EQ(findTool(c, "kanban_move")["inputSchema"]["required"], json({"card", "to"}));
    EXPECT_EQ(findTool(c, "calendar_add")["inputSchema"]["required"], json({"title", "date"}));

    const auto props = [&](const char* tool) { return findTool(c, tool)["inputSchema"]["properties"]; };
    EXPECT_EQ(props("checklist_check")["done"], json({{"type", "boolean"}, {"default", true}}));
    EXPECT_EQ(props("calendar_read")["days"]["type"], "integer");
    EXPECT_EQ(props("checklist_add")["items"], json({{"type", "array"}, {"items", {{"type", "string"}}}}));
    EXPECT_EQ(props("kanban_add")["due"]["description"], "YYYY-MM-DD");
    EXPECT_FALSE(props("kanban_update")["due"].contains("description"));
    EXPECT_EQ(props("calendar_update")["date"]["description"], "YYYY-MM-DD");
    EXPECT_TRUE(props("calendar_add")["time"].contains("description"));
    EXPECT_FALSE(props("calendar_update")["time"].contains("description"));
    EXPECT_EQ(props("kanban_update")["priority"]["enum"], json({"none", "low", "medium", "high"}));
    EXPECT_EQ(props("calendar_remove")["event"], json({{"type", "string"}}));

    // Shared property schemas are the same object in every tool.
    for (const char* t : {"checklist_read", "checklist_check", "checklist_add", "checklist_remove"})
        EXPECT_EQ(props(t)["checklist"], c.checklistProperty) << t;
    for (const char* t : {"kanban_read", "kanban_claim", "kanban_add", "kanban_move", "kanban_update"})
        EXPECT_EQ(props(t)["kanban"], c.kanbanProperty) << t;
    for (const char* t : {"calendar_read", "calendar_add", "calendar_update", "calendar_remove"})
        EXPECT_EQ(props(t)["calendar"], c.calendarProperty) << t;
    EXPECT_EQ(props("checklist_remove")["item"], c.itemProperty);
    EXPECT_EQ(c.checklistProperty["description"],
              "Checklist number from checklist_read (e.g. \"#2\") or its title \u2014 only needed when several are linked");
}

TEST(Catalogue, InstructionsAreSixLines)
{
    const std::string& text = buildCatalogue().instructions;
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5);
    EXPECT_NE(text.back(), '\n');
    // 2679 characters: count code points of the UTF-8 text.
    const auto codePoints = std::count_if(text.begin(), text.end(), [](char ch) { return (ch & 0xC0) != 0x80; });
    EXPECT_EQ(codePoints, 2679);
    EXPECT_NE(text.find("(a \U0001F517 wire)"), std::string::npos);
}

struct Exchange {
    const char* in;
    const char* out;  // nullptr: nothing written
};

TEST(McpServer, AnswersEachMessageAsTheProtocolSays)
{
    std::vector<json> asked;
    McpServer server("TILE", [&](const json& request, int) {
        asked.push_back(request);
        return ToolResult{request["tool"] == "good", "answer"};
    });
    const Exchange table[] = {
        {"", nullptr},
        {" \t\r", nullptr},
        {"not json", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"{\"id\":1,\"method\":\"ping\"", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"{\"id\":1,\"method\":\"ping\"} x", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"5", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request"}})"},
        // A line that is only part of a byte order mark is no JSON; a whole one is white space.
        {"\xef", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"\xef\xbb", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32700,"message":"Parse error"}})"},
        {"\xef\xbb\xbf ", nullptr},
        {"{\"id\":1}", R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request"}})"},
        {"{\"id\":1,\"method\":5}",
         R"({"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: the method must be a string"}})"},
        {"{\"method\":null}",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: the method must be a string"}})"},
        // Answers from the client and notifications get nothing.
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"result\":{}}", nullptr},
        {"{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":1,\"message\":\"x\"}}", nullptr},
        {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/initialized\"}", nullptr},
        {"{\"jsonrpc\":\"2.0\",\"method\":\"notifications/cancelled\",\"params\":{\"requestId\":1}}", nullptr},
        // Batches: each element with an id hears that they are not supported.
        {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"ping\"},{\"method\":\"ping\"},{\"id\":\"b\",\"method\":\"tools/call\"}]",
         R"([{"jsonrpc":"2.0","id":1,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}},)"
         R"({"jsonrpc":"2.0","id":"b","error":{"code":-32600,"message":"Invalid Request: batches are not supported"}}])"},
        {"[]", R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})"},
        {"[{\"id\":\"\\ud800\xff\",\"method\":\"ping\"}]",
         R"([{"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}}])"},
        // An answer from the client inside a batch asks for nothing: answering it would hand the
        // client a second answer under an id it may be waiting on.
        {"[{\"id\":1,\"result\":{}},{\"id\":2,\"method\":\"ping\"},{\"id\":3,\"error\":{},\"method\":\"x\"}]",
         R"([{"jsonrpc":"2.0","id":2,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}},)"
         R"({"jsonrpc":"2.0","id":3,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}}])"},
        {"[{\"jsonrpc\":\"2.0\",\"id\":1,\"error\":{\"code\":1,\"message\":\"x\"}}]",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32600,"message":"Invalid Request: batches are not supported"}})"},
        {"{\"jsonrpc\":\"2.0\",\"id\":\"a\",\"method\":\"ping\"}", R"({"jsonrpc":"2.0","id":"a","result":{}})"},
        {"{\"id\":null,\"method\":\"Ping\"}",
         R"({"jsonrpc":"2.0","id":null,"error":{"code":-32601,"message":"Method not found"}})"},
        {"{\"id\":7,\"method\":\"resources/list\"}",
         R"({"jsonrpc":"2.0","id":7,"error":{"code":-32601,"message":"Method not found"}})"},
        {"{\"id\":[1,2],\"method\":\"tools/call\",\"params\":{\"name\":\"good\",\"arguments\":{\"a\":1}}}",
         R"({"jsonrpc":"2.0","id":[1,2],"result":{"content":[{"type":"text","text":"answer"}],"isError":false}})"},
        {"{\"id\":2,\"method\":\"tools/call\"}",
         R"({"jsonrpc":"2.0","id":2,"result":{"content":[{"type":"text","text":"answer"}],"isError":true}})"},
        {"{\"method\":\"tools/call\",\"params\":{\"name\":\"good\",\"arguments\":[1]}}", nullptr},
    };
    for (const auto& e : table) {
        const auto out = server.handle(e.in);
        if (!e.out) {
            EXPECT_FALSE(out.has_value()) << e.in << " -> " << out.value_or("");
            continue;
        }
        ASSERT_TRUE(out.has_value()) << e.in;
        EXPECT_EQ(out->back(), '\n');
        EXPECT_EQ(std::count(out->begin(), out->end(), '\n'), 1);
        EXPECT_EQ(json::parse(*out), json::parse(e.out)) << e.in;
    }
    // Requests reached the application whether or not the call had an id; a missing "params"
    // or non-object "arguments" give the empty name and empty arguments.
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[0], json({{"tile", "TILE"}, {"tool", "good"}, {"args", {{"a", 1}}}}));
    EXPECT_EQ(asked[1], json({{"tile", "TILE"}, {"tool", ""}, {"args", json::object()}}));
    EXPECT_EQ(asked[2], json({{"tile", "TILE"}, {"tool", "good"}, {"args", json::object()}}));
}

// The id comes back exactly as written, also where a number does not fit 64 bits or carries a
// fraction or an exponent; otherwise the client could not match the answer.
TEST(McpServer, WritesTheIdBackExactly)
{
    McpServer server("", [](const json&, int) { return ToolResult{true, "x"}; });
    for (const std::string id : {"18446744073709551621", "-92233720368547758090", "1.50", "2e3", "7", "-3",
                                 "18446744073709551615", R"("x")", "null", R"({"a":[1.0]})"}) {
        for (const std::string method : {"ping", "tools/call", "nope"}) {
            const auto out = server.handle(R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":")" + method + R"("})");
            ASSERT_TRUE(out) << id;
            EXPECT_NE(out->find(R"("id":)" + id + ","), std::string::npos) << *out;
            EXPECT_TRUE(json::accept(*out)) << *out;
        }
    }
    // A later "id" replaces an earlier one, as it does in the parsed message.
    const auto out = server.handle(R"({"id":1.25,"method":"ping","id":3})");
    ASSERT_TRUE(out);
    EXPECT_EQ(json::parse(*out)["id"], 3);
    // A float "id" inside the parameters is not the message's id.
    const auto inner = server.handle(R"({"id":"a","method":"ping","params":{"id":1.5}})");
    ASSERT_TRUE(inner);
    EXPECT_EQ(json::parse(*inner)["id"], "a");
}

// Nesting far deeper than any message needs is refused while parsing (no crash in a later
// copy), and answered.
TEST(McpServer, RefusesDeeplyNestedMessages)
{
    int calls = 0;
    McpServer server("", [&](const json&, int) {
        ++calls;
        return ToolResult{true, "x"};
    });
    const std::string deep = std::string(60000, '[') + std::string(60000, ']');
    const auto unreadableId = server.handle(R"({"id":)" + deep + R"(,"method":"ping"})");
    ASSERT_TRUE(unreadableId);
    EXPECT_EQ(json::parse(*unreadableId)["id"], nullptr);
    EXPECT_EQ(json::parse(*unreadableId)["error"]["code"], -32600);
    const auto deepArguments =
        server.handle(R"({"id":1,"method":"tools/call","params":{"name":"x","arguments":{"a":)" + deep + "}}}");
    ASSERT_TRUE(deepArguments);
    EXPECT_EQ(json::parse(*deepArguments)["id"], 1);
    EXPECT_EQ(json::parse(*deepArguments)["error"]["code"], -32602);
    EXPECT_EQ(calls, 0);
    const std::string fine = std::string(400, '[') + std::string(400, ']');
    EXPECT_TRUE(server.handle(R"({"id":1,"method":"tools/call","params":{"name":"x","arguments":{"a":)" + fine + "}}}"));
    EXPECT_EQ(calls, 1);
}

// Grammatical JSON that no reader here takes (a lone surrogate escape, as JSON.stringify writes
// for a cut emoji; a number beyond a double; text that is not UTF-8) is answered by its id at
// once, and nothing of it is carried out.
TEST(McpServer, AnswersRequestsWhoseContentCannotBeRead)
{
    std::vector<json> asked;
    McpServer server("", [&](const json& request, int) {
        asked.push_back(request);
        return ToolResult{true, "done"};
    });
    auto call = [](const std::string& id, const std::string& arguments) {
        return R"({"jsonrpc":"2.0","id":)" + id + R"(,"method":"tools/call","params":{"name":"checklist_add","arguments":)"
               + arguments + "}}";
    };
    const struct {
        std::string in;
        std::string id;
        int code;
        const char* says;
    } refused[] = {
        {call("1", R"({"items":"cut \ud83d"})"), "1", -32602, "a lone surrogate escape (\\ud83d)"},
        {call("2", R"({"items":"\udc00 low"})"), "2", -32602, "lone surrogate"},
        {call("3", R"({"items":"\ud83d\u0041"})"), "3", -32602, "lone surrogate"},
        {call("4", R"({"days":1e309})"), "4", -32602, "a number out of range (1e309)"},
        {call("5", R"({"days":-)" + std::string(400, '9') + "}"), "5", -32602, "number out of range"},
        {call("6", "{\"items\":\"\xff\xfe\"}"), "6", -32602, "not UTF-8"},
        {call("7", "{\"items\":\"\xed\xa0\x80\"}"), "7", -32602, "not UTF-8"},  // a surrogate written in UTF-8
        {call(R"("s")", R"({"\ud800":1})"), R"("s")", -32602, "lone surrogate"},
        {R"({"id":8,"method":"pi\ud800ng"})", "8", -32600, "the method holds a lone surrogate"},
        {"{\"id\":\"\xc3\",\"method\":\"ping\"}", "null", -32600, "the id holds text that is not UTF-8"},
        // A flaw that could go back, then one that cannot: the id is not written back either.
        {"{\"id\":\"\\ud800\xde\xd3\",\"method\":\"ping\"}", "null", -32600, "the id holds text that is not UTF-8"},
        {"{\"id\":[1e400,\"\xff\"],\"method\":\"ping\"}", "null", -32600, "the id holds text that is not UTF-8"},
    };
    for (const auto& r : refused) {
        const auto out = server.handle(r.in);
        ASSERT_TRUE(out) << r.in;
        const json answer = json::parse(*out);
        EXPECT_EQ(answer["id"], json::parse(r.id)) << r.in;
        EXPECT_EQ(answer["error"]["code"], r.code) << r.in;
        EXPECT_NE(answer["error"]["message"].get<std::string>().find(r.says), std::string::npos) << *out;
    }
    EXPECT_TRUE(asked.empty());
    // A call without an id whose arguments cannot be read is not carried out either.
    EXPECT_FALSE(server.handle(R"({"method":"tools/call","params":{"name":"checklist_add","arguments":{"items":"\ud83d"}}})"));
    EXPECT_TRUE(asked.empty());

    // What the readers take goes through: a surrogate pair, a number that only underflows, a
    // flaw in a member nobody reads. An id holding one comes back as written.
    const struct {
        std::string in;
        std::string idWritten;
    } served[] = {
        {call("10", R"({"items":"\ud83d\ude00"})"), "10"},
        {call("11", R"({"days":1e-400})"), "11"},
        {R"({"jsonrpc":"2.\ud800","id":12,"method":"ping"})", "12"},
        {R"({"id":"\ud800","method":"ping"})", R"("\ud800")"},
        {R"({"id":1e309,"method":"ping"})", "1e309"},
    };
    for (const auto& c : served) {
        const auto out = server.handle(c.in);
        ASSERT_TRUE(out) << c.in;
        EXPECT_NE(out->find(R"("id":)" + c.idWritten + R"(,"result":)"), std::string::npos) << *out;
    }
    EXPECT_EQ(asked.size(), 2u);
}

// A long line is read in pieces without being held: its outline must not depend on where the
// pieces break.
TEST(MessageScanner, ReadsTheSameOutlineInPieces)
{
    const std::string lines[] = {
        R"({"jsonrpc":"2.0","id":-0.5e+3 , "method" : "tools/call","params":{"a":[1,2,{"b":"\u00e9\ud83d\ude00"}]}})",
        R"({"params":{"x":"\ud800"},"id":"\u0041","method":"ping","id":[1,{"a":2}]})",
        R"({"i\u0064":7,"method":"x"})",
        "{\"id\":1,\"params\":\"\xe2\x82\",\"method\":1e999}",
        R"([{"id":1},{"id":[1,{"a":2}]},3,{"method":"x"},{"id":"\ud800"}])",
        R"({"id":1,"method":"x")",
        R"(  12345  )",
        R"({"id":)" + std::string(700, '[') + std::string(700, ']') + "}",
    };
    auto outline = [](const std::string& line, std::size_t piece) {
        MessageScanner s;
        for (std::size_t i = 0; i < line.size(); i += piece)
            s.feed(std::string_view(line).substr(i, piece));
        s.finish();
        return s;
    };
    auto same = [](const std::optional<MessageScanner::Member>& a, const std::optional<MessageScanner::Member>& b) {
        if (!a || !b)
            return !a && !b;
        return a->begin == b->begin && a->end == b->end && a->text == b->text && a->whole == b->whole
               && a->flaw == b->flaw && a->detail == b->detail;
    };
    for (const auto& line : lines) {
        const MessageScanner whole = outline(line, line.size());
        for (std::size_t piece : {std::size_t(1), std::size_t(2), std::size_t(7)}) {
            const MessageScanner split = outline(line, piece);
            EXPECT_EQ(split.shape(), whole.shape()) << line;
            EXPECT_TRUE(same(split.message().id, whole.message().id)) << line;
            EXPECT_TRUE(same(split.message().method, whole.message().method)) << line;
            EXPECT_TRUE(same(split.message().params, whole.message().params)) << line;
            ASSERT_EQ(split.batchIds().size(), whole.batchIds().size()) << line;
            for (std::size_t i = 0; i < split.batchIds().size(); ++i)
                EXPECT_EQ(split.batchIds()[i].text, whole.batchIds()[i].text) << line;
        }
    }
    // What the outlines say.
    const MessageScanner first = outline(lines[0], 1);
    EXPECT_EQ(first.message().id->text, "-0.5e+3");
    EXPECT_EQ(first.message().method->text, "\"tools/call\"");
    EXPECT_EQ(first.message().params->flaw, MessageScanner::Flaw::none);
    const MessageScanner second = outline(lines[1], 1);
    EXPECT_EQ(second.message().id->text, "[1,{\"a\":2}]") << "the last id counts";
    EXPECT_EQ(second.message().params->flaw, MessageScanner::Flaw::surrogate);
    EXPECT_EQ(outline(lines[2], 1).message().id->text, "7") << "member names are read decoded";
    const MessageScanner fourth = outline(lines[3], 1);
    EXPECT_EQ(fourth.message().params->flaw, MessageScanner::Flaw::encoding);
    EXPECT_EQ(fourth.message().method->flaw, MessageScanner::Flaw::number);
    const MessageScanner batch = outline(lines[4], 1);
    ASSERT_EQ(batch.batchIds().size(), 3u);
    EXPECT_EQ(batch.batchIds()[1].text, "[1,{\"a\":2}]");
    EXPECT_EQ(batch.batchIds()[2].text, "\"\\ud800\"");
    EXPECT_EQ(outline(lines[5], 1).shape(), MessageScanner::Shape::broken);
    EXPECT_EQ(outline(lines[6], 1).shape(), MessageScanner::Shape::scalar);
    EXPECT_EQ(outline(lines[7], 1).message().id->flaw, MessageScanner::Flaw::depth);
}

TEST(McpServer, InitializeEchoesTheClientsProtocolRevision)
{
    McpServer server("", [](const json&, int) { return ToolResult{}; });
    const struct {
        const char* params;
        const char* version;
    } cases[] = {
        {R"({"protocolVersion":"2024-11-05"})", "2024-11-05"},
        {R"({"protocolVersion":"anything"})", "anything"},
        {R"({"protocolVersion":3})", "2025-06-18"},
        {R"("x")", "2025-06-18"},
        {nullptr, "2025-06-18"},
    };
    for (const auto& c : cases) {
        std::string line = R"({"jsonrpc":"2.0","id":1,"method":"initialize")";
        if (c.params)
            line += std::string(R"(,"params":)") + c.params;
        line += "}";
        const auto out = server.handle(line);
        ASSERT_TRUE(out);
        const json result = json::parse(*out)["result"];
        EXPECT_EQ(result["protocolVersion"], c.version);
        EXPECT_EQ(result["capabilities"], json({{"tools", json::object()}}));
        EXPECT_EQ(result["serverInfo"], json({{"name", "vesk"}, {"version", "1.0"}}));
        EXPECT_EQ(result["instructions"], catalogue().instructions);
    }
    // The listing needs no handshake first and comes whole, without a cursor.
    const json list = json::parse(*server.handle(R"({"id":9,"method":"tools/list","params":{"cursor":"x"}})"));
    EXPECT_EQ(list["result"].size(), 1u);
    EXPECT_EQ(list["result"]["tools"].size(), 17u);
}

// Runs `program` with `env`, feeds `input` and returns (status, stdout, stderr).
struct RunResult {
    int status = -1;
    std::string out, err;
    long maxResidentKb = 0;
};

// `feed` writes standard input to the descriptor it is given.
RunResult runProgram(const std::vector<std::string>& env, const std::function<void(int)>& feed,
                     bool closeStdout = false)
{
    int in[2], out[2], err[2];
    EXPECT_EQ(::pipe(in), 0);
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[0 + 1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&fa, fd);
    std::vector<char*> envp;
    for (const auto& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const std::string program = test::binPath(QStringLiteral("vesk-mcp")).toStdString();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("ignored"), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), &fa, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (closeStdout)
        ::close(out[0]);
    ::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        feed(in[1]);
        ::close(in[1]);
    });
    RunResult r;
    auto drain = [](int fd, std::string& into) {
        char buf[4096];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0)
            into.append(buf, n);
        ::close(fd);
    };
    std::thread errReader([&] { drain(err[0], r.err); });
    if (!closeStdout)
        drain(out[0], r.out);
    writer.join();
    errReader.join();
    rusage usage {};
    ::wait4(pid, &r.status, 0, &usage);
    r.maxResidentKb = usage.ru_maxrss;
    return r;
}

// Writes all of `bytes`; false when the reader has gone.
bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n <= 0)
            return false;
        bytes.remove_prefix(std::size_t(n));
    }
    return true;
}

// Polls `done` until it holds, for at most a minute.
bool waitUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

RunResult runProgram(const std::vector<std::string>& env, const std::string& input, bool closeStdout = false)
{
    return runProgram(env, [&](int fd) { writeAll(fd, input); }, closeStdout);
}

std::vector<json> lines(const std::string& out)
{
    std::vector<json> result;
    std::size_t start = 0;
    for (std::size_t lf; (lf = out.find('\n', start)) != std::string::npos; start = lf + 1)
        result.push_back(json::parse(out.substr(start, lf - start)));
    EXPECT_EQ(start, out.size()) << "output ends with a line feed";
    return result;
}

TEST(VeskMcp, ForwardsCallsToTheToolSocketAndAnswersInOrder)
{
    test::TempDir dir;
    const std::string sock = dir.file("tools.sock");
    FakeApp app(sock, [](const std::string& line) -> std::optional<std::string> {
        const json r = json::parse(line);
        return json({{"ok", true}, {"text", "did " + r["tool"].get<std::string>()}}).dump() + "\nignored";
    });
    ASSERT_TRUE(app.ok());
    const std::string input =
        "{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"tools/call\",\"params\":{\"name\":\"checklist_read\",\"arguments\":{\"checklist\":\"#2\"}}}\r\n"
        "\n"
        "{\"jsonrpc\":\"2.0\",\"method\":\"tools/call\",\"params\":{\"name\":\"quiet\"}}\n"
        "{\"jsonrpc\":\"2.0\",\"id\":2,\"method\":\"ping\"}";  // no final line feed
    const RunResult r = runProgram({"VESK_TOOLS_SOCKET=" + sock, "VESK_TILE_ID=ABC"}, input);
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
    EXPECT_EQ(r.err, "");
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["id"], 1);
    EXPECT_EQ(out[0]["result"]["content"][0]["text"], "did checklist_read");
    EXPECT_EQ(out[0]["result"]["isError"], false);
    EXPECT_EQ(out[1], json({{"jsonrpc", "2.0"}, {"id", 2}, {"result", json::object()}}));
    const auto sent = app.lines();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[0]), json({{"tile", "ABC"}, {"tool", "checklist_read"}, {"args", {{"checklist", "#2"}}}}));
    EXPECT_EQ(json::parse(sent[1])["tool"], "quiet");
}

TEST(VeskMcp, DefaultsToTheHomeFolderSocketAndAnEmptyTile)
{
    test::TempDir home;
    FakeApp app(home.file(".vesk/tools.sock"), [](const std::string&) { return std::string(R"({"ok":false,"text":"no"})") + "\n"; });
    ASSERT_TRUE(app.ok());
    const RunResult r = runProgram({"HOME=" + home.path()}, R"({"id":1,"method":"tools/call","params":{"name":"x"}})" "\n");
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]["result"]["isError"], true);
    EXPECT_EQ(out[0]["result"]["content"][0]["text"], "no");
    ASSERT_EQ(app.lines().size(), 1u);
    EXPECT_EQ(json::parse(app.lines()[0])["tile"], "");
}

// A line far over the limit is read on for its id without being held, answered by that id,
// and the next line is answered too. The id comes last, where a client that adds it to the
// request object writes it.
TEST(VeskMcp, AnswersAHugeLineByItsIdWithoutHoldingIt)
{
    // Written piece by piece, so that only vesk-mcp could hold the whole line.
    const RunResult r = runProgram({"VESK_TOOLS_SOCKET=/nonexistent"}, [](int fd) {
        const std::string piece(std::size_t(1) << 20, 'x');
        bool ok = writeAll(fd, R"({"method":"tools/call","params":{"name":"checklist_add","arguments":{"items":")");
        for (int i = 0; i < 64 && ok; ++i)
            ok = writeAll(fd, piece);
        ok = ok && writeAll(fd, "\"}},\"jsonrpc\":\"2.0\",\"id\":1}\n" R"({"id":2,"method":"ping"})" "\n");
        EXPECT_TRUE(ok);
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0);
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0]["id"], 1);
    EXPECT_EQ(out[0]["error"]["code"], -32600);
    EXPECT_EQ(out[0]["error"]["message"], "Invalid Request: the message is longer than 16 MiB");
    EXPECT_EQ(out[1]["id"], 2);
    EXPECT_EQ(out[1]["result"], json::object());
#ifndef __SANITIZE_ADDRESS__  // AddressSanitizer holds freed blocks back and adds its own memory
    EXPECT_LT(r.maxResidentKb, 48 * 1024) << "the 64 MB line was held in memory";
#endif
}

// A cancelled call in flight is given up at once (the application sees its connection close)
// and never answered; a cancelled call not yet sent never reaches the application; the calls
// after them go ahead without waiting for the first one's time-out.
TEST(VeskMcp, CancelledCallsNeverRunOrAnswer)
{
    test::TempDir dir;
    const std::string sock = dir.file("tools.sock");
    std::atomic<bool> heldCallClosed{false};
    FakeApp app(
        sock,
        [](const std::string& line) -> std::optional<std::string> {
            return json({{"ok", true}, {"text", "did " + json::parse(line)["tool"].get<std::string>()}}).dump() + "\n";
        },
        [&](const std::string& line, int fd) {
            if (json::parse(line)["tool"] != "hold")
                return;
            // Holds the call until the client closes its side.
            pollfd p{fd, POLLIN, 0};
            char byte;
            if (::poll(&p, 1, 120000) == 1 && ::recv(fd, &byte, 1, 0) == 0)
                heldCallClosed = true;
        });
    ASSERT_TRUE(app.ok());
    auto call = [](int id, const char* tool) {
        return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":"tools/call","params":{"name":")" + tool
               + "\"}}\n";
    };
    auto cancel = [](int id) {
        return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(id)
               + R"(,"reason":"the user pressed Esc"}})" "\n";
    };
    const RunResult r = runProgram({"VESK_TOOLS_SOCKET=" + sock}, [&](int fd) {
        ASSERT_TRUE(writeAll(fd, call(1, "hold")));
        ASSERT_TRUE(waitUntil([&] { return app.lines().size() == 1; }));
        ASSERT_TRUE(writeAll(fd, call(2, "queued") + cancel(2) + cancel(1) + call(3, "three")
                                     + R"({"jsonrpc":"2.0","id":4,"method":"ping"})" "\n"));
    });
    const auto out = lines(r.out);
    ASSERT_EQ(out.size(), 2u) << r.out;
    EXPECT_EQ(out[0]["id"], 3);
    EXPECT_EQ(out[0]["result"]["content"][0]["text"], "did three");
    EXPECT_EQ(out[1]["id"], 4);
    EXPECT_TRUE(heldCallClosed);
    const auto sent = app.lines();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(json::parse(sent[0])["tool"], "hold");
    EXPECT_EQ(json::parse(sent[1])["tool"], "three");
}

TEST(VeskMcp, SurvivesAClosedStandardOutput)
{
    std::string input;
    for (int i = 0; i < 2000; ++i)
        input += R"({"id":1,"method":"tools/list"})" "\n";
    const RunResult r = runProgram({"VESK_TOOLS_SOCKET=/nonexistent"}, input, /*closeStdout=*/true);
    EXPECT_TRUE(WIFEXITED(r.status)) << "killed by signal " << (WIFSIGNALED(r.status) ? WTERMSIG(r.status) : 0);
    EXPECT_EQ(r.err, "");
}

TEST(ToolClient, TurnsEveryFailureIntoAText)
{
    test::TempDir dir;
    const json request = {{"tile", ""}, {"tool", "t"}, {"args", json::object()}};
    EXPECT_EQ(ask(dir.file("none.sock"), request), (ToolResult{false, "Vesk is not running"}));

    const struct {
        std::optional<std::string> answer;
        ToolResult expected;
    } cases[] = {
        {std::nullopt, {false, "No answer from Vesk"}},
        {std::string("not json\n"), {false, "No answer from Vesk"}},
        {std::string("[1]\n"), {false, "No answer from Vesk"}},
        {std::string(R"({"ok":"yes","text":"t"})" "\n"), {false, "t"}},
        {std::string(R"({"ok":true})" "\n"), {true, ""}},
        {std::string(R"({"ok":true,"text":"no line feed"})"), {true, "no line feed"}},
        {std::string(R"({"ok":true,"text":"first"})" "\n" R"({"ok":false,"text":"second"})" "\n"), {true, "first"}},
    };
    for (const auto& c : cases) {
        const std::string sock = dir.file("app.sock");
        FakeApp app(sock, [&](const std::string&) { return c.answer; });
        ASSERT_TRUE(app.ok());
        EXPECT_EQ(ask(sock, request), c.expected) << c.answer.value_or("(closed)");
        ASSERT_EQ(app.lines().size(), 1u);
        EXPECT_EQ(json::parse(app.lines()[0]), request);
    }
}

// An application that takes the connection and never answers is given up on after the wait.
TEST(ToolClient, GivesUpOnAnApplicationThatNeverAnswers)
{
    test::TempDir dir;
    const std::string sock = dir.file("app.sock");
    const int listener = UnixSocket::listen(sock);  // never accepts: the call sits in the backlog
    ASSERT_GE(listener, 0);
    EXPECT_EQ(ask(sock, json::object(), std::chrono::milliseconds(200)), (ToolResult{false, "Vesk is not reachable"}));

    // An answer nested deeper than any answer of ours is no answer.
    FakeApp app(dir.file("deep.sock"), [](const std::string&) {
        return R"({"ok":true,"text":"t","x":)" + std::string(100000, '[') + std::string(100000, ']') + "}\n";
    });
    ASSERT_TRUE(app.ok());
    EXPECT_EQ(ask(dir.file("deep.sock"), json::object()), (ToolResult{false, "No answer from Vesk"}));
    ::close(listener);
}

// The application writes a space the moment it carries a call out. A client that saw it never
// says the call was not carried out: it waits once more for the answer, and without one says
// the call may have run. Without it, giving up means the call will never run.
TEST(ToolClient, ACallTheApplicationTookIsNeverReportedAsNotRun)
{
    test::TempDir dir;
    // The space must reach the client within its first wait: long enough for a busy machine.
    const auto wait = std::chrono::milliseconds(2000);
    const json request = {{"tile", ""}, {"tool", "t"}, {"args", json::object()}};

    // Taken, and answered only once the client's first wait is certainly over: it began before
    // the request arrived, so it has ended one wait after the request arrived.
    {
        FakeApp app(
            dir.file("late.sock"), [](const std::string&) { return std::string(R"({"ok":true,"text":"added"})" "\n"); },
            [&](const std::string&, int fd) {
                const auto firstWaitOver = std::chrono::steady_clock::now() + wait;
                UnixSocket::sendAll(fd, " ");
                std::this_thread::sleep_until(firstWaitOver);
            });
        ASSERT_TRUE(app.ok());
        EXPECT_EQ(ask(dir.file("late.sock"), request, wait), (ToolResult{true, "added"}));
    }
    // Taken and never answered: the client gives up without saying it failed to run.
    {
        std::atomic<bool> closed{false};
        FakeApp app(
            dir.file("stuck.sock"), [](const std::string&) { return std::nullopt; },
            [&](const std::string&, int fd) {
                UnixSocket::sendAll(fd, " ");
                pollfd p{fd, POLLIN, 0};
                char byte;
                closed = ::poll(&p, 1, 120000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
            });
        ASSERT_TRUE(app.ok());
        EXPECT_EQ(ask(dir.file("stuck.sock"), request, wait), (ToolResult{false, kMayHaveRun}));
        EXPECT_TRUE(waitUntil([&] { return closed.load(); }));
    }
    // Given up before it was taken: after the client has shut its reading side, the space can
    // no longer be written, so the application knows not to carry the call out.
    {
        const std::string sock = dir.file("stopped.sock");
        const int listener = UnixSocket::listen(sock);  // accepts only after the client gave up
        ASSERT_GE(listener, 0);
        EXPECT_EQ(ask(sock, request, std::chrono::milliseconds(300)), (ToolResult{false, kNotReachable}));
        const int c = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(c, 0);
        EXPECT_EQ(UnixSocket::readLine(c).text, request.dump()) << "the request itself arrived";
        EXPECT_LT(::send(c, " ", 1, MSG_NOSIGNAL | MSG_DONTWAIT), 0);
        ::close(c);
        ::close(listener);
    }
}

// A call abandoned in flight returns at once and closes its connection.
TEST(ToolClient, AnAbandonedCallReturnsAtOnce)
{
    test::TempDir dir;
    std::atomic<bool> closed{false};
    FakeApp app(
        dir.file("app.sock"), [](const std::string&) { return std::nullopt; },
        [&](const std::string&, int fd) {
            pollfd p{fd, POLLIN, 0};
            char byte;
            closed = ::poll(&p, 1, 120000) == 1 && ::recv(fd, &byte, 1, 0) == 0;
        });
    ASSERT_TRUE(app.ok());
    int abandon[2];
    ASSERT_EQ(::pipe(abandon), 0);
    std::thread canceller([&] {
        waitUntil([&] { return app.lines().size() == 1; });
        EXPECT_EQ(::write(abandon[1], "x", 1), 1);
    });
    // With no time-out to speak of, only the abandoning can end the call.
    EXPECT_EQ(ask(dir.file("app.sock"), json::object(), std::chrono::hours(1), abandon[0]),
              (ToolResult{false, kCancelled}));
    canceller.join();
    EXPECT_TRUE(waitUntil([&] { return closed.load(); }));
    ::close(abandon[0]);
    ::close(abandon[1]);
}

TEST(ToolClient, RefusesAPathTooLongForTheKernelInsteadOfCuttingIt)
{
    test::TempDir dir;
    std::string longPath = dir.path() + "/";
    while (longPath.size() < UnixSocket::kMaxPath)
        longPath += 'a';
    // A server at the path cut to what fits must not receive the call.
    FakeApp app(longPath, [](const std::string&) { return std::string(R"({"ok":true,"text":"wrong"})" "\n"); });
    ASSERT_TRUE(app.ok());
    EXPECT_EQ(ask(longPath + "bcd.sock", json::object()), (ToolResult{false, "Vesk is not running"}));
    EXPECT_TRUE(app.lines().empty());
    EXPECT_EQ(ask(longPath, json::object()).text, "wrong");
}

} // namespace
} // namespace vesk::mcp
