#include "mcp/tool_client.h"

#include "common/std/json_parse.h"
#include "common/std/unix_socket.h"

#include <cerrno>
#include <chrono>
#include <limits>
#include <syslog.h>
#include <unistd.h>

namespace vesk::mcp {

namespace {

// Standard error belongs to the agent CLI, so vesk-mcp reports only to the system log.
void logToSystem(const std::string& message)
{
    openlog("vesk-mcp", LOG_PID, LOG_USER);
    syslog(LOG_NOTICE, "Vesk: %s", message.c_str());
}

} // namespace

ToolResult ask(const std::string& socketPath, const Json& request, std::chrono::milliseconds wait)
{
    const UnixSocket::Deadline deadline = UnixSocket::Deadline::in(wait);
    const int fd = UnixSocket::connect(socketPath, wait);
    if (fd < 0) {
        if (errno == ENAMETOOLONG)
            logToSystem("could not connect to " + socketPath + ": the socket path is too long");
        else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM || errno == EAGAIN
                 || errno == EWOULDBLOCK || errno == ETIMEDOUT)
            return {false, "Vesk is not reachable"};
        return {false, "Vesk is not running"};
    }

    std::string line;
    try {
        line = request.dump();
    } catch (const Json::exception&) {
        line = "{}";
    }
    line.push_back('\n');
    UnixSocket::sendAll(fd, line, deadline);

    UnixSocket::ReadLimits limits;
    limits.maxBytes = std::numeric_limits<std::size_t>::max();
    limits.idle = std::chrono::milliseconds(-1);
    limits.deadline = deadline;
    const UnixSocket::Line answer = UnixSocket::readLine(fd, limits);
    ::close(fd);
    if (answer.end == UnixSocket::LineEnd::timeout)
        return {false, "Vesk is not reachable"};

    const auto parsed = parseJson(answer.text);
    if (!parsed || !parsed->is_object())
        return {false, "No answer from Vesk"};
    ToolResult result;
    if (auto it = parsed->find("ok"); it != parsed->end() && it->is_boolean())
        result.ok = it->get<bool>();
    if (auto it = parsed->find("text"); it != parsed->end() && it->is_string())
        result.text = it->get<std::string>();
    return result;
}

} // namespace vesk::mcp
