#pragma once
// A temporary repository folder for the files and notes tests: paths by relative name and
// files written with their folders made.
#include "board/board.h"
#include "support/test_env.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFileInfo>
#include <QString>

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
