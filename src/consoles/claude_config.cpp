/*
 * Works out which configuration folders exist by combining the environment, the home folder and a
 * listing of the profiles root.
 */
#include "consoles/claude_config.h"

#include "common/paths.h"
#include "consoles/profiles.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace vesk::ClaudeConfig {

QString defaultDir()
{
    // A relative value is resolved against the current directory, so the result is absolute.
    if (const char* dir = std::getenv("CLAUDE_CONFIG_DIR"); dir && *dir)
        return QDir::cleanPath(QDir::current().absoluteFilePath(QString::fromLocal8Bit(dir)));
    return Paths::homeDir() + QStringLiteral("/.claude");
}

QStringList allDirs()
{
    QStringList dirs{defaultDir()};
    const QString root = Profiles::root();
    const QByteArray rootBytes = QFile::encodeName(root);
    DIR* d = ::opendir(rootBytes.constData());
    // Without a readable profiles root, the default folder is still returned.
    if (!d)
        return dirs;
    while (const dirent* e = ::readdir(d)) {
        const std::string_view name(e->d_name);
        if (name == "." || name == "..")
            continue;
        const QByteArray full = rootBytes + '/' + e->d_name;
        struct stat st {};
        // stat follows links, so a link to a folder counts as an account folder too.
        if (::stat(full.constData(), &st) == 0 && S_ISDIR(st.st_mode))
            dirs.append(QFile::decodeName(full));
    }
    ::closedir(d);
    return dirs;
}

} // namespace vesk::ClaudeConfig
