#pragma once
// A temporary repository folder for the files and notes tests: paths by relative name and
// files written with their folders made.
#include "board/board.h"
#include "support/test_env.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <optional>
#include <ostream>

namespace vesk::test {

struct TempRepo {
    TempDir dir;
    QString root = QDir(QString::fromStdString(dir.path())).canonicalPath();

    QString path(const QString& rel) const { return root + "/" + rel; }
    void write(const QString& rel, const QString& text) const
    {
        QDir().mkpath(QFileInfo(path(rel)).path());
        writeFile(path(rel).toStdString(), text.toStdString());
    }
    std::string read(const QString& rel) const { return readFile(path(rel).toStdString()); }
    // Makes the folder a git repository whose commit carries each of `zeroLinks` as a
    // symbolic link to /dev/zero (git keeps links, so a clone brings them), and adds a named
    // pipe at each of `pipes`. True when all of it was made.
    bool special(const QStringList& zeroLinks, const QStringList& pipes) const
    {
        auto git = [&](const QStringList& args) {
            QProcess p;
            p.setWorkingDirectory(root);
            p.start("git", QStringList{"-c", "user.name=T", "-c", "user.email=t@example.org"} + args);
            return p.waitForFinished(20000) && p.exitCode() == 0;
        };
        bool ok = git({"init", "-q"});
        for (const QString& link : zeroLinks) {
            QDir().mkpath(QFileInfo(path(link)).path());
            ok = ok && QFile::link("/dev/zero", path(link)) && git({"add", link});
        }
        ok = ok && git({"commit", "-q", "-m", "links"});
        for (const QString& pipe : pipes) {
            QDir().mkpath(QFileInfo(path(pipe)).path());
            ok = ok && ::mkfifo(QFile::encodeName(path(pipe)).constData(), 0600) == 0;
        }
        return ok;
    }
    // A tile of `kind` working in the repository, naming `file`.
    Tile tile(const QString& kind, const std::optional<QString>& file) const
    {
        Tile t;
        t.kind = kind;
        t.cwd = root;
        t.file = file;
        return t;
    }
};

} // namespace vesk::test
