#pragma once
// Unix-domain stream sockets: the small toolkit shared by the tool socket, the live-status
// socket and vesk-mcp. Pure C++ and POSIX; every function is stateless and may run on any thread.
// The server that answers one line per connection is LineServer (line_server.h).
//
// Safety rules kept here so every server gets them: the socket's folder is private, the socket
// file is created under umask 077 and then made 0600, an old path is removed only when it is a
// socket, a path that does not fit the kernel's address is refused (never cut), and writes never
// raise SIGPIPE.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <sys/un.h>

namespace vesk::UnixSocket {

// The longest request or status line read from one connection.
inline constexpr std::size_t kMaxLine = 1048576;
// Longest path that fits in sun_path together with its terminating NUL.
inline constexpr std::size_t kMaxPath = sizeof(sockaddr_un::sun_path) - 1;

// A point in time after which a connection is given up.
struct Deadline {
    std::chrono::steady_clock::time_point at;

    static Deadline in(std::chrono::milliseconds d) { return {std::chrono::steady_clock::now() + d}; }
    static Deadline never() { return {std::chrono::steady_clock::time_point::max()}; }
    bool passed() const { return std::chrono::steady_clock::now() >= at; }
    // Milliseconds left for poll(): 0 when passed, -1 for never, capped at `cap` when cap >= 0.
    int remainingMs(int cap = -1) const;
};

// The address for `path`. Nothing when the path is empty or longer than kMaxPath bytes.
std::optional<sockaddr_un> address(const std::string& path);

// Opens a listening socket at `path` (backlog 16) and returns its descriptor (close-on-exec),
// or -1. Missing folders are created 0700. When another process answers on the path it logs
// "<path> is already served by another Vesk" and returns -1; a leftover socket file is replaced;
// anything else at the path (a file, a folder, a link) is left alone and refused. Failures are
// logged as "could not listen on <path>: <reason>".
int listen(const std::string& path);

// Connects to the socket at `path`; the descriptor (close-on-exec), or -1 with errno set
// (ENAMETOOLONG for a path that does not fit). With a `wait`, a server whose backlog is full is
// waited for that long (then EAGAIN); without, for as long as it takes.
int connect(const std::string& path, std::optional<std::chrono::milliseconds> wait = std::nullopt);

struct ReadLimits {
    std::size_t maxBytes = kMaxLine;
    // Longest wait for the next byte.
    std::chrono::milliseconds idle{5000};
    // The whole read ends here, however the bytes trickle in.
    Deadline deadline = Deadline::never();
};

// Why a line read ended.
enum class LineEnd { newline, endOfStream, error, timeout, tooLong };

struct Line {
    std::string text;  // the bytes before the line feed, as UTF-8 (invalid sequences -> U+FFFD)
    LineEnd end = LineEnd::endOfStream;
};

// Reads one line from a blocking or non-blocking stream socket: up to a line feed (not kept),
// the end of the stream, an error or a time-out, at most limits.maxBytes bytes. Never reads a
// byte past the line feed.
Line readLine(int fd, const ReadLimits& limits = {});

// The uid of the connected peer (SO_PEERCRED), or nothing when the kernel does not say.
std::optional<uid_t> peerUid(int fd);

// True when the peer runs as this process's effective user.
bool peerIsSameUser(int fd);

// Writes all bytes with MSG_NOSIGNAL, waiting for room until the deadline. False when the peer
// has gone, on an error or when the deadline passes first.
bool sendAll(int fd, std::string_view bytes, Deadline deadline = Deadline::never());

// Ignores SIGPIPE for the whole process, so a write to a vanished peer or closed pipe returns
// EPIPE instead of killing the process.
void ignoreSigpipe();

// Raises the soft limit on open descriptors to the hard limit (once per process), so that many
// waiting clients cannot use up the descriptors the rest of the application needs. Returns the
// soft limit in force afterwards.
std::size_t raiseDescriptorLimit();

} // namespace vesk::UnixSocket
