/*
 * Opens and serves Unix-domain stream sockets at file paths, and moves lines and bytes over them
 * within time limits. Both ends build their address through the same length check, and the
 * listening side first tries to connect as a client to learn whether the path is already served.
 * Reading and sending wait in poll, with each wait cut to what the deadline leaves. The
 * process-wide state touched here is the umask, the SIGPIPE disposition and the descriptor limit.
 */
#include "common/std/unix_socket.h"

#include "common/std/log.h"
#include "common/std/utf8.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::UnixSocket {

namespace {

// umask is process-wide: servers opening their sockets at the same time take turns.
std::mutex g_umaskMutex;

std::string errorText(int err) { return std::strerror(err); }

// Creates the missing folders of `dir` with mode 0700. Existing folders are left as they are.
void makeFolders(const std::string& dir)
{
    if (dir.empty())
        return;
    std::size_t pos = 0;
    // Each pass makes one prefix, parents first: "/a/b" gives "/a", then "/a/b" once find returns
    // npos. A failure is not reported here; the caller meets it when bind fails.
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        const std::string part = dir.substr(0, pos);
        if (part.empty())
            continue;
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return;
    }
}

std::string parentOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return {};
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

} // namespace

// The result is meant for poll: without a deadline the cap comes back unchanged, and a negative
// cap sets no upper bound. With 700 ms left, a cap of 200 gives 200 and a cap of -1 gives 700.
// Fractions of a millisecond are dropped, so the last one already counts as 0.
int Deadline::remainingMs(int cap) const
{
    if (at == std::chrono::steady_clock::time_point::max())
        return cap;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        at - std::chrono::steady_clock::now()).count();
    if (left <= 0)
        return 0;
    long long ms = left;
    if (cap >= 0)
        ms = std::min<long long>(ms, cap);
    // Keeps a far deadline within int; a longer wait is simply cut to this.
    return static_cast<int>(std::min<long long>(ms, 1 << 30));
}

std::optional<sockaddr_un> address(const std::string& path)
{
    if (path.empty() || path.size() > kMaxPath)
        return std::nullopt;
    sockaddr_un addr;
    std::memset(&addr, 0, sizeof addr);
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return addr;
}

int connect(const std::string& path, std::optional<std::chrono::milliseconds> wait)
{
    const auto addr = address(path);
    if (!addr) {
        // No system call has failed yet, so errno is set by hand to give callers a reason as for
        // any other failure.
        errno = path.empty() ? ENOENT : ENAMETOOLONG;
        return -1;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A zero time-out would mean no limit to the kernel, so the wait is at least 1 ms. 2500 ms
    // becomes 2 s and 500000 µs.
    if (wait) {
        // A Unix-domain connect waits for room in the backlog as long as the send time-out.
        const auto ms = std::max<long long>(wait->count(), 1);
        timeval tv{static_cast<time_t>(ms / 1000), static_cast<suseconds_t>((ms % 1000) * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    }
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        // close may change errno, and the caller needs the reason connect failed.
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

int listen(const std::string& path)
{
    auto fail = [&](int err) {
        log("could not listen on " + path + ": " + errorText(err));
        return -1;
    };
    const auto addr = address(path);
    if (!addr)
        return fail(path.empty() ? ENOENT : ENAMETOOLONG);

    makeFolders(parentOf(path));

    // Someone answering on the path keeps it; a dead socket file is ours to replace.
    if (const int probe = connect(path); probe >= 0) {
        ::close(probe);
        log(path + " is already served by another Vesk");
        return -1;
    }

    // lstat does not follow a symbolic link, so a link at the path is refused like any other file
    // that is not a socket. The old socket file has to go, because bind fails on an existing name.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return fail(EEXIST);
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
            return fail(errno);
    }

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return fail(errno);
    int rc;
    int err = 0;
    {
        // bind creates the socket file with the umask applied, so group and others have no access
        // even before the chmod below. The lock covers the change and the restore; otherwise a
        // second server could save 077 as the old value and leave it in force.
        std::lock_guard lock(g_umaskMutex);
        const mode_t old = ::umask(077);
        rc = ::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr);
        err = errno;
        ::umask(old);
    }
    if (rc != 0 || ::listen(fd, 16) != 0) {
        // When bind succeeded, the failure came from listen and errno still holds its reason.
        if (rc == 0)
            err = errno;
        ::close(fd);
        return fail(err);
    }
    ::chmod(path.c_str(), 0600);
    return fd;
}

// Whatever ends the read, the bytes gathered so far are returned with the reason. The idle limit
// starts anew with each wait, while the deadline spans the whole line.
Line readLine(int fd, const ReadLimits& limits)
{
    Line line;
    std::string bytes;
    const int idleMs = static_cast<int>(std::min<long long>(limits.idle.count(), 1 << 30));
    char chunk[4096];
    bool peekable = true;
    for (;;) {
        // The line feed must fit in the limit too. With maxBytes 8, seven bytes and a line feed
        // are a line; eight bytes without one end as tooLong, even if the line feed comes next.
        if (bytes.size() >= limits.maxBytes) {
            line.end = LineEnd::tooLong;
            break;
        }
        int wait = limits.deadline.remainingMs(idleMs);
        if (wait == 0 && limits.deadline.passed()) {
            line.end = LineEnd::timeout;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, wait);
        if (ready == 0) {
            line.end = LineEnd::timeout;
            break;
        }
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            line.end = LineEnd::error;
            break;
        }
        const std::size_t want = std::min(sizeof chunk, limits.maxBytes - bytes.size());
        ssize_t n;
        std::size_t take = 0;
        bool newline = false;
        if (peekable) {
            // Look first, then take exactly the bytes up to the line feed: nothing after it is
            // consumed.
            n = ::recv(fd, chunk, want, MSG_PEEK | MSG_DONTWAIT);
            // A pipe or other non-socket cannot be peeked, so from here on it is read one byte at
            // a time, which also leaves everything after the line feed unread.
            if (n < 0 && errno == ENOTSOCK) {
                peekable = false;
                continue;
            }
        } else {
            n = ::read(fd, chunk, 1);
        }
        if (n == 0) {
            line.end = LineEnd::endOfStream;
            break;
        }
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
                continue;
            line.end = LineEnd::error;
            break;
        }
        const char* lf = static_cast<const char*>(std::memchr(chunk, '\n', static_cast<std::size_t>(n)));
        take = lf ? static_cast<std::size_t>(lf - chunk) + 1 : static_cast<std::size_t>(n);
        newline = lf != nullptr;
        if (peekable) {
            ssize_t got;
            do {
                got = ::recv(fd, chunk, take, MSG_DONTWAIT);
            } while (got < 0 && errno == EINTR);
            // These bytes were just seen in the queue, so a shorter count means the stream did not
            // behave as expected, for instance because something else reads from it.
            if (got != static_cast<ssize_t>(take)) {
                line.end = LineEnd::error;
                break;
            }
        }
        bytes.append(chunk, newline ? take - 1 : take);
        if (newline) {
            line.end = LineEnd::newline;
            break;
        }
    }
    // Done once on the whole line, so a character split between two chunks is complete by then.
    line.text = sanitizeUtf8(bytes);
    return line;
}

std::optional<uid_t> peerUid(int fd)
{
    ucred cred {};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return std::nullopt;
    return cred.uid;
}

// Credentials that cannot be read count as a different user.
bool peerIsSameUser(int fd)
{
    const auto uid = peerUid(fd);
    return uid && *uid == ::geteuid();
}

// A false result may come after part of the bytes has gone out, so the stream cannot be resumed
// from the start. Empty input succeeds without touching the socket.
bool sendAll(int fd, std::string_view bytes, Deadline deadline)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            const int wait = deadline.remainingMs();
            if (wait == 0)
                return false;
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, wait) < 0 && errno != EINTR)
                return false;
            // After a poll time-out the send is tried once more; if the buffer is still full, the
            // remaining time is 0 and the call gives up.
            continue;
        }
        return false;
    }
    return true;
}

void ignoreSigpipe()
{
    struct sigaction sa {};
    sa.sa_handler = SIG_IGN;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGPIPE, &sa, nullptr);
}

std::size_t raiseDescriptorLimit()
{
    // Runs once, on the first call; later calls return the same number even if the limit has
    // changed since. If raising fails, the current soft limit is returned.
    static const std::size_t limit = [] {
        rlimit r {};
        if (::getrlimit(RLIMIT_NOFILE, &r) != 0)
            return std::size_t(1024);
        if (r.rlim_cur < r.rlim_max) {
            rlimit raised = r;
            raised.rlim_cur = r.rlim_max;
            if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
                r = raised;
        }
        // An unlimited value is reported as 1048576, which keeps the result a usable count.
        return r.rlim_cur == RLIM_INFINITY ? std::size_t(1) << 20 : std::size_t(r.rlim_cur);
    }();
    return limit;
}

} // namespace vesk::UnixSocket
