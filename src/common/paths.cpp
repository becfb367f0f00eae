/*
 * Works out where the data lives and makes folders there that only their owner can enter. roots()
 * reads the environment once, and dataRoot, dataRootFromEnvironment and agentDir share its result,
 * so later changes to the variables do not move them. homeDir looks afresh on each call. Of the
 * two folder makers, makeDataDir accepts a link to a folder or another user's folder, while
 * ensurePrivateDir refuses both.
 */
#include "common/paths.h"

#include <QDir>
#include <QFileInfo>

#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::Paths {

namespace {
struct Roots {
    QString data;
    bool fromEnv = false;
};

const Roots& roots()
{
    static const Roots r = [] {
        Roots out;
        const char* home = std::getenv("VESK_HOME");
        // Only presence is tested, so an empty VESK_HOME still decides the root.
        if (home) {
            out.data = QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLocal8Bit(home)));
            out.fromEnv = true;
            return out;
        }
        const char* xdg = std::getenv("XDG_DATA_HOME");
        // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules ask.
        QString base = xdg && *xdg && xdg[0] == '/' ? QString::fromLocal8Bit(xdg)
                                                     : homeDir() + QStringLiteral("/.local/share");
        out.data = QDir::cleanPath(base + QStringLiteral("/Vesk"));
        return out;
    }();
    return r;
}
} // namespace

QString homeDir()
{
    if (const char* h = std::getenv("HOME"); h && *h)
        return QString::fromLocal8Bit(h);
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
        return QString::fromLocal8Bit(pw->pw_dir);
    return QDir::rootPath();
}

QString dataRoot() { return roots().data; }

bool dataRootFromEnvironment() { return roots().fromEnv; }

QString agentDir()
{
    static const QString dir = roots().fromEnv ? roots().data + QStringLiteral("/dot-vesk")
                                               : homeDir() + QStringLiteral("/.vesk");
    return dir;
}

bool makeDataDir(const QString& path)
{
    const QString clean = QDir::cleanPath(QDir(path).absolutePath());
    // The missing folders from the top down, each made 0700.
    QStringList missing;
    // Climbs to the nearest existing folder: for /a/b/c with only /a present, the list becomes
    // /a/b, /a/b/c. Existing parents keep their mode.
    for (QString p = clean; !p.isEmpty() && !QFileInfo::exists(p); p = QFileInfo(p).path()) {
        missing.prepend(p);
        if (p == QLatin1String("/"))
            break;
    }
    // EEXIST passes because another process may have made the folder meanwhile; the stat below
    // still checks that the target is a folder.
    for (const QString& p : missing)
        if (::mkdir(QFile::encodeName(p).constData(), 0700) != 0 && errno != EEXIST)
            return false;
    const QByteArray p = QFile::encodeName(clean);
    struct stat st {};
    if (::stat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    // The mask includes the setuid, setgid and sticky bits, so 02700 is reset too.
    if (st.st_uid == ::getuid() && (st.st_mode & 07777) != 0700)
        ::chmod(p.constData(), 0700);
    return true;
}

bool ensurePrivateDir(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    const QByteArray p = QFile::encodeName(path);
    struct stat st {};
    // lstat examines a link itself, which mkpath would have accepted as a folder.
    if (::lstat(p.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 07777) != 0700 && ::chmod(p.constData(), 0700) != 0)
        return false;
    return true;
}

} // namespace vesk::Paths
