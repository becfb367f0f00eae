#pragma once
// What the benches that run the whole application share: its allocator and environment before
// the application object is made, the clock, a board file of a data root, a fresh process per
// measurement, and watches on the main thread's loop and on the first paint.
#include "board/board.h"
#include "board/board_json.h"
#include "common/record_text.h"
#include "common/std/heap.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QObject>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace vesk::bench {

// The allocator as main() sets it, so that a bench running the window or the canvas in its own
// process measures the memory behaviour of the application (first thing, before any window).
inline void applicationHeap()
{
    if (!Heap::keepLargeBlocks() || !Heap::fewArenas())
        std::fprintf(stderr, "the allocator refused the application's settings: figures are of another allocator\n");
}

// Qt's offscreen platform unless a platform or a display (X or Wayland) is named.
inline void offscreenWithoutDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Offscreen unless a display is named; HOME and the data root in `root`; the web engine
// without its sandbox when run as root (it refuses the sandbox to root; the application itself
// never turns it off).
inline void privateApplicationEnvironment(const QTemporaryDir& root)
{
    offscreenWithoutDisplay();
    const QString home = root.path() + QStringLiteral("/home");
    const QString data = root.path() + QStringLiteral("/vhome");
    QDir().mkpath(home);
    QDir().mkpath(data);
    qputenv("HOME", home.toUtf8());
    qputenv("VESK_HOME", data.toUtf8());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The steady clock in nanoseconds: the same in a parent and the child it starts.
inline std::int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The most memory this process has held at once (its peak resident set), in MB.
inline double peakMegabytes()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0;
}

// The CPU time the calling thread has used, in nanoseconds.
inline std::int64_t threadCpuNs()
{
    timespec t {};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return std::int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Writes `board` into the boards folder of the data root `home` (made when missing).
inline bool writeBoardFile(const QString& home, const Board& board)
{
    const QString dir = home + QStringLiteral("/boards");
    QDir().mkpath(dir);
    const auto bytes = encodeBoard(board);
    QFile f(dir + QLatin1Char('/') + QString::fromStdString(uuidText(board.id)) + QStringLiteral(".json"));
    if (!bytes || !f.open(QIODevice::WriteOnly))
        return false;
    return f.write(bytes->data(), static_cast<qint64>(bytes->size())) == static_cast<qint64>(bytes->size());
}

// Starts this program (`self`) again as "self --child <start> <args...>" with `home` as its
// VESK_HOME, <start> being nowNs() just before; waits for it and returns what it printed, or
// nothing when it failed.
inline std::optional<std::string> runChild(const char* self, const QString& home, std::initializer_list<std::string> args)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    std::vector<std::string> argv{self, "--child", std::to_string(nowNs())};
    argv.insert(argv.end(), args);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(fds[1], 1);
        ::close(fds[0]);
        ::setenv("VESK_HOME", home.toLocal8Bit().constData(), 1);
        std::vector<char*> raw;
        for (std::string& a : argv)
            raw.push_back(a.data());
        raw.push_back(nullptr);
        ::execv(self, raw.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// The first paint of the object it filters; with `leave`, the loop is left right after it
// (exit(), not quit(): quit() asks the windows to close, and the window's close guard may ask
// the user about work still running).
struct FirstPaint : QObject {
    std::int64_t at = 0;
    // The CPU time the whole process (every thread) had used by then, in nanoseconds.
    std::int64_t cpuNs = 0;
    bool leave = false;
    explicit FirstPaint(bool leaveLoop = false) : leave(leaveLoop) {}
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint && !at) {
            at = nowNs();
            timespec cpu {};
            ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
            cpuNs = std::int64_t(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
            if (leave)
                QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        }
        return false;
    }
};

// Ticks every millisecond on the main thread once started: the first tick is the loop's first
// turn (the first moment the window could answer the user), with the main thread's CPU time
// then; the longest gap between two ticks is the longest the main thread was busy in one go,
// and `worstCpu` the most CPU time it used between two ticks (which a busy machine, unlike
// the gap, does not stretch).
struct LoopWatch : QObject {
    QTimer tick;
    std::int64_t firstTurn = 0, firstTurnCpu = 0, last = 0, worst = 0, lastCpu = 0, worstCpu = 0;
    LoopWatch()
    {
        tick.setInterval(1);
        tick.setTimerType(Qt::PreciseTimer);
        connect(&tick, &QTimer::timeout, this, [this] {
            const std::int64_t now = nowNs();
            if (!firstTurn) {
                firstTurn = now;
                firstTurnCpu = threadCpuNs();
            }
            const std::int64_t cpu = threadCpuNs();
            if (last) {
                worst = std::max(worst, now - last);
                worstCpu = std::max(worstCpu, cpu - lastCpu);
            }
            last = now;
            lastCpu = cpu;
        });
    }
    // Starts afresh: the worst gap from now on.
    void start()
    {
        last = nowNs();
        lastCpu = threadCpuNs();
        worst = worstCpu = 0;
        tick.start();
    }
};

} // namespace vesk::bench
