// Programs in real pseudo-terminals: their output in the model, their exit status, input, size,
// environment and take-down.
#include "platform/terminal/terminal_model.h"
#include "platform/terminal/terminal_session.h"
#include "support/processes.h"
#include "support/wait.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <filesystem>
#include <optional>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;

namespace {

const QStringList kEnv { QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color"),
                         QStringLiteral("LANG=C.UTF-8") };

bool startShell(TerminalSession& s, const QString& script, const QStringList& env = kEnv,
                const QString& cwd = {})
{
    return s.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), script }, env, cwd);
}

using test::waitFor;

// Records every finished() report of a session.
struct ExitSpy {
    std::vector<std::optional<int>> reports;
    explicit ExitSpy(TerminalSession* s)
    {
        QObject::connect(s, &TerminalSession::finished, [this](std::optional<int> st) { reports.push_back(st); });
    }
    bool isEmpty() const { return reports.empty(); }
};

std::optional<int> waitFinished(ExitSpy& spy, int ms = 10000)
{
    if (!waitFor([&] { return !spy.isEmpty(); }, ms))
        return std::nullopt;
    EXPECT_EQ(spy.reports.size(), 1u);
    return spy.reports.front();
}

// Waits for the file at `path`, running no events meanwhile (as a busy loop would); whether it
// appeared within `ms`.
bool appearsWithoutEvents(const QString& path, int ms)
{
    QElapsedTimer waited;
    waited.start();
    while (!QFile::exists(path) && waited.elapsed() < ms)
        ::usleep(20 * 1000);
    return QFile::exists(path);
}

} // namespace

TEST(TerminalSession, OutputReachesTheModelBeforeTheExitIsReported)
{
    struct Case {
        const char* script;
        QStringList firstLines;
        int exitCode;
    };
    const Case cases[] = {
        { "printf '\\033[1mbold\\033[0m\\r\\nsecond'; exit 3", { "bold", "second" }, 3 },
        { "printf 'one\\ntwo'", { "one", "two" }, 0 }, // the pty turns LF into CR LF
        { "printf '\\033]0;my title\\007x'", { "x" }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TerminalSession s(40, 4);
        ExitSpy spy(&s);
        ASSERT_TRUE(startShell(s, QString::fromUtf8(c.script)));
        EXPECT_GT(s.pid(), 0);
        const std::optional<int> status = waitFinished(spy);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), c.exitCode);
        EXPECT_EQ(s.visibleLines().mid(0, c.firstLines.size()), c.firstLines);
        EXPECT_FALSE(s.isRunning());
    }
}

TEST(TerminalSession, FloodOfOutputIsReadCompletely)
{
    TerminalSession s(20, 3);
    ExitSpy spy(&s);
    ASSERT_TRUE(startShell(s, QStringLiteral("i=0; while [ $i -lt 20000 ]; do i=$((i+1)); echo $i; done")));
    ASSERT_TRUE(waitFinished(spy).has_value());
    EXPECT_EQ(s.visibleLines(), (QStringList { "19999", "20000", "" }));
    EXPECT_EQ(s.model()->scrollbackSize(), 10000);
}

TEST(TerminalSession, AStreamThatStopsIsShownToItsEndWhileTheProgramRuns)
{
    // While output streams the reader hands it over a few milliseconds' worth at a time: what
    // came last before the program fell silent (it still runs and keeps the terminal open, so
    // no end of output comes either) reaches the model all the same: a flood, a line written
    // right after one just handed over, and output after a quiet spell.
    struct Case {
        const char* script;
        const char* last;
    };
    const Case cases[] = {
        { "seq 1 60000; sleep 30", "60000" },
        { "python3 -c 'import os, time\nos.write(1, b\"first\\n\"); time.sleep(0.001)\n"
          "os.write(1, b\"second\\n\"); time.sleep(30)'",
          "second" },
        { "seq 1 60000; sleep 0.3; echo LATE; sleep 30", "LATE" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        TerminalSession s(20, 3);
        ASSERT_TRUE(startShell(s, QString::fromUtf8(c.script)));
        // The loop sleeps until an event comes, as the application's does: it takes what the
        // reader hands over at once, before the next line comes.
        QTimer tick;
        tick.start(50);
        QDeadlineTimer deadline(20000);
        while (!s.visibleLines().contains(QString::fromUtf8(c.last)) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        EXPECT_TRUE(s.visibleLines().contains(QString::fromUtf8(c.last))) << s.visibleLines().join('|').toStdString();
        EXPECT_TRUE(s.isRunning());
        s.terminate();
    }
}

TEST(TerminalSession, OutputThatWaitsIsReadAsOneSlicePerTurn)
{
    // The program writes 8 KiB (less than the terminal holds without a reader) and says so
    // through a file while the session reads nothing (no events run): the terminal then holds
    // it all, and the reads of one turn take it as one slice, where one read at a time would
    // feed the model about 4 KiB per turn.
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("written"));
    TerminalSession s(80, 4);
    int feeds = 0;
    QObject::connect(s.model(), &TerminalModel::damaged, [&] { ++feeds; });
    ASSERT_TRUE(startShell(s, QStringLiteral("head -c 8192 /dev/zero | tr '\\0' a; printf END; : > '%1'; sleep 30")
                                  .arg(flag)));
    ASSERT_TRUE(appearsWithoutEvents(flag, 20000));
    ASSERT_TRUE(waitFor([&] { return s.visibleLines().join(QString()).contains(QLatin1String("END")); }, 10000));
    EXPECT_EQ(feeds, 1);
    s.terminate();
}

TEST(TerminalSession, OutputIsReadAheadWhileTheLoopIsBusy)
{
    // The program writes 512 KiB, far more than the terminal holds without a reader, while the
    // session's loop runs no events (as while the window paints): it is not held up, and what
    // it wrote reaches the model once the loop runs.
    QTemporaryDir dir;
    const QString flag = dir.filePath(QStringLiteral("written"));
    TerminalSession s(80, 4);
    ASSERT_TRUE(startShell(s, QStringLiteral("head -c 524288 /dev/zero | tr '\\0' a; printf END; : > '%1'; sleep 30")
                                  .arg(flag)));
    EXPECT_TRUE(appearsWithoutEvents(flag, 30000)) << "the program was held up while the loop was busy";
    EXPECT_TRUE(waitFor([&] { return s.visibleLines().join(QString()).contains(QLatin1String("END")); }, 20000));
    s.terminate();
}

TEST(TerminalSession, ProgramSeesEnvironmentDirectoryAndSize)
{
    QTemporaryDir dir;
    TerminalSession s(33, 7);
    ExitSpy spy(&s);
    QStringList env = kEnv;
    env << QStringLiteral("VESK_PROBE=hello world");
    ASSERT_TRUE(startShell(s, QStringLiteral("echo \"$VESK_PROBE|$TERM|$(pwd)|$(stty size)|${HOME:-nohome}\""), env,
                           dir.path()));
    ASSERT_TRUE(waitFinished(spy).has_value());
    const QString expected = QStringLiteral("hello world|xterm-256color|") + QDir(dir.path()).canonicalPath()
        + QStringLiteral("|7 33|nohome");
    EXPECT_EQ(s.visibleLines().join(QString()).trimmed(), expected);
}

TEST(TerminalSession, InputAndResizeReachTheProgram)
{
    TerminalSession s(40, 5);
    ExitSpy spy(&s);
    ASSERT_TRUE(startShell(s, QStringLiteral("stty -echo; read a; echo \"got:$a\"; read b; stty size")));
    s.send("hello\r");
    ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("got:hello")); }));
    s.resize(100, 30);
    s.send("\r");
    ASSERT_TRUE(waitFinished(spy).has_value());
    EXPECT_TRUE(s.visibleLines().contains(QStringLiteral("30 100"))) << s.visibleLines().join('|').toStdString();
    EXPECT_EQ(s.columns(), 100);
}

TEST(TerminalSession, BracketedPasteArrivesAsOneFilteredWrite)
{
    TerminalSession s(80, 5);
    ExitSpy spy(&s);
    // Raw mode, so the program receives the bytes exactly; od shows them. The program asks for
    // bracketed paste first.
    ASSERT_TRUE(startShell(s, QStringLiteral("stty raw -echo; printf '\\033[?2004h'; echo ready; head -c 15 | od -An -c")));
    ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("ready")); }));
    s.sendPaste(QString::fromUtf8("a\rb\x1b\n"));
    ASSERT_TRUE(waitFinished(spy).has_value());
    const QString screen = s.visibleLines().join(QLatin1Char(' ')).simplified();
    EXPECT_EQ(screen, QStringLiteral("ready 033 [ 2 0 0 ~ a b \\n 033 [ 2 0 1 ~")) << screen.toStdString();
}

TEST(TerminalSession, TerminateEndsTheProgramAndItsGroup)
{
    TerminalSession s(40, 5);
    ExitSpy spy(&s);
    ASSERT_TRUE(startShell(s, QStringLiteral("sleep 30 & echo started; wait")));
    ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("started")); }));
    s.terminate();
    const std::optional<int> status = waitFinished(spy);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGTERM);
}

TEST(TerminalSession, ProgramIgnoringSigtermIsKilledAfterTheGracePeriod)
{
    TerminalSession s(40, 5);
    ExitSpy spy(&s);
    ASSERT_TRUE(startShell(s, QStringLiteral("trap '' TERM; echo ready; while :; do sleep 1; done")));
    ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("ready")); }));
    s.terminate();
    const std::optional<int> status = waitFinished(spy, TerminalSession::KillGraceMs + 5000);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGKILL);
}

TEST(TerminalSession, ProgramThatCannotRunExitsWith127)
{
    TerminalSession s(60, 4);
    ExitSpy spy(&s);
    ASSERT_TRUE(s.start(QStringLiteral("/nonexistent/program"), {}, kEnv));
    const std::optional<int> status = waitFinished(spy);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 127);
    EXPECT_TRUE(s.visibleLines().join(QString()).contains(QStringLiteral("Could not start /nonexistent/program")));
    EXPECT_FALSE(s.start(QStringLiteral("/bin/true"), {}, kEnv)); // one child per session
}

TEST(TerminalSession, ProgramOwnsItsTerminalAndItsSignals)
{
    // The program leads its own session on the terminal: it has a controlling terminal, it is
    // the foreground group (so Ctrl-C reaches it as SIGINT) and the signals the application
    // ignores are back to their default.
    TerminalSession s(80, 6);
    ExitSpy spy(&s);
    const auto before = std::signal(SIGPIPE, SIG_IGN); // as the application has it
    const bool started = startShell(s, QStringLiteral(
        "echo \"ctty:$(tty </dev/tty >/dev/null 2>&1 && echo yes || echo no)"
        " leader:$(ps -o sid= -p $$ | tr -d ' ')=$$"
        " pipe:$(( 0x$(grep SigIgn /proc/$$/status | cut -f2) & 4096 ))\"; echo ready; sleep 30"));
    std::signal(SIGPIPE, before);
    ASSERT_TRUE(started);
    ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("ready")); }));
    const QString line = s.visibleLines().join(QLatin1Char(' '));
    EXPECT_TRUE(line.contains(QStringLiteral("ctty:yes"))) << line.toStdString();
    const QRegularExpression leader(QStringLiteral(R"(leader:(\d+)=(\d+))"));
    const auto m = leader.match(line);
    ASSERT_TRUE(m.hasMatch()) << line.toStdString();
    EXPECT_EQ(m.captured(1), m.captured(2));
    EXPECT_TRUE(line.contains(QStringLiteral("pipe:0 "))) << line.toStdString();
    // Ctrl-C once sleep runs: a SIGINT that comes while the shell is still starting it is
    // caught by the shell's copy before it becomes sleep (and lost there), and the shell acts
    // on its own only after sleep ends.
    ASSERT_TRUE(waitFor([&] {
        for (pid_t pid : test::runningWith({"sleep", "30"}))
            if (const auto entry = processEntry(pid); entry && entry->sid == s.pid())
                return true;
        return false;
    })) << "sleep never ran";
    s.send("\x03");
    const std::optional<int> status = waitFinished(spy);
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(WIFSIGNALED(*status));
    EXPECT_EQ(WTERMSIG(*status), SIGINT);
}

TEST(TerminalSession, ProgramIsLookedUpOnTheGivenPathAndFailuresSayWhy)
{
    QTemporaryDir bin;
    QFile tool(bin.path() + QStringLiteral("/vesk-probe-tool"));
    ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
    tool.write("#!/bin/sh\necho \"probe ran in $(pwd)\"\n");
    tool.close();
    tool.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QTemporaryDir work;
    const QStringList env{QStringLiteral("PATH=/nonexistent:") + bin.path(), QStringLiteral("TERM=xterm-256color")};
    struct Case {
        QString program;
        QString cwd;
        std::optional<int> code;
        QString shown;
    };
    const Case cases[] = {
        // Found on the environment's path, not on ours; runs in the working folder.
        {QStringLiteral("vesk-probe-tool"), work.path(), 0, QStringLiteral("probe ran in ") + QDir(work.path()).canonicalPath()},
        {QStringLiteral("vesk-no-such-tool"), work.path(), 127, QStringLiteral("Could not start vesk-no-such-tool")},
        {QStringLiteral("vesk-probe-tool"), work.path() + QStringLiteral("/missing"), 127,
         QStringLiteral("Could not start vesk-probe-tool: No such file or directory")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program.toStdString() + " in " + c.cwd.toStdString());
        TerminalSession s(100, 4);
        ExitSpy spy(&s);
        ASSERT_TRUE(s.start(c.program, {}, env, c.cwd));
        const std::optional<int> status = waitFinished(spy);
        ASSERT_TRUE(status.has_value());
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), *c.code);
        EXPECT_TRUE(s.visibleLines().join(QString()).contains(c.shown)) << s.visibleLines().join('|').toStdString();
    }
}

TEST(TerminalSession, SessionDestroyedWhileRunningLeavesNoChildBehind)
{
    pid_t pid = 0;
    {
        TerminalSession s(40, 5);
        ASSERT_TRUE(startShell(s, QStringLiteral("echo up; sleep 30")));
        ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("up")); }));
        pid = s.pid();
    }
    // Reaped by the session's stand-in once it ends (SIGTERM was sent at destruction).
    EXPECT_TRUE(waitFor([&] { return ::kill(pid, 0) != 0; }, 20000));
}

// A session destroyed while its program ignores SIGTERM hands the program on. When the
// application ends within the grace period, its end still waits out the grace, kills the group
// and collects the leader, and the follow-up leaves no timer or process descriptor behind.
TEST(TerminalSession, OrphanIgnoringSigtermIsKilledWhenTheApplicationEnds)
{
    auto pidfds = [] {
        int n = 0;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            n += std::filesystem::read_symlink(fd.path(), ec).string() == "anon_inode:[pidfd]";
        }
        return n;
    };
    const int before = pidfds();
    pid_t pid = 0;
    {
        TerminalSession s(40, 5);
        ASSERT_TRUE(startShell(s, QStringLiteral("trap '' TERM HUP; sleep 300 & echo ready; while :; do sleep 1; done")));
        ASSERT_TRUE(waitFor([&] { return s.visibleLines().contains(QStringLiteral("ready")); }));
        pid = s.pid();
    }
    EXPECT_EQ(TerminalSession::orphanCount(), 1);
    EXPECT_EQ(::kill(pid, 0), 0); // it ignored the request

    TerminalSession::finishOrphans(); // what the application's end runs
    EXPECT_EQ(TerminalSession::orphanCount(), 0);
    EXPECT_TRUE(waitFor([&] { return ::kill(-pid, 0) != 0 && errno == ESRCH; }, 20000));
    EXPECT_EQ(pidfds(), before);
}

// A shell with job control starts each job in a process group of its own, within the session the
// program leads: such a job goes with the program when its session is destroyed, even when it
// ignores every request to stop.
TEST(TerminalSession, AJobInAGroupOfItsOwnGoesWithTheProgram)
{
    pid_t pid = 0;
    pid_t job = 0;
    {
        TerminalSession s(60, 5);
        ASSERT_TRUE(startShell(s, QStringLiteral("set -m; sh -c 'trap \"\" TERM HUP; echo job:$$; exec sleep 300' & "
                                                 "while :; do sleep 1; done")));
        const QRegularExpression shown(QStringLiteral("job:(\\d+)"));
        ASSERT_TRUE(waitFor([&] {
            const auto match = shown.match(s.visibleLines().join(QChar('\n')));
            job = match.hasMatch() ? match.captured(1).toInt() : 0;
            return job > 0;
        }));
        pid = s.pid();
        const std::optional<ProcessEntry> entry = processEntry(job);
        ASSERT_TRUE(entry);
        ASSERT_NE(entry->pgid, pid) << "a group of its own";
        ASSERT_EQ(entry->sid, pid);
    }
    EXPECT_TRUE(test::running(job));
    TerminalSession::finishOrphans(); // what the application's end runs
    EXPECT_TRUE(waitFor([&] { return !test::running(job); }, 20000));
}
