#pragma once
// A server of one line per connection on a listening Unix-domain socket, run by a thread of its
// own: the tool socket and the live-status socket use it. Pure C++ and POSIX.
#include "common/std/unix_socket.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::UnixSocket {

// Serves one line per connection on a listening socket from `Limits::threads` threads named
// `threadName`. Each thread accepts clients and serves those it accepted; with several, `onLine`
// runs on any of them, for different connections at once. Every connection is non-blocking and
// read only when it has bytes, so a client that is idle or slow costs a descriptor and its few
// bytes, never a thread or the turn of another client.
//
// Each connection: its peer must run as this user (else it gets `Limits::refusal` and is
// closed); its first byte must come within `firstByte`, each next within `idle`, and the whole
// line within `connection`. The line ends at a line feed (not kept), the end of the stream, an
// error, a time-out or `maxLine` bytes; then `onLine` runs on the server thread with what
// arrived. Its result is the answer, written within `answer` before the connection is closed
// (the empty text: closed without writing); nothing means the answer comes later through
// answer(), from any thread. After the answer to a line cut at `maxLine`, the rest that the
// client still sends is read and dropped until it closes its side (within the same `answer`
// time), so that a client busy writing its line still reads the answer. When
// `maxConnections` are open, the oldest still being read (on whichever thread) is ended as if its
// time were up. When
// the process runs out of descriptors, accepting pauses for a moment instead of spinning; new
// clients wait in the backlog meanwhile.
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
        // Threads serving connections side by side (at least 1, at most 64).
        std::size_t threads = 1;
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

    // Writes a few `bytes` at once to connection `id`, which waits for its answer, ahead of that
    // answer. True when they are all in the client's queue; false when the client has gone or
    // shut its reading side (or the connection no longer waits). The kernel orders this against
    // the client's shutdown, so the client can tell afterwards whether the bytes came. Any
    // thread; never blocks.
    bool sendAhead(Id id, std::string_view bytes);

    // Connections held at most at once.
    std::size_t maxConnections() const;

private:
    struct Loop;
    struct Shared;
    std::unique_ptr<Shared> m_shared;
};

} // namespace vesk::UnixSocket
