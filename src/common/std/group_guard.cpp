#include "common/std/group_guard.h"

#include "common/std/started_processes.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace vesk::GroupGuard {

namespace {

// One message: watch (+pid) or unwatch (-pid) as a 32-bit number.
using Message = std::int32_t;

std::mutex& guard()
{
    static std::mutex m;
    return m;
}
int g_socket = -1;
pid_t g_pid = 0;

// ---- The watcher. Only plain system calls from here to the end of the namespace: it runs in a
// copy of a process whose other threads may have held any lock when it was made.

constexpr int kMaxLeaders = 8192;
pid_t g_leaders[kMaxLeaders];
int g_count = 0;

void keep(pid_t leader)
{
    for (int i = 0; i < g_count; ++i)
        if (g_leaders[i] == leader)
            return;
    if (g_count < kMaxLeaders)
        g_leaders[g_count++] = leader;
}

void drop(pid_t leader)
{
    for (int i = 0; i < g_count; ++i)
        if (g_leaders[i] == leader) {
            g_leaders[i] = g_leaders[--g_count];
            return;
        }
}

bool watched(pid_t id)
{
    for (int i = 0; i < g_count; ++i)
        if (g_leaders[i] == id)
            return true;
    return false;
}

// The next number of `text` after blanks; advances `text`.
long long number(const char*& text, const char* end)
{
    while (text < end && *text == ' ')
        ++text;
    bool negative = false;
    if (text < end && *text == '-') {
        negative = true;
        ++text;
    }
    long long n = 0;
    while (text < end && *text >= '0' && *text <= '9')
        n = n * 10 + (*text++ - '0');
    return negative ? -n : n;
}

// Whether the process named `name` in /proc runs (not a zombie) and belongs to a watched leader
// (is one, or is in one's process group or session); its id then goes to `pid`.
bool belongs(const char* name, pid_t* pid)
{
    char path[64] = "/proc/";
    int at = 6;
    for (const char* c = name; *c && at < 50; ++c)
        path[at++] = *c;
    const char tail[] = "/stat";
    for (char c : tail)
        path[at++] = c;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char buf[512];
    const ssize_t n = ::read(fd, buf, sizeof buf);
    ::close(fd);
    if (n <= 0)
        return false;
    // "pid (name) state ppid pgrp session ...": the name may hold ")", the fields follow the last.
    const char* end = buf + n;
    const char* close = nullptr;
    for (const char* c = buf; c < end; ++c)
        if (*c == ')')
            close = c;
    if (!close || close + 2 >= end)
        return false;
    const char* text = close + 1;
    while (text < end && *text == ' ')
        ++text;
    if (text >= end || *text == 'Z' || *text == 'X')
        return false;
    ++text;
    const char* first = buf;
    const auto self = static_cast<pid_t>(number(first, close));
    number(text, end); // ppid
    const auto pgrp = static_cast<pid_t>(number(text, end));
    const auto session = static_cast<pid_t>(number(text, end));
    *pid = self;
    return watched(self) || watched(pgrp) || watched(session);
}

// Sends `sig` to every running process of the watched leaders; whether there was any.
bool signalAll(int sig)
{
    for (int i = 0; i < g_count; ++i)
        ::kill(-g_leaders[i], sig);
    bool any = false;
    const int dir = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return g_count > 0;
    alignas(8) char buf[8192];
    for (;;) {
        const long n = ::syscall(SYS_getdents64, dir, buf, sizeof buf);
        if (n <= 0)
            break;
        for (long off = 0; off < n;) {
            // struct linux_dirent64: ino (8), off (8), reclen (2), type (1), name.
            unsigned short reclen = 0;
            __builtin_memcpy(&reclen, buf + off + 16, sizeof reclen);
            const char* name = buf + off + 19;
            off += reclen;
            if (*name < '1' || *name > '9')
                continue;
            pid_t pid = 0;
            if (belongs(name, &pid)) {
                any = true;
                ::kill(pid, sig);
            }
        }
    }
    ::close(dir);
    return any;
}

void pause(long ms)
{
    timespec t{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
    }
}

[[noreturn]] void run(int socket)
{
    ::setsid();
    ::prctl(PR_SET_NAME, "vesk-guard", 0, 0, 0);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU})
        ::sigaction(sig, &ignore, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Nothing of ours but the socket: no terminal, no file, no other socket stays open here.
    if (socket > 0)
        ::syscall(SYS_close_range, 0u, static_cast<unsigned>(socket - 1), 0u);
    ::syscall(SYS_close_range, static_cast<unsigned>(socket + 1), ~0u, 0u);

    char buf[sizeof(Message) * 256];
    size_t held = 0;
    for (;;) {
        const ssize_t n = ::read(socket, buf + held, sizeof buf - held);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        held += static_cast<size_t>(n);
        size_t used = 0;
        for (; used + sizeof(Message) <= held; used += sizeof(Message)) {
            Message m = 0;
            __builtin_memcpy(&m, buf + used, sizeof m);
            if (m > 0)
                keep(m);
            else if (m < 0)
                drop(-m);
        }
        __builtin_memmove(buf, buf + used, held - used);
        held -= used;
    }
    // The application is gone.
    if (signalAll(SIGTERM)) {
        signalAll(SIGCONT);
        const long grace = static_cast<long>(StartedProcesses::kGrace.count());
        long waited = 0;
        for (; waited < grace && signalAll(0); waited += 50)
            pause(50);
        if (waited >= grace)
            signalAll(SIGKILL);
    }
    ::_exit(0);
}

// ---- End of the watcher.

void send(Message m)
{
    const std::lock_guard lock(guard());
    if (g_socket < 0)
        return;
    // A watcher that went away takes nothing down with it.
    if (::send(g_socket, &m, sizeof m, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof m)) {
        ::close(g_socket);
        g_socket = -1;
    }
}

} // namespace

void start()
{
    const std::lock_guard lock(guard());
    if (g_pid)
        return;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ends[0]);
        run(ends[1]);
    }
    ::close(ends[1]);
    if (pid < 0) {
        ::close(ends[0]);
        return;
    }
    g_socket = ends[0];
    g_pid = pid;
}

void watch(pid_t leader)
{
    if (leader <= 0)
        return;
    start();
    send(leader);
}

void unwatch(pid_t leader)
{
    if (leader > 0)
        send(-leader);
}

pid_t pid()
{
    const std::lock_guard lock(guard());
    return g_pid;
}

} // namespace vesk::GroupGuard
