#include "common/std/line_server.h"

#include "common/std/utf8.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unordered_map>
#include <unistd.h>
#include <utility>
#include <vector>

namespace vesk::UnixSocket {

namespace {

using Clock = std::chrono::steady_clock;

// Buffers above this size are handed back to the system once their connection has closed.
constexpr std::size_t kLargeBuffer = 256 * 1024;
// The most that is read and dropped after the answer to a line that was too long.
constexpr std::size_t kDrainLimit = std::size_t(64) << 20;
// How long accepting pauses when the process is out of descriptors.
constexpr auto kDescriptorPause = std::chrono::milliseconds(100);
// Epoll keys of the two descriptors that are not connections; connection ids start above them.
constexpr std::uint64_t kListenerKey = 0;
constexpr std::uint64_t kWakeKey = 1;
// A connection id holds the number of the thread serving it in its low bits, above them the
// order in which connections were accepted (from 1, so that no id is one of the keys above).
constexpr unsigned kLoopBits = 6;
constexpr std::uint64_t kLoopMask = (std::uint64_t(1) << kLoopBits) - 1;
constexpr std::size_t kMaxLoops = std::size_t(1) << kLoopBits;

std::chrono::milliseconds nonNegative(std::chrono::milliseconds d) { return std::max(d, std::chrono::milliseconds(0)); }

} // namespace

// What the serving threads share: the listener, the handler, the count of open connections
// and the connections still sending their line, oldest first (the one to end when there is no
// room for a newcomer).
struct LineServer::Shared {
    int listener = -1;
    std::string threadName;
    Limits limits;
    OnLine onLine;
    std::size_t maxConnections = 0;
    uid_t user = ::geteuid();  // the only user whose clients are served
    std::atomic<std::size_t> open{0};
    std::mutex acceptMutex;
    std::uint64_t nextOrder = 1;  // guarded by acceptMutex
    std::mutex readingMutex;
    std::set<Id> reading;  // guarded by readingMutex
    // The connections waiting for their answer, for sendAhead(). A descriptor leaves this map
    // before it is written to by its thread or closed.
    std::mutex waitingMutex;
    std::unordered_map<Id, int> waiting;  // guarded by waitingMutex
    std::vector<std::unique_ptr<Loop>> loops;
};

struct LineServer::Loop {
    enum class Stage { reading, waiting, writing, draining };

    struct Connection {
        int fd = -1;
        Stage stage = Stage::reading;
        std::string bytes;           // the line so far, then the answer being written
        std::size_t written = 0;
        Clock::time_point deadline;  // end of the whole line
        Clock::time_point expires;   // when this connection is next due (reading or writing)
        bool large = false;          // its buffer grew past kLargeBuffer
        std::uint32_t watching = 0;  // the events it is in the epoll set for (0: not in it)
        bool drain = false;          // the client is still sending: read to its end after the answer
    };

    Shared& shared;
    std::uint64_t index;
    const Limits& limits;

    int epoll = -1;
    int wake = -1;
    std::thread thread;
    std::atomic<bool> stopping{false};

    std::mutex answersMutex;
    std::vector<std::pair<Id, std::string>> answers;  // handed over by answer()
    std::vector<Id> cuts;  // connections of this thread that another ended to make room
    bool poked = false;    // the thread has been woken for what waits in answers and cuts

    // Loop thread only.
    std::map<Id, Connection> connections;  // ordered by id: the oldest first
    Clock::time_point nextSweep = Clock::time_point::max();
    bool acceptPaused = false;
    Clock::time_point resumeAccepting;
    std::size_t largeOpen = 0;
    bool trimDue = false;

    Loop(Shared& s, std::size_t i) : shared(s), index(i), limits(s.limits)
    {
        epoll = ::epoll_create1(EPOLL_CLOEXEC);
        wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        watchListener();
        watch(wake, kWakeKey, EPOLLIN, EPOLL_CTL_ADD);
    }

    void start()
    {
        thread = std::thread([this] { run(); });
    }

    void stop()
    {
        stopping = true;
        poke();
        if (thread.joinable())
            thread.join();
    }

    ~Loop()
    {
        std::lock_guard lock(shared.waitingMutex);
        for (auto& [id, c] : connections) {
            shared.waiting.erase(id);
            ::close(c.fd);
        }
        for (int fd : {epoll, wake})
            if (fd >= 0)
                ::close(fd);
    }

    // Every thread waits for the listener; a new client wakes one of those waiting.
    void watchListener()
    {
        epoll_event ev {};
        ev.events = EPOLLIN | (shared.loops.size() > 1 ? EPOLLEXCLUSIVE : 0u);
        ev.data.u64 = kListenerKey;
        if (::epoll_ctl(epoll, EPOLL_CTL_ADD, shared.listener, &ev) != 0 && (ev.events & EPOLLEXCLUSIVE)) {
            ev.events = EPOLLIN;
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, shared.listener, &ev);
        }
    }

    void watch(int fd, std::uint64_t key, std::uint32_t events, int op)
    {
        epoll_event ev {};
        ev.events = events;
        ev.data.u64 = key;
        ::epoll_ctl(epoll, op, fd, &ev);
    }

    void poke()
    {
        const std::uint64_t one = 1;
        ssize_t n = ::write(wake, &one, sizeof one);
        (void)n;
    }

    // One wake-up for all that is handed over before the thread takes it: the answers to a
    // batch of calls cost the thread one turn.
    void post(Id id, std::string bytes)
    {
        bool wakeUp = false;
        {
            std::lock_guard lock(answersMutex);
            answers.emplace_back(id, std::move(bytes));
            wakeUp = !poked;
            poked = true;
        }
        if (wakeUp)
            poke();
    }

    // Another thread made room by ending connection `id` of this one.
    void cut(Id id)
    {
        bool wakeUp = false;
        {
            std::lock_guard lock(answersMutex);
            cuts.push_back(id);
            wakeUp = !poked;
            poked = true;
        }
        if (wakeUp)
            poke();
    }

    // Connection `it` changes the events it is watched for (0: out of the epoll set).
    void watchFor(std::map<Id, Connection>::iterator it, std::uint32_t events)
    {
        Connection& c = it->second;
        if (c.watching == events)
            return;
        watch(c.fd, it->first, events, c.watching == 0 ? EPOLL_CTL_ADD : events == 0 ? EPOLL_CTL_DEL : EPOLL_CTL_MOD);
        c.watching = events;
    }

    void due(Clock::time_point at) { nextSweep = std::min(nextSweep, at); }

    void run()
    {
        ::pthread_setname_np(::pthread_self(), shared.threadName.substr(0, 15).c_str());
        std::vector<epoll_event> events(256);
        while (!stopping) {
            int timeout = -1;
            auto wakeAt = nextSweep;
            if (acceptPaused)
                wakeAt = std::min(wakeAt, resumeAccepting);
            if (wakeAt != Clock::time_point::max()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(wakeAt - Clock::now()).count();
                timeout = int(std::clamp<long long>(left + 1, 0, 60000));
            }
            const int n = ::epoll_wait(epoll, events.data(), int(events.size()), timeout);
            if (n < 0 && errno != EINTR)
                break;
            for (int i = 0; i < n && !stopping; ++i) {
                const std::uint64_t key = events[i].data.u64;
                if (key == kListenerKey)
                    acceptAll();
                else if (key == kWakeKey)
                    takeAnswers();
                else
                    serve(key);
            }
            const auto now = Clock::now();
            if (acceptPaused && now >= resumeAccepting) {
                acceptPaused = false;
                watchListener();
            }
            if (now >= nextSweep)
                sweep(now);
            if (trimDue && largeOpen == 0) {
                trimDue = false;
                ::malloc_trim(0);
            }
        }
    }

    void acceptAll()
    {
        // With several threads each takes one client per turn, so that a burst of clients is
        // spread over the threads waiting.
        const bool one = shared.loops.size() > 1;
        for (;;) {
            int fd;
            bool stranger = false, admitted = false;
            Id id = 0;
            {
                // Clients are numbered, counted and made room for in the order they connected,
                // whichever thread takes them: a client taken by one thread is in the count
                // before another thread takes the next.
                std::lock_guard lock(shared.acceptMutex);
                fd = ::accept4(shared.listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
                stranger = fd >= 0 && peerUid(fd) != shared.user;
                if (fd >= 0 && !stranger && (shared.open.load() < shared.maxConnections || endOldestReading())) {
                    id = (shared.nextOrder++ << kLoopBits) | index;
                    ++shared.open;
                    std::lock_guard reading(shared.readingMutex);
                    shared.reading.insert(id);
                    admitted = true;
                }
            }
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED)
                    continue;
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // The pending client stays in the backlog; looking again at once would spin.
                    acceptPaused = true;
                    resumeAccepting = Clock::now() + kDescriptorPause;
                    watch(shared.listener, kListenerKey, 0, EPOLL_CTL_DEL);
                }
                return;
            }
            if (!admitted) {
                if (stranger && !limits.refusal.empty())
                    ::send(fd, limits.refusal.data(), limits.refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                ::close(fd);
                if (one)
                    return;
                continue;
            }
            const auto now = Clock::now();
            const auto it = connections.try_emplace(id).first;
            Connection& c = it->second;
            c.fd = fd;
            c.deadline = now + nonNegative(limits.connection);
            c.expires = std::min(c.deadline, now + nonNegative(std::min(limits.firstByte, limits.idle)));
            due(c.expires);
            // A client usually sends its line right after connecting: it is often here already,
            // and then the connection is answered without ever entering the epoll set.
            read(it);
            if (const auto again = connections.find(id); again != connections.end() && again->second.stage == Stage::reading)
                watchFor(again, EPOLLIN | EPOLLRDHUP);
            if (one)
                return;
        }
    }

    // Makes room by ending the oldest connection still sending its line, on whichever thread
    // serves it. False when every connection is waiting for or receiving its answer.
    bool endOldestReading()
    {
        Id oldest;
        {
            std::lock_guard lock(shared.readingMutex);
            if (shared.reading.empty())
                return false;
            oldest = *shared.reading.begin();
            shared.reading.erase(shared.reading.begin());
        }
        if ((oldest & kLoopMask) == index)
            endReading(oldest);
        else
            shared.loops[oldest & kLoopMask]->cut(oldest);
        return true;
    }

    void endReading(Id id)
    {
        const auto it = connections.find(id);
        if (it != connections.end() && it->second.stage == Stage::reading)
            finish(it, LineEnd::timeout);
    }

    void serve(Id id)
    {
        const auto it = connections.find(id);
        if (it == connections.end())
            return;
        if (it->second.stage == Stage::reading)
            read(it);
        else if (it->second.stage == Stage::writing)
            flush(it);
        else if (it->second.stage == Stage::draining)
            drain(it);
    }

    void read(std::map<Id, Connection>::iterator it)
    {
        Connection& c = it->second;
        char chunk[65536];
        bool arrived = false;
        for (;;) {
            const std::size_t room = limits.maxLine - c.bytes.size();
            const ssize_t n = ::recv(c.fd, chunk, std::min(sizeof chunk, room), MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                break;
            if (n <= 0)
                return finish(it, n == 0 ? LineEnd::endOfStream : LineEnd::error);
            arrived = true;
            const char* lf = static_cast<const char*>(std::memchr(chunk, '\n', std::size_t(n)));
            c.bytes.append(chunk, lf ? std::size_t(lf - chunk) : std::size_t(n));
            if (!c.large && c.bytes.capacity() > kLargeBuffer) {
                c.large = true;
                ++largeOpen;
            }
            if (lf)
                return finish(it, LineEnd::newline);
            if (c.bytes.size() >= limits.maxLine)
                return finish(it, LineEnd::tooLong);
        }
        if (!arrived)
            return;
        c.expires = std::min(c.deadline, Clock::now() + nonNegative(limits.idle));
        due(c.expires);
    }

    // The line is complete (or all there will be of it): hand it over and stop reading.
    void finish(std::map<Id, Connection>::iterator it, LineEnd end)
    {
        Connection& c = it->second;
        c.stage = Stage::waiting;
        c.drain = end == LineEnd::tooLong;
        {
            std::lock_guard lock(shared.readingMutex);
            shared.reading.erase(it->first);
        }
        Line line;
        line.end = end;
        // A line cut at the limit is never valid input; do not copy it again.
        line.text = end == LineEnd::tooLong ? std::string() : sanitizeUtf8(c.bytes);
        std::string().swap(c.bytes);
        {
            std::lock_guard lock(shared.waitingMutex);
            shared.waiting.emplace(it->first, c.fd);
        }
        std::optional<std::string> reply = shared.onLine(it->first, std::move(line));
        if (reply) {
            stopWaiting(it->first);
            return respond(it, std::move(*reply));
        }
        // Out of the epoll set until there is an answer to write: a client that hangs up
        // meanwhile would otherwise be reported again and again.
        watchFor(it, 0);
    }

    void takeAnswers()
    {
        // One read takes the whole count of an eventfd.
        std::uint64_t count;
        ssize_t n = ::read(wake, &count, sizeof count);
        (void)n;
        std::vector<std::pair<Id, std::string>> taken;
        std::vector<Id> ended;
        {
            std::lock_guard lock(answersMutex);
            taken.swap(answers);
            ended.swap(cuts);
            poked = false;
        }
        for (Id id : ended)
            endReading(id);
        for (auto& [id, bytes] : taken) {
            const auto it = connections.find(id);
            if (it != connections.end() && it->second.stage == Stage::waiting) {
                stopWaiting(id);
                respond(it, std::move(bytes));
            }
        }
    }

    void stopWaiting(Id id)
    {
        std::lock_guard lock(shared.waitingMutex);
        shared.waiting.erase(id);
    }

    void respond(std::map<Id, Connection>::iterator it, std::string bytes)
    {
        if (bytes.empty())
            return drop(it);
        Connection& c = it->second;
        c.stage = Stage::writing;
        c.bytes = std::move(bytes);
        c.written = 0;
        c.expires = Clock::now() + nonNegative(limits.answer);
        due(c.expires);
        flush(it);
    }

    void flush(std::map<Id, Connection>::iterator it)
    {
        Connection& c = it->second;
        while (c.written < c.bytes.size()) {
            const ssize_t n = ::send(c.fd, c.bytes.data() + c.written, c.bytes.size() - c.written,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
            if (n > 0) {
                c.written += std::size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                watchFor(it, EPOLLOUT);
                return;
            }
            break;  // the client has gone
        }
        if (c.drain && c.written == c.bytes.size())
            return startDraining(it);
        drop(it);
    }

    // Closing a socket with unread input resets the connection, and a client still writing its
    // line would then lose the answer already sent. So the answer is followed by the end of the
    // stream, and what the client still sends is read and dropped until it closes its side (or
    // the time for the answer, or kDrainLimit bytes, are used up).
    void startDraining(std::map<Id, Connection>::iterator it)
    {
        Connection& c = it->second;
        ::shutdown(c.fd, SHUT_WR);
        c.stage = Stage::draining;
        std::string().swap(c.bytes);
        c.written = 0;
        watchFor(it, EPOLLIN | EPOLLRDHUP);
        drain(it);
    }

    void drain(std::map<Id, Connection>::iterator it)
    {
        Connection& c = it->second;
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::recv(c.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return;
            if (n <= 0)
                return drop(it);
            c.written += std::size_t(n);
            if (c.written >= kDrainLimit)
                return drop(it);
        }
    }

    // Closing the descriptor also takes it out of the epoll set.
    void drop(std::map<Id, Connection>::iterator it)
    {
        Connection& c = it->second;
        ::close(c.fd);
        --shared.open;
        if (c.large) {
            --largeOpen;
            trimDue = true;
        }
        connections.erase(it);
    }

    // Ends every connection whose time is up and works out when the next one is due.
    void sweep(Clock::time_point now)
    {
        nextSweep = Clock::time_point::max();
        for (auto it = connections.begin(); it != connections.end();) {
            const auto next = std::next(it);
            Connection& c = it->second;
            if (c.stage != Stage::waiting && now >= c.expires) {
                if (c.stage == Stage::reading)
                    finish(it, LineEnd::timeout);
                else
                    drop(it);
            }
            it = next;
        }
        for (const auto& [id, c] : connections)
            if (c.stage != Stage::waiting)
                due(c.expires);
    }
};

LineServer::LineServer(int listener, std::string threadName, Limits limits, OnLine onLine)
    : m_shared(std::make_unique<Shared>())
{
    Shared& s = *m_shared;
    s.listener = listener;
    s.threadName = std::move(threadName);
    s.limits = std::move(limits);
    s.onLine = std::move(onLine);
    const std::size_t descriptors = raiseDescriptorLimit();
    s.maxConnections = s.limits.maxConnections ? s.limits.maxConnections
                                               : std::clamp<std::size_t>(descriptors / 4, 16, 8192);
    ::fcntl(listener, F_SETFL, ::fcntl(listener, F_GETFL) | O_NONBLOCK);
    const std::size_t threads = std::clamp<std::size_t>(s.limits.threads, 1, kMaxLoops);
    s.loops.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i)
        s.loops.push_back(nullptr);
    // Every thread exists before any runs: one may hand a connection to end to another.
    for (std::size_t i = 0; i < threads; ++i)
        s.loops[i] = std::make_unique<Loop>(s, i);
    for (auto& loop : s.loops)
        loop->start();
}

LineServer::~LineServer()
{
    for (auto& loop : m_shared->loops)
        loop->stop();
    m_shared->loops.clear();
    ::close(m_shared->listener);
}

void LineServer::answer(Id id, std::string bytes)
{
    const std::size_t loop = id & kLoopMask;
    if (loop < m_shared->loops.size())
        m_shared->loops[loop]->post(id, std::move(bytes));
}

bool LineServer::sendAhead(Id id, std::string_view bytes)
{
    std::lock_guard lock(m_shared->waitingMutex);
    const auto it = m_shared->waiting.find(id);
    if (it == m_shared->waiting.end())
        return false;
    ssize_t n;
    do {
        n = ::send(it->second, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(bytes.size());
}

std::size_t LineServer::maxConnections() const { return m_shared->maxConnections; }

} // namespace vesk::UnixSocket
