#include "mcp/mcp_server.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace vesk::mcp {

namespace {

const char kDefaultProtocol[] = "2025-06-18";

std::optional<std::string> serialize(const Json& message)
{
    try {
        std::string out = message.dump();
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
    const Json message = Json::parse(line, nullptr, false);
    if (message.is_discarded() || !message.is_object())
        return std::nullopt;
    const auto methodIt = message.find("method");
    if (methodIt == message.end() || !methodIt->is_string())
        return std::nullopt;
    const std::string method = methodIt->get<std::string>();
    const auto idIt = message.find("id");
    const bool hasId = idIt != message.end();
    const Json* params = nullptr;
    if (auto it = message.find("params"); it != message.end() && it->is_object())
        params = &*it;

    auto reply = [&](Json result) -> std::optional<std::string> {
        if (!hasId)
            return std::nullopt;
        Json answer = Json::object();
        answer["jsonrpc"] = "2.0";
        answer["id"] = *idIt;
        answer["result"] = std::move(result);
        return serialize(answer);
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
    Json error = Json::object();
    error["jsonrpc"] = "2.0";
    error["id"] = *idIt;
    error["error"] = Json{{"code", -32601}, {"message", "Method not found"}};
    return serialize(error);
}

int McpServer::run(int in, int out) const
{
    std::string buffer;
    char chunk[65536];
    bool open = true;
    auto handleLine = [&](std::string_view line) {
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (const auto answer = handle(line); answer && !writeAll(out, *answer))
            open = false;  // nobody reads our answers any more
    };
    while (open) {
        const ssize_t n = ::read(in, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t lf; open && (lf = buffer.find('\n', start)) != std::string::npos; start = lf + 1)
            handleLine(std::string_view(buffer).substr(start, lf - start));
        buffer.erase(0, start);
    }
    if (open && !buffer.empty())
        handleLine(buffer);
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
