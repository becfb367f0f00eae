#include "board/snapshots.h"

#include "board/board.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "common/paths.h"
#include "common/record_text.h"
#include "common/std/atomic_file.h"
#include "common/std/json_writer.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

namespace vesk::Snapshots {

namespace {

constexpr std::size_t kKept = 48;

QString boardFolder(const QUuid& board)
{
    return dir() + u'/' + QString::fromStdString(uuidText(board));
}

// The earliest date there is; files whose modification time cannot be read sort last.
QDateTime distantPast()
{
    return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
}

// "2026-12-12T14" for any moment of that UTC hour.
QString hourName(const QDateTime& at)
{
    QString stamp = at.toUTC().toString(Qt::ISODate).left(13);
    stamp.replace(u':', u'-');
    return stamp + QStringLiteral(".json");
}

} // namespace

QString dir()
{
    static const QString path = BoardStore::dir() + QStringLiteral("/snapshots");
    return path;
}

void take(const Board& board, const QDateTime& at)
{
    if (!board.repo || board.tiles.empty())
        return;
    const QString folder = boardFolder(board.id);
    Paths::makeDataDir(folder);

    if (const auto text = encodeBoard(board, nullptr, JsonFormat{.pretty = false})) {
        const QString path = folder + u'/' + hourName(at);
        writeFileAtomic(QFile::encodeName(path).toStdString(), *text, nullptr, privateFile());
    }

    const auto entries = list(board.id);
    for (std::size_t i = kKept; i < entries.size(); ++i)
        QFile::remove(entries[i].url.toLocalFile());
}

std::vector<Entry> list(const QUuid& board)
{
    std::vector<Entry> entries;
    // Unsorted: equal dates keep the order of the folder listing. System admits dangling
    // symbolic links, whose dates cannot be read.
    QDirIterator it(boardFolder(board), QDir::Files | QDir::Hidden | QDir::System);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        if (info.suffix() != QLatin1String("json"))
            continue;
        QDateTime date = info.lastModified();
        if (!date.isValid())
            date = distantPast();
        entries.push_back(Entry{date, QUrl::fromLocalFile(info.filePath())});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.date > b.date; });
    return entries;
}

} // namespace vesk::Snapshots
