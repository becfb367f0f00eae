#pragma once
// What the benches that start the real program (bin/vesk beside the bench's folder, or
// $VESK_APP) in a process of its own share: a data root with a saved board on a repository with
// one commit, the program started on it under $DISPLAY and stopped again, and the process table
// read from /proc.
#include "bench_app.h"
#include "board/board.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace vesk::bench {

// $VESK_APP, else bin/vesk beside the bench's folder; empty when it is not an executable.
inline QString applicationPath()
{
    QString app = qEnvironmentVariable("VESK_APP");
    if (app.isEmpty())
        app = QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/vesk");
    return QFileInfo(app).isExecutable() ? app : QString();
}

struct Proc {
    qint64 ppid = 0;
    QString name;
    char state = '?';
    qint64 ticks = 0;       // utime + stime
    qint64 childTicks = 0;  // cutime + cstime: children already waited for
    qint64 rssKb = 0;
};

inline QHash<qint64, Proc> processes()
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
        p.state = f[0].isEmpty() ? '?' : f[0][0];
        p.ppid = f[1].toLongLong();
        p.ticks = f[11].toLongLong() + f[12].toLongLong();
        p.childTicks = f[13].toLongLong() + f[14].toLongLong();
        p.rssKb = f[21].toLongLong() * page;
        out.insert(pid, p);
    }
    return out;
}

// `root` and every process below it.
inline QHash<qint64, Proc> tree(qint64 root)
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

// The live (not zombie) processes below `root` that run `program` (by its file name, as the
// kernel cuts it).
inline int runningBelow(qint64 root, const QString& program)
{
    int n = 0;
    const QString name = QFileInfo(program).fileName().left(15);
    for (const Proc& p : tree(root))
        if (p.name == name && p.state != 'Z')
            ++n;
    return n;
}

inline QString loginShell()
{
    const char* s = std::getenv("SHELL");
    return s && *s ? QString::fromLocal8Bit(s) : QStringLiteral("/bin/sh");
}

inline bool run(const QString& program, const QStringList& args, const QString& dir = {}, const QString& home = {})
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

// A repository with one commit at `root`/repo; its path.
inline QString makeRepository(const QString& root)
{
    const QString repo = root + QStringLiteral("/repo");
    QDir().mkpath(repo);
    run(QStringLiteral("git"), {QStringLiteral("init"), QStringLiteral("-q")}, repo);
    QFile readme(repo + QStringLiteral("/README"));
    if (readme.open(QIODevice::WriteOnly))
        readme.write("bench\n");
    readme.close();
    run(QStringLiteral("git"), {QStringLiteral("add"), QStringLiteral(".")}, repo);
    run(QStringLiteral("git"), {QStringLiteral("-c"), QStringLiteral("user.name=b"), QStringLiteral("-c"),
                                QStringLiteral("user.email=b@b"), QStringLiteral("commit"), QStringLiteral("-qm"),
                                QStringLiteral("one")},
        repo);
    return repo;
}

// A console tile running the login shell (kept open: it waits for input on its terminal).
inline Tile shellTile(const QString& title, const QString& cwd, const QRectF& frame)
{
    Tile t;
    t.kind = QStringLiteral("shell");
    t.title = title;
    t.command = loginShell();
    t.cwd = cwd;
    t.frame = frame;
    return t;
}

// The program's data root (VESK_HOME) under `root`.
inline QString dataRoot(const QString& root) { return root + QStringLiteral("/vhome"); }

// Saves `board` where the program started by startApplication(`root`) finds it.
inline bool saveBoard(const QString& root, const Board& board) { return writeBoardFile(dataRoot(root), board); }

// Starts `app` on the data root under `root` (HOME and XDG_RUNTIME_DIR there too) on $DISPLAY.
inline pid_t startApplication(const QString& app, const QString& root)
{
    const QString xdg = root + QStringLiteral("/xdg");
    QDir().mkpath(xdg);
    QFile::setPermissions(xdg, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QDir().mkpath(root + QStringLiteral("/home"));
    const QByteArray home = QFile::encodeName(root + QStringLiteral("/home"));
    const QByteArray data = QFile::encodeName(dataRoot(root));
    const QByteArray runtime = QFile::encodeName(xdg);
    const QByteArray path = QFile::encodeName(app);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setenv("HOME", home.constData(), 1);
        ::setenv("VESK_HOME", data.constData(), 1);
        ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
        ::unsetenv("QT_QPA_PLATFORM");
        ::execl(path.constData(), path.constData(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return pid;
}

// Asks the program to quit, and kills it when it has not within 5 s.
inline void stopApplication(pid_t pid)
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

} // namespace vesk::bench
