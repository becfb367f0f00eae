// Idle cost of the whole application: the real program (bin/vesk beside this bench's folder,
// or $VESK_APP) on a board of 50 idle shells, then on an empty board, each in a fresh data
// root. After the board has settled it prints, per case: CPU of the whole process tree
// (application, web-engine helpers, shells) per 30 s, how many web-engine processes run, the
// resident memory of the application with its web-engine helpers and of the whole tree, and
// the application's resident step per console. When tmux is installed, the same 50 shells
// as windows of one tmux session are measured beside it as the anchor. The shells are live login
// shells waiting at their prompts; the run fails (exit status 1) when one never starts or ends.
//
// It runs under $DISPLAY, or starts its own Xvfb when there is none.
//
//   bench_idle_cost [--seconds N] [--settle N] [--consoles N]
#include "app_process.h"
#include "board/board.h"
#include "own_display.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace vesk;
using bench::Proc;
using bench::processes;
using bench::tree;

namespace {

bool isWebEngine(const Proc& p) { return p.name.startsWith(QLatin1String("QtWebEngine")); }

struct Figures {
    double cpuMsPer30s = 0;
    int webEngine = 0;
    double appMb = 0;    // the application and its web-engine helpers
    double treeMb = 0;   // everything, shells included
    double mainMb = 0;   // the application's own process
};

// CPU of `root`'s tree over `seconds`, then its memory.
Figures measure(qint64 root, int seconds)
{
    const double tick = 1000.0 / double(::sysconf(_SC_CLK_TCK));
    const QHash<qint64, Proc> before = tree(root);
    QThread::sleep(seconds);
    const QHash<qint64, Proc> after = tree(root);
    // Processes that came or went meanwhile count with what they used in the window only.
    qint64 used = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        used += (it->ticks + it->childTicks) - (before.contains(it.key()) ? before[it.key()].ticks + before[it.key()].childTicks : 0);
    Figures f;
    f.cpuMsPer30s = used * tick * 30.0 / seconds;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        f.treeMb += it->rssKb / 1024.0;
        if (it.key() == root || isWebEngine(*it))
            f.appMb += it->rssKb / 1024.0;
        if (it.key() == root)
            f.mainMb = it->rssKb / 1024.0;
        if (isWebEngine(*it))
            ++f.webEngine;
    }
    return f;
}

// A data root with one board of `consoles` live shells on a repository with one commit.
bool fill(const QString& root, int consoles)
{
    const QString repo = bench::makeRepository(root);
    Board b = Board::make();
    b.name = QStringLiteral("Idle");
    b.repo = QUrl::fromLocalFile(repo + QLatin1Char('/'));
    for (int i = 0; i < consoles; ++i)
        b.tiles.push_back(bench::shellTile(QStringLiteral("Shell %1").arg(i + 1), repo,
                                           QRectF(11000 + (i % 10) * 520, 11000 + (i / 10) * 360, 500, 340)));
    return bench::saveBoard(root, b);
}

void print(const char* label, const Figures& f)
{
    std::printf("%-28s CPU %8.1f ms / 30 s (%.3f %% of a core), web-engine processes %d, "
                "app+web RSS %6.1f MB (main %6.1f MB), whole tree %6.1f MB\n",
                label, f.cpuMsPer30s, f.cpuMsPer30s / 300.0, f.webEngine, f.appMb, f.mainMb, f.treeMb);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication qapp(argc, argv);
    int seconds = 10, settle = 20, consoles = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string a = argv[i];
        if (a == "--seconds")
            seconds = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--settle")
            settle = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--consoles")
            consoles = std::max(1, std::atoi(argv[i + 1]));
    }
    const QString app = bench::applicationPath();
    if (app.isEmpty()) {
        std::fprintf(stderr, "no application beside the bench (set VESK_APP)\n");
        return 1;
    }

    // A display: the one given, or an Xvfb of our own.
    const pid_t xvfb = bench::ownDisplay();
    if (xvfb < 0) {
        std::fprintf(stderr, "no display and no Xvfb\n");
        return 1;
    }

    std::printf("idle cost, %d s measured after %d s settling, %d consoles\n", seconds, settle, consoles);
    const QString shell = bench::loginShell();
    Figures full, empty;
    for (const int n : {consoles, 0}) {
        QTemporaryDir home;
        if (!fill(home.path(), n)) {
            std::fprintf(stderr, "FAILED: cannot write the board\n");
            bench::stopDisplay(xvfb);
            return 1;
        }
        const pid_t pid = bench::startApplication(app, home.path());
        // Settled: every shell is up, then a little more. The figures only stand for live shells:
        // a console that never started, or ended before or while it was measured, fails the run.
        int up = 0;
        for (int i = 0; i < 600 && (up = bench::runningBelow(pid, shell)) < n; ++i)
            QThread::msleep(100);
        if (up < n) {
            std::fprintf(stderr, "FAILED: %d of %d shells (%s) run under the application after 60 s\n", up, n,
                         qPrintable(shell));
            bench::stopApplication(pid);
            bench::stopDisplay(xvfb);
            return 1;
        }
        QThread::sleep(settle);
        const Figures f = measure(pid, seconds);
        const int still = bench::runningBelow(pid, shell);
        bench::stopApplication(pid);
        if (still < n) {
            std::fprintf(stderr, "FAILED: only %d of %d shells still run after the measurement: consoles ended\n",
                         still, n);
            bench::stopDisplay(xvfb);
            return 1;
        }
        print(n ? "board of shells:" : "empty board:", f);
        if (n)
            std::printf("%-28s %d of %d shells (%s) running before and after\n", "", still, n, qPrintable(shell));
        (n ? full : empty) = f;
    }
    std::printf("application's resident step per console: %.1f kB (main process %.1f kB)\n",
                (full.appMb - empty.appMb) * 1024 / consoles, (full.mainMb - empty.mainMb) * 1024 / consoles);

    const QString tmux = QStandardPaths::findExecutable(QStringLiteral("tmux"));
    if (!tmux.isEmpty()) {
        // The shells start as the application's do: in a fresh home (the user's own start-up
        // files would keep them busy for a while), and are measured after the same settling.
        QTemporaryDir dir;
        const QString socket = dir.path() + QStringLiteral("/tmux");
        const QString home = dir.path() + QStringLiteral("/home");
        QDir().mkpath(home);
        const QStringList base{QStringLiteral("-S"), socket, QStringLiteral("-f"), QStringLiteral("/dev/null")};
        bench::run(tmux, base + QStringList{QStringLiteral("new-session"), QStringLiteral("-d"), shell}, home, home);
        for (int i = 1; i < consoles; ++i)
            bench::run(tmux, base + QStringList{QStringLiteral("new-window"), QStringLiteral("-d"), shell}, home, home);
        QProcess pid;
        pid.start(tmux, base + QStringList{QStringLiteral("display-message"), QStringLiteral("-p"), QStringLiteral("#{pid}")});
        pid.waitForFinished(5000);
        const qint64 server = pid.readAllStandardOutput().trimmed().toLongLong();
        if (server <= 0) {
            std::printf("tmux: installed but no server started, no anchor\n");
            bench::stopDisplay(xvfb);
            return 0;
        }
        QThread::sleep(settle);
        std::fprintf(stderr, "tmux server %lld, %d processes, %d of them %s\n", server, int(tree(server).size()),
                     bench::runningBelow(server, shell), qPrintable(QFileInfo(shell).fileName()));
        Figures t = measure(server, seconds);
        const Proc own = processes().value(server);
        t.mainMb = own.rssKb / 1024.0;
        std::printf("%-28s CPU %8.1f ms / 30 s, server RSS %6.1f MB, whole tree %6.1f MB\n", "tmux, same shells:",
                    t.cpuMsPer30s, t.mainMb, t.treeMb);
        if (t.cpuMsPer30s > 0)
            std::printf("board of shells / tmux: %.1fx CPU\n", full.cpuMsPer30s / t.cpuMsPer30s);
        else
            std::printf("tmux used less than one clock tick (%.0f ms) in %d s: no ratio\n",
                        1000.0 / double(::sysconf(_SC_CLK_TCK)), seconds);
        bench::run(tmux, base + QStringList{QStringLiteral("kill-server")});
    } else {
        std::printf("tmux: not installed, no anchor (the CPU goal stands alone)\n");
    }
    bench::stopDisplay(xvfb);
    return 0;
}
