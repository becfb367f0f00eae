#include "mcp/mcp_server.h"

#include "common/std/json_parse.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vesk::mcp {

namespace {

const char kDefaultProtocol[] = "2025-06-18";

// One message as read: its value, and the text of its top-level "id" when that is a number
// the value holds only approximately (beyond 64 bits, or with a fraction or an exponent).
struct Message {
    Json value;
    std::optional<std::string> raw;
};

std::optional<Message> readMessage(std::string_view line)
{
    auto parsed = parseJsonKeeping(line, "id");
    if (!parsed)
        return std::nullopt;
    return Message{Json(std::move(parsed->value)), std::move(parsed->raw)};
}

// The answer {"jsonrpc":"2.0","id":…,<key>:<body>} and a line feed; the id written exactly as it
// came. Nothing when it cannot be written.
std::optional<std::string> serialize(const Message& message, const char* key, Json body)
{
    Json answer = Json::object();
    answer["jsonrpc"] = "2.0";
    answer["id"] = message.raw ? Json(nullptr) : message.value.at("id");
    answer[key] = std::move(body);
    try {
        std::string out = answer.dump();
        if (message.raw) {
            // Members keep their order, so the id's place is known.
            static const std::string head = R"({"jsonrpc":"2.0","id":null)";
            out.replace(0, head.size(), R"({"jsonrpc":"2.0","id":)" + *message.raw);
        }
        out.push_back('\n');
        return out;
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

// Writes all bytes; false when the reader has gone.
bool writeAll(int fd, const std::string& bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

McpServer::McpServer(std::string tile, Ask ask)
    : m_tile(std::move(tile)), m_ask(std::move(ask))
{
}

std::optional<std::string> McpServer::handle(std::string_view line) const
{
    const auto read = readMessage(line);
    if (!read || !read->value.is_object())
        return std::nullopt;
    const Json& message = read->value;
    const auto methodIt = message.find("method");
    if (methodIt == message.end() || !methodIt->is_string())
        return std::nullopt;
    const std::string method = methodIt->get<std::string>();
    const bool hasId = message.contains("id");
    const Json* params = nullptr;
    if (auto it = message.find("params"); it != message.end() && it->is_object())
        params = &*it;

    auto reply = [&](Json result) -> std::optional<std::string> {
        if (!hasId)
            return std::nullopt;
        return serialize(*read, "result", std::move(result));
    };

    const Catalogue& cat = catalogue();
    if (method == "initialize") {
        Json result = Json::object();
        result["protocolVersion"] = kDefaultProtocol;
        if (params) {
            if (auto it = params->find("protocolVersion"); it != params->end() && it->is_string())
                result["protocolVersion"] = *it;
        }
        result["capabilities"] = Json{{"tools", Json::object()}};
        result["serverInfo"] = Json{{"name", "vesk"}, {"version", "1.0"}};
        result["instructions"] = cat.instructions;
        return reply(std::move(result));
    }
    if (method == "tools/list")
        return reply(Json{{"tools", cat.tools}});
    if (method == "tools/call") {
        Json request = Json::object();
        request["tile"] = m_tile;
        request["tool"] = "";
        request["args"] = Json::object();
        if (params) {
            if (auto it = params->find("name"); it != params->end() && it->is_string())
                request["tool"] = *it;
            if (auto it = params->find("arguments"); it != params->end() && it->is_object())
                request["args"] = *it;
        }
        const ToolResult answer = m_ask(request);
        Json content = Json::array();
        content.push_back(Json{{"type", "text"}, {"text", answer.text}});
        Json result = Json::object();
        result["content"] = std::move(content);
        result["isError"] = !answer.ok;
        return reply(std::move(result));
    }
    if (method == "ping")
        return reply(Json::object());
    if (!hasId)
        return std::nullopt;
    return serialize(*read, "error", Json{{"code", -32601}, {"message", "Method not found"}});
}

int McpServer::run(int in, int out) const
{
    std::string line;       // the current line so far
    bool skipping = false;  // inside a line over kMaxLine: its bytes are dropped up to its line feed
    bool open = true;
    auto handleLine = [&] {
        std::string_view text = line;
        if (!text.empty() && text.back() == '\r')
            text.remove_suffix(1);
        if (const auto answer = handle(text); answer && !writeAll(out, *answer))
            open = false;  // nobody reads our answers any more
        if (line.capacity() > kKeptBuffer)
            std::string().swap(line);
        else
            line.clear();
    };
    // Each byte is looked at once, however long its line.
    char chunk[65536];
    while (open) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::string_view data(chunk, static_cast<std::size_t>(n));
        while (open && !data.empty()) {
            const std::size_t lf = data.find('\n');
            const std::string_view part = data.substr(0, lf);
            if (!skipping && line.size() + part.size() > kMaxLine) {
                // Far too long to be a message: dropped like any line that is not JSON.
                skipping = true;
                std::string().swap(line);
            }
            if (!skipping)
                line.append(part);
            if (lf == std::string_view::npos)
                break;
            if (skipping)
                skipping = false;
            else
                handleLine();
            data.remove_prefix(lf + 1);
        }
    }
    if (open && !skipping && !line.empty())
        handleLine();
    return 0;
}

std::string socketPathFromEnvironment()
{
    if (const char* path = std::getenv("VESK_TOOLS_SOCKET"))
        return path;
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h)
        home = h;
    else if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        home = pw->pw_dir;
    return home + "/.vesk/tools.sock";
}

std::string tileFromEnvironment()
{
    const char* tile = std::getenv("VESK_TILE_ID");
    return tile ? tile : "";
}

} // namespace vesk::mcp
