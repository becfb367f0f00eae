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

// Connects without waiting. When the application's backlog is full (it has no room for the
// call yet), looks again shortly until the deadline, or until the call is abandoned (errno
// ECANCELED). The descriptor is non-blocking.
int connectTo(const std::string& socketPath, UnixSocket::Deadline deadline, int abandon)
{
    const auto addr = UnixSocket::address(socketPath);
    if (!addr) {
        errno = socketPath.empty() ? ENOENT : ENAMETOOLONG;
        return -1;
    }
    for (;;) {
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
        if (err != EAGAIN && err != EWOULDBLOCK) {
            errno = err;
            return -1;
        }
        const int ms = deadline.remainingMs(20);
        if (ms == 0) {
            errno = ETIMEDOUT;
            return -1;
        }
        pollfd p{abandon, POLLIN, 0};  // a negative descriptor is not watched: a plain pause
        if (::poll(&p, 1, ms) > 0) {
            errno = ECANCELED;
            return -1;
        }
    }
}

// Appends what arrives up to the first line feed; true once it has come.
bool takeLine(std::string& bytes, const char* chunk, std::size_t n)
{
    if (const void* lf = std::memchr(chunk, '\n', n)) {
        bytes.append(chunk, std::size_t(static_cast<const char*>(lf) - chunk));
        return true;
    }
    bytes.append(chunk, n);
    return false;
}

ToolResult readAnswer(const std::string& bytes)
{
    if (bytes.find_first_not_of(" \t\r") == std::string::npos && !bytes.empty())
        return {false, kMayHaveRun};  // only the sign that the call was being carried out
    const auto parsed = parseJson(sanitizeUtf8(bytes));
    if (!parsed || !parsed->is_object())
        return {false, "No answer from Vesk"};
    ToolResult result;
    if (auto it = parsed->find("ok"); it != parsed->end() && it->is_boolean())
        result.ok = it->get<bool>();
    if (auto it = parsed->find("text"); it != parsed->end() && it->is_string())
        result.text = it->get<std::string>();
    return result;
}

// Gives the call up: once the reading side is shut the application can no longer take the call
// (its sign of taking it would fail), so what has come by then says whether it did.
ToolResult giveUp(int fd, std::string& bytes, const char* text)
{
    ::shutdown(fd, SHUT_RD);
    bool whole = false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0 || (whole = takeLine(bytes, chunk, std::size_t(n))))
            break;
    }
    ::close(fd);
    if (whole)
        return readAnswer(bytes);  // it came just in time
    if (!bytes.empty())
        return {false, kMayHaveRun};
    return {false, text};
}

} // namespace

ToolResult ask(const std::string& socketPath, const Json& request, std::chrono::milliseconds wait, int abandon)
{
    UnixSocket::Deadline deadline = UnixSocket::Deadline::in(wait);
    const int fd = connectTo(socketPath, deadline, abandon);
    if (fd < 0) {
        if (errno == ECANCELED)
            return {false, kCancelled};
        if (errno == ENAMETOOLONG)
            logToSystem("could not connect to " + socketPath + ": the socket path is too long");
        else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM || errno == EAGAIN
                 || errno == EWOULDBLOCK || errno == ETIMEDOUT)
            return {false, kNotReachable};
        return {false, "Vesk is not running"};
    }

    std::string line = request.dump(-1, ' ', false, Json::error_handler_t::replace);
    line.push_back('\n');
    std::size_t sent = 0;
    std::string bytes;  // the answer so far
    bool extended = false;
    // The request is written and the answer read as the socket allows: an application that
    // refuses a long request answers before it has read all of it.
    for (;;) {
        pollfd p[2] = {{fd, short(POLLIN | (sent < line.size() ? POLLOUT : 0)), 0}, {abandon, POLLIN, 0}};
        const int ready = ::poll(p, 2, deadline.remainingMs());
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            break;
        if (ready == 0) {
            if (!bytes.empty() && !extended) {
                // The application is carrying the call out: its answer is on the way.
                extended = true;
                deadline = UnixSocket::Deadline::in(wait);
                continue;
            }
            return giveUp(fd, bytes, kNotReachable);
        }
        if (p[1].revents & POLLIN)
            return giveUp(fd, bytes, kCancelled);
        if (p[0].revents & POLLOUT) {
            const ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0)
                sent += std::size_t(n);
            else if (!(n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)))
                sent = line.size();  // the application has stopped reading: take its answer
        }
        if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
                continue;
            if (n <= 0 || takeLine(bytes, chunk, std::size_t(n)))
                break;
        }
    }
    ::close(fd);
    return readAnswer(bytes);
}

} // namespace vesk::mcp
