#pragma once
// Unix-domain stream sockets: the small toolkit shared by the tool socket, the live-status
// socket and vesk-mcp. Pure C++ and POSIX; every function is stateless and may run on any thread,
// and LineServer serves a listening socket from a thread of its own.
//
// Safety rules kept here so every server gets them: the socket's folder is private, the socket
// file is created under umask 077 and then made 0600, an old path is removed only when it is a
// socket, a path that does not fit the kernel's address is refused (never cut), and writes never
// raise SIGPIPE.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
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

// Replaces every invalid UTF-8 sequence with U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);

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

// Serves one line per connection on a listening socket from a single thread named `threadName`.
// Every connection is non-blocking and read only when it has bytes, so a client that is idle or
// slow costs a descriptor and its few bytes, never a thread or the turn of another client.
//
// Each connection: its peer must run as this user (else it gets `Limits::refusal` and is
// closed); its first byte must come within `firstByte`, each next within `idle`, and the whole
// line within `connection`. The line ends at a line feed (not kept), the end of the stream, an
// error, a time-out or `maxLine` bytes; then `onLine` runs on the server thread with what
// arrived. Its result is the answer, written within `answer` before the connection is closed
// (the empty text: closed without writing); nothing means the answer comes later through
// answer(), from any thread. When `maxConnections` are open, the oldest still being read is
// ended as if its time were up. When the process runs out of descriptors, accepting pauses for
// a moment instead of spinning; new clients wait in the backlog meanwhile.
//
// After a connection that needed a large buffer closes, unused heap is handed back to the
// system, so a flood of long lines leaves nothing resident behind it.
class LineServer {
public:
    using Id = std::uint64_t;
    using OnLine = std::function<std::optional<std::string>(Id, Line)>;

    struct Limits {
        std::size_t maxLine = kMaxLine;
        std::chrono::milliseconds firstByte{2000};
        std::chrono::milliseconds idle{5000};
        std::chrono::milliseconds connection{10000};
        std::chrono::milliseconds answer{5000};
        // 0: a share of the descriptor limit.
        std::size_t maxConnections = 0;
        // Written to a connection from another user before it is closed.
        std::string refusal;
    };

    // Takes over the listening descriptor `listener`.
    LineServer(int listener, std::string threadName, Limits limits, OnLine onLine);
    // Stops the thread and closes every connection (unanswered) and the listener.
    ~LineServer();
    LineServer(const LineServer&) = delete;
    LineServer& operator=(const LineServer&) = delete;

    // Writes `bytes` to connection `id` and closes it (the empty text: closes it). Nothing
    // happens when the connection is no longer waiting for its answer. Any thread.
    void answer(Id id, std::string bytes);

    // Connections held at most at once.
    std::size_t maxConnections() const;

private:
    struct Loop;
    std::unique_ptr<Loop> m_loop;
};

} // namespace vesk::UnixSocket
