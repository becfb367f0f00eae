#include "mcp/tool_client.h"

#include "common/std/json_parse.h"
#include "common/std/unix_socket.h"
#include "common/std/utf8.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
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

// Connects without waiting when the application has room for the call, as it nearly always
// has; a full backlog is then waited for as UnixSocket::connect does. The descriptor may be
// non-blocking.
int connectTo(const std::string& socketPath, std::chrono::milliseconds wait)
{
    const auto addr = UnixSocket::address(socketPath);
    if (!addr)
        return UnixSocket::connect(socketPath, wait);  // sets errno as the caller expects
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return -1;
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    } while (rc != 0 && errno == EINTR);
    if (rc == 0)
        return fd;
    const int err = errno;
    ::close(fd);
    if (err == EAGAIN || err == EWOULDBLOCK)
        return UnixSocket::connect(socketPath, wait);
    errno = err;
    return -1;
}

// The answer: the bytes up to the first line feed (or the end of the stream), read as they come
// until the deadline. The application closes the connection after its one line, so nothing
// after the line feed matters. Nothing when the deadline passes first.
std::optional<std::string> readAnswer(int fd, UnixSocket::Deadline deadline)
{
    std::string bytes;
    char chunk[4096];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, deadline.remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            return std::nullopt;
        if (ready < 0)
            break;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (n <= 0)
            break;
        if (const void* lf = std::memchr(chunk, '\n', std::size_t(n))) {
            bytes.append(chunk, std::size_t(static_cast<const char*>(lf) - chunk));
            break;
        }
        bytes.append(chunk, std::size_t(n));
    }
    return sanitizeUtf8(bytes);
}

} // namespace

ToolResult ask(const std::string& socketPath, const Json& request, std::chrono::milliseconds wait)
{
    const UnixSocket::Deadline deadline = UnixSocket::Deadline::in(wait);
    const int fd = connectTo(socketPath, wait);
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

    const std::optional<std::string> answer = readAnswer(fd, deadline);
    ::close(fd);
    if (!answer)
        return {false, "Vesk is not reachable"};

    const auto parsed = parseJson(*answer);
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
