/*
 * Runs one program in a process group of its own, feeding its input and collecting its output from
 * a single poll loop on the calling thread. runProcess finds the program, makes the pipes, spawns
 * the child and loops until the child has exited and its output is closed, or until a time-out or
 * cancelling has gone through SIGTERM and SIGKILL to giving up. The child is reaped here only
 * after the loop, since its id must stay reserved while signals may be sent. Each child is entered
 * in StartedProcesses and released once collected.
 */
#include "common/std/process_runner.h"

#include "common/std/pidfd.h"
#include "common/std/started_processes.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace vesk {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A file descriptor closed when it goes out of scope.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }
    // Closes what is held before taking over `fd`, so `fd` must not be the number already held.
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

bool makePipe(Fd& readEnd, Fd& writeEnd)
{
    int fds[2];
    // Close-on-exec keeps these ends out of children that other threads start meanwhile; the dup2
    // copies made for our own child do not carry the flag.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    readEnd.reset(fds[0]);
    writeEnd.reset(fds[1]);
    return true;
}

void setNonBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// The program's path: as given when it holds a "/", else the first executable match in the
// PATH of the child's environment.
std::optional<std::string> resolveProgram(const ProcessRequest& request)
{
    const std::string& name = request.program;
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return name;
    const auto it = request.environment.find("PATH");
    if (it == request.environment.end())
        return std::nullopt;
    std::string_view rest = it->second;
    while (true) {
        // "/usr/bin::/bin" gives "/usr/bin", "" and "/bin"; the empty entry is skipped, not taken
        // as the current directory. Without a further colon, substr takes all that is left.
        const auto colon = rest.find(':');
        std::string dir(rest.substr(0, colon));
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            // A directory can pass the X_OK test too, so only regular files count.
            struct stat st {};
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode)
                && ::access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (colon == std::string_view::npos)
            break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}


// Writes to the child's standard input without letting a closed pipe raise SIGPIPE in
// this process: the signal is blocked for this thread around the write and a pending one
// is consumed before unblocking.
ssize_t writeNoSignal(int fd, const char* data, size_t size)
{
    sigset_t pipeSet, oldSet;
    sigemptyset(&pipeSet);
    sigaddset(&pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSet, &oldSet);
    const ssize_t n = ::write(fd, data, size);
    const int err = errno;
    // The signal comes only with EPIPE. The zero time-out makes sigtimedwait return at once, and
    // the loop ends when nothing is pending any more.
    if (n < 0 && err == EPIPE) {
        const timespec zero {0, 0};
        while (sigtimedwait(&pipeSet, nullptr, &zero) == SIGPIPE) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &oldSet, nullptr);
    // The calls since the write may have changed errno, and the caller tells a full pipe from a
    // broken one by it.
    errno = err;
    return n;
}

} // namespace

ProcessResult runProcess(const ProcessRequest& request)
{
    ProcessResult result;

    const std::optional<std::string> program = resolveProgram(request);
    if (!program) {
        result.startError = request.program.empty() ? "no program named"
                                                    : "program not found: " + request.program;
        return result;
    }

    Fd outRead, outWrite, errRead, errWrite, inRead, inWrite;
    // Pairs that were not asked for stay invalid, and the valid() checks further down rely on that
    // to leave them out.
    if (!makePipe(outRead, outWrite)
        || (request.captureStderr && !makePipe(errRead, errWrite))
        || (request.input && !makePipe(inRead, inWrite))) {
        result.startError = std::string("cannot create pipes: ") + std::strerror(errno);
        return result;
    }

    // The child carries these actions out in the order they are added: the pipe ends must be
    // copied to their final numbers before closefrom closes the originals.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (request.input)
        posix_spawn_file_actions_adddup2(&actions, inRead.get(), 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outWrite.get(), 1);
    // Anything below 2 becomes 2. With stderrDescriptor 3 the child gets /dev/null as 2 and the
    // pipe as 3, and everything from 4 up is closed.
    const int errFd = request.captureStderr ? std::max(2, request.stderrDescriptor) : 2;
    if (request.captureStderr && errFd == 2) {
        posix_spawn_file_actions_adddup2(&actions, errWrite.get(), 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (request.captureStderr) {
            // dup2 onto its own number would keep close-on-exec: move it out of the way first.
            if (errWrite.get() == errFd)
                errWrite.reset(::fcntl(errFd, F_DUPFD_CLOEXEC, errFd + 1));
            posix_spawn_file_actions_adddup2(&actions, errWrite.get(), errFd);
        }
    }
    // Nothing else of ours reaches the child, whatever was opened without close-on-exec.
    posix_spawn_file_actions_addclosefrom_np(&actions, errFd + 1);
    // The program is executed after this change of directory, so a relative path holding a "/" is
    // looked up from the working directory.
    if (!request.workingDirectory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, request.workingDirectory.c_str());

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Ignored signals and the signal mask survive exec. Without this reset the child could start
    // with SIGTERM ignored or blocked, and the polite stop would have no effect.
    sigset_t defaults, none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    sigaddset(&defaults, SIGCHLD);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 means a new group whose id is the child's own pid; signalGroup depends on that.
    posix_spawnattr_setpgroup(&attr, 0);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF
                                        | POSIX_SPAWN_SETSIGMASK);

    std::vector<std::string> envStrings;
    envStrings.reserve(request.environment.size());
    for (const auto& [key, value] : request.environment)
        envStrings.push_back(key + "=" + value);
    // Pointers are taken only once envStrings is complete: a string moved by later growth would
    // leave them dangling. The argument list below is built the same way.
    std::vector<char*> envp;
    for (auto& s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStrings;
    // The child sees its name as the caller wrote it, not the path that was found.
    argStrings.push_back(request.program);
    argStrings.insert(argStrings.end(), request.arguments.begin(), request.arguments.end());
    std::vector<char*> argv;
    for (auto& s : argStrings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno.
    const int spawnError = ::posix_spawn(&pid, program->c_str(), &actions, &attr, argv.data(),
                                         envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawnError != 0) {
        result.startError = std::string("cannot start ") + *program + ": "
            + std::strerror(spawnError);
        return result;
    }
    result.started = true;
    StartedProcesses::add(pid);
    const Clock::time_point startTime = Clock::now();

    // Our copies of the child's ends go, so end of file arrives when the child's side closes.
    outWrite.reset();
    errWrite.reset();
    inRead.reset();
    // The loop reads each pipe until it is empty; on a blocking descriptor that last read would
    // hang and hold up the deadline.
    setNonBlocking(outRead.get());
    if (errRead.valid())
        setNonBlocking(errRead.get());
    if (inWrite.valid())
        setNonBlocking(inWrite.get());

    // When this is -1 the loop still notices the exit, at the latest on its next tick.
    Fd pidFd(pidfd::open(pid));

    // A view into the request's own text that shrinks from the front as the child takes it. Empty
    // input closes the pipe at once, so the child reads end of file.
    std::string_view pendingInput;
    if (request.input) {
        pendingInput = *request.input;
        if (pendingInput.empty())
            inWrite.reset();
    }

    // The exit is observed without reaping (WNOWAIT): the zombie keeps the process id and
    // with it the group id reserved, so a late signal to the group never reaches a stranger.
    bool childDone = false;
    bool reapedElsewhere = false;  // someone else in this process collected the child
    auto checkExit = [&] {
        if (childDone)
            return;
        siginfo_t info {};
        // waitid also returns 0 while the child is still running, and then si_pid stays 0; hence
        // the zeroed info and the comparison with pid.
        const int rc = ::waitid(P_PID, static_cast<id_t>(pid), &info,
                                WEXITED | WNOHANG | WNOWAIT);
        if (rc == 0 && info.si_pid == pid) {
            childDone = true;
        } else if (rc < 0 && errno == ECHILD) {
            childDone = true;
            reapedElsewhere = true;
        }
    };

    // With a timeout of 10 s and a grace of 2 s, SIGTERM goes out at 10 s, SIGKILL at 12 s, and
    // the loop gives up at 14 s unless it has ended before.
    const Clock::time_point deadline = startTime + request.timeout;
    std::optional<Clock::time_point> termSentAt;
    std::optional<Clock::time_point> killSentAt;
    bool stopping = false;  // deadline passed or cancelled

    auto signalGroup = [&](int sig) { ::kill(-pid, sig); };

    // Nothing wakes poll when the cancel flag is set, so this tick bounds how long the flag goes
    // unseen.
    constexpr milliseconds kTick(100);
    char buffer[65536];

    while (true) {
        checkExit();
        // Both conditions are needed: output may still sit in the pipes after the exit, and a
        // child may close its output and run on.
        const bool outputOpen = outRead.valid() || errRead.valid();
        if (childDone && !outputOpen)
            break;

        const Clock::time_point now = Clock::now();
        // Entered once only, so exactly one of cancelled and timedOut is set; cancelling wins when
        // both hold.
        if (!stopping) {
            const bool cancelled = request.cancel && request.cancel->load();
            if (cancelled || now >= deadline) {
                stopping = true;
                if (cancelled)
                    result.cancelled = true;
                else
                    result.timedOut = true;
                signalGroup(SIGTERM);
                termSentAt = now;
            }
        }
        if (termSentAt && !killSentAt && now >= *termSentAt + request.grace) {
            signalGroup(SIGKILL);
            killSentAt = now;
        }
        // After SIGKILL the group is gone; what still holds the pipes lives elsewhere and is
        // not waited for longer than one more grace period.
        if (killSentAt && now >= *killSentAt + request.grace)
            break;

        // How long poll may sleep: until the next thing that must happen.
        Clock::time_point wake = now + kTick;
        if (!stopping)
            wake = std::min(wake, deadline);
        else if (!killSentAt)
            wake = std::min(wake, *termSentAt + request.grace);
        else
            wake = std::min(wake, *killSentAt + request.grace);
        // The cast cuts off fractions: with 0.4 ms left it gives 0, and poll would return at once
        // again and again. The added 1 makes it sleep past the moment.
        const int waitMs = static_cast<int>(std::max<long long>(
            0, std::chrono::duration_cast<milliseconds>(wake - now).count() + 1));

        pollfd fds[4];
        int n = 0;
        // An index of -1 means that the pipe is not polled in this turn.
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outRead.valid()) {
            outIndex = n;
            fds[n++] = {outRead.get(), POLLIN, 0};
        }
        if (errRead.valid()) {
            errIndex = n;
            fds[n++] = {errRead.get(), POLLIN, 0};
        }
        if (inWrite.valid()) {
            inIndex = n;
            fds[n++] = {inWrite.get(), POLLOUT, 0};
        }
        // The pidfd wakes the loop when the child exits; checkExit at the top picks it up.
        if (pidFd.valid() && !childDone)
            fds[n++] = {pidFd.get(), POLLIN, 0};
        const int ready = ::poll(fds, static_cast<nfds_t>(n), waitMs);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (ready == 0)
            continue;

        auto drain = [&](int index, Fd& fd, bool isOut) {
            // When the writer has closed, poll may report POLLHUP alone, and reading on is what
            // finds the remaining bytes and then the end of file.
            if (index < 0 || !(fds[index].revents & (POLLIN | POLLHUP | POLLERR)))
                return;
            while (true) {
                const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
                if (got > 0) {
                    // With a callback, result.out gets nothing. The view points into the shared
                    // buffer, which the next read overwrites, so the callback must copy what it
                    // keeps.
                    if (isOut && request.onStdout)
                        request.onStdout(std::string_view(buffer, static_cast<size_t>(got)));
                    else
                        (isOut ? result.out : result.err).append(buffer, static_cast<size_t>(got));
                    continue;
                }
                if (got < 0 && errno == EINTR)
                    continue;
                if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                    return;
                fd.reset();  // end of file or a read error
                return;
            }
        };
        drain(outIndex, outRead, true);
        drain(errIndex, errRead, false);

        if (inIndex >= 0 && fds[inIndex].revents) {
            // The child has closed its standard input; what was not yet written is dropped, and
            // the run goes on.
            if (fds[inIndex].revents & (POLLERR | POLLHUP)) {
                inWrite.reset();
            } else {
                // A write may take only part. Of 100000 bytes, a pipe with room for 65536 leaves
                // 34464 for the next turn that finds it writable.
                const ssize_t wrote = writeNoSignal(inWrite.get(), pendingInput.data(),
                                                    pendingInput.size());
                if (wrote > 0)
                    pendingInput.remove_prefix(static_cast<size_t>(wrote));
                else if (wrote < 0 && errno != EAGAIN && errno != EINTR)
                    inWrite.reset();
                // Closing after the last byte is what tells the child that its input has ended.
                if (pendingInput.empty())
                    inWrite.reset();
            }
        }
    }

    outRead.reset();
    errRead.reset();
    inWrite.reset();

    // The loop can also end by giving up or by a poll error, so the state is looked at once more
    // before choosing how to reap.
    checkExit();
    if (!childDone) {
        // Still running after SIGKILL (stuck in the kernel): reap it elsewhere when it ends,
        // the caller does not wait for it.
        std::thread([pid] {
            // The thread outlives this call, so it holds only a copy of pid and touches neither
            // request nor result.
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            StartedProcesses::release(pid);
        }).detach();
        return result;
    }
    // The exit status went to whoever collected the child, so neither exited nor signalled is set
    // here.
    if (reapedElsewhere) {
        StartedProcesses::release(pid);
        return result;
    }

    int status = 0;
    // The child is known to have exited, so this collects its status without a real wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    StartedProcesses::release(pid);
    if (WIFEXITED(status)) {
        result.exited = true;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.signalled = true;
        result.signal = WTERMSIG(status);
    }
    return result;
}

} // namespace vesk
