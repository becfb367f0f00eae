// Idle cost of the whole application: the real program (bin/vesk beside this bench's folder,
// or $VESK_APP) on a board of 50 idle shells, then on an empty board, each in a fresh data
// root. After the board has settled it prints, per case: CPU of the whole process tree
// (application, web-engine helpers, shells) per 30 s, how many web-engine processes run, the
// resident memory of the application with its web-engine helpers and of the whole tree, and
// the application's resident step per console. When tmux is installed, the same 50 shells
// as windows of one tmux session are measured beside it as the anchor.
//
// It runs under $DISPLAY, or starts its own Xvfb when there is none.
//
//   bench_idle_cost [--seconds N] [--settle N] [--consoles N]
#include "board/board.h"
#include "board/board_json.h"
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

namespace {

struct Proc {
    qint64 ppid = 0;
    QString name;
    qint64 ticks = 0;       // utime + stime
    qint64 childTicks = 0;  // cutime + cstime: children already waited for
    qint64 rssKb = 0;
};

QHash<qint64, Proc> processes()
{
    QHash<qint64, Proc> out;
    const long page = ::sysconf(_SC_PAGESIZE) / 1024;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        const QList<QByteArray> f = line.mid(close + 2).split(' ');
        // Fields after the name: state(0) ppid(1) ... utime(11) stime(12) cutime(13) cstime(14) ... rss(21)
        if (f.size() < 22)
            continue;
        Proc p;
        p.name = QString::fromUtf8(line.mid(open + 1, close - open - 1));
        p.ppid = f[1].toLongLong();
        p.ticks = f[11].toLongLong() + f[12].toLongLong();
        p.childTicks = f[13].toLongLong() + f[14].toLongLong();
        p.rssKb = f[21].toLongLong() * page;
        out.insert(pid, p);
    }
    return out;
}

// `root` and every process below it.
QHash<qint64, Proc> tree(qint64 root)
{
    const QHash<qint64, Proc> all = processes();
    QHash<qint64, Proc> out;
    for (auto it = all.cbegin(); it != all.cend(); ++it) {
        for (qint64 p = it.key(); p > 1; p = all.value(p).ppid) {
            if (p == root) {
                out.insert(it.key(), it.value());
                break;
            }
            if (!all.contains(p))
                break;
        }
    }
    return out;
}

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

int shellsBelow(qint64 root, const QString& shell)
{
    int n = 0;
    const QString name = QFileInfo(shell).fileName().left(15);
    for (const Proc& p : tree(root))
        if (p.name == name)
            ++n;
    return n;
}

QString loginShell()
{
    const char* s = std::getenv("SHELL");
    return s && *s ? QString::fromLocal8Bit(s) : QStringLiteral("/bin/sh");
}

bool run(const QString& program, const QStringList& args, const QString& dir = {}, const QString& home = {})
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    if (!home.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        p.setProcessEnvironment(env);
    }
    p.start(program, args);
    return p.waitForFinished(30000) && p.exitCode() == 0;
}

// A data root with one board of `consoles` shells on a repository with one commit.
void fill(const QString& home, int consoles)
{
    const QString repo = home + QStringLiteral("/repo");
    QDir().mkpath(repo);
    run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}, repo);
    QFile readme(repo + QStringLiteral("/README"));
    readme.open(QIODevice::WriteOnly);
    readme.write("idle\n");
    readme.close();
    run(QStringLiteral("git"), {QStringLiteral("add"), QStringLiteral(".")}, repo);
    run(QStringLiteral("git"), {QStringLiteral("-c"), QStringLiteral("user.name=b"), QStringLiteral("-c"),
                                QStringLiteral("user.email=b@b"), QStringLiteral("commit"), QStringLiteral("-qm"),
                                QStringLiteral("one")},
        repo);

    Board b = Board::make();
    b.name = QStringLiteral("Idle");
    b.repo = QUrl::fromLocalFile(repo + QLatin1Char('/'));
    for (int i = 0; i < consoles; ++i) {
        Tile t;
        t.kind = QStringLiteral("shell");
        t.title = QStringLiteral("Shell %1").arg(i + 1);
        t.cwd = repo;
        t.frame = QRectF(11000 + (i % 10) * 520, 11000 + (i / 10) * 360, 500, 340);
        b.tiles.push_back(std::move(t));
    }
    const QString dir = home + QStringLiteral("/vhome/boards");
    QDir().mkpath(dir);
    const auto bytes = encodeBoard(b);
    QFile f(dir + QLatin1Char('/') + b.id.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".json"));
    if (bytes && f.open(QIODevice::WriteOnly))
        f.write(bytes->data(), static_cast<qint64>(bytes->size()));
}

pid_t startApp(const QString& app, const QString& home)
{
    const QString xdg = home + QStringLiteral("/xdg");
    QDir().mkpath(xdg);
    QFile::setPermissions(xdg, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(home + QStringLiteral("/home"));
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", QFile::encodeName(home + QStringLiteral("/home")).constData(), 1);
        ::setenv("VESK_HOME", QFile::encodeName(home + QStringLiteral("/vhome")).constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", QFile::encodeName(xdg).constData(), 1);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::unsetenv("QT_QPA_PLATFORM");
        const QByteArray path = QFile::encodeName(app);
        ::execl(path.constData(), path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid)
{
    if (pid <= 0)
        return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        QThread::msleep(100);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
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
    QString app = QString::fromLocal8Bit(std::getenv("VESK_APP") ? std::getenv("VESK_APP") : "");
    if (app.isEmpty())
        app = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesk");
    if (!QFileInfo(app).isExecutable()) {
        std::fprintf(stderr, "no application at %s (set VESK_APP)\n", qPrintable(app));
        return 1;
    }

    // A display: the one given, or an Xvfb of our own.
    const pid_t xvfb = bench::ownDisplay();
    if (xvfb < 0) {
        std::fprintf(stderr, "no display and no Xvfb\n");
        return 1;
    }

    std::printf("idle cost, %d s measured after %d s settling, %d consoles\n", seconds, settle, consoles);
    const QString shell = loginShell();
    Figures full, empty;
    for (const int n : {consoles, 0}) {
        QTemporaryDir home;
        fill(home.path(), n);
        const pid_t pid = startApp(app, home.path());
        // Settled: the shells are up, then a little more.
        for (int i = 0; i < 300 && shellsBelow(pid, shell) < n; ++i)
            QThread::msleep(100);
        QThread::sleep(settle);
        const Figures f = measure(pid, seconds);
        print(n ? "board of shells:" : "empty board:", f);
        (n ? full : empty) = f;
        stop(pid);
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
        run(tmux, base + QStringList{QStringLiteral("new-session"), QStringLiteral("-d"), shell}, home, home);
        for (int i = 1; i < consoles; ++i)
            run(tmux, base + QStringList{QStringLiteral("new-window"), QStringLiteral("-d"), shell}, home, home);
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
                     shellsBelow(server, shell), qPrintable(QFileInfo(shell).fileName()));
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
        run(tmux, base + QStringList{QStringLiteral("kill-server")});
    } else {
        std::printf("tmux: not installed, no anchor (the CPU goal stands alone)\n");
    }
    bench::stopDisplay(xvfb);
    return 0;
}
