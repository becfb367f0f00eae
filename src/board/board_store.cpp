#include "board/board_store.h"

#include "board/board.h"
#include "board/board_index.h"
#include "board/board_json.h"
#include "common/clock.h"
#include "common/paths.h"
#include "common/record_text.h"
#include "common/std/atomic_file.h"
#include "common/std/log.h"

#include <QDir>
#include <QHash>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <cstring>
#include <dirent.h>
#include <mutex>
#include <functional>
#include <map>
#include <set>
#include <string_view>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::BoardStore {

namespace {

// Board files this process has written, as each stood right after our last write. A file we
// wrote decodes; a file we have not written yet is checked once before it is replaced, so an
// unreadable one is kept aside. A file whose content is no longer what we wrote was changed by
// another program: its version is kept aside before ours replaces it, and the user is told.
struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0; // nanoseconds
    bool operator==(const Stamp&) const = default;
};
Stamp stamp(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}
struct Written {
    Stamp stamp;
    size_t content = 0; // hash of the bytes written
};
std::mutex writtenMutex;
std::map<std::string, Written>& written()
{
    static std::map<std::string, Written> map;
    return map;
}

std::mutex changedNotesMutex;
QHash<QUuid, QString>& changedNotes()
{
    static QHash<QUuid, QString> notes;
    return notes;
}

// When the board file is no longer as this process last wrote it, moves the other program's
// version aside and keeps a note for the user.
void keepOutsideChange(const Board& board, const std::string& path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return; // removed: nothing of anyone's is lost by writing it anew
    size_t content = 0;
    {
        std::lock_guard lock(writtenMutex);
        const auto it = written().find(path);
        if (it == written().end() || it->second.stamp == stamp(st))
            return;
        content = it->second.content;
    }
    // Touched but holding what we wrote (a copy tool setting dates): nothing was changed.
    if (S_ISREG(st.st_mode))
        if (const auto bytes = readFile(path); bytes && std::hash<std::string_view>{}(*bytes) == content)
            return;
    std::string error;
    const auto aside = moveAside(path, Clock::system().now().toSecsSinceEpoch(), &error, "changed");
    QString note;
    if (aside) {
        note = QStringLiteral("The board file was changed by another program since Vesk last saved it. "
                              "Vesk saved the board as it is on screen; the other version is kept as %1.")
                   .arg(QString::fromStdString(*aside));
    } else {
        note = QStringLiteral("The board file was changed by another program since Vesk last saved it. "
                              "Vesk saved the board as it is on screen over it.");
    }
    log(note.toStdString());
    const std::lock_guard lock(changedNotesMutex);
    changedNotes().insert(board.id, note);
}

// Makes way for the new board file: an unreadable file there is set aside. A symbolic link at
// the path is replaced by the write, and what it leads to (a file elsewhere, a named pipe, a
// device) is neither opened nor written.
bool setAsideIfUnreadable(const std::string& path, std::string& error)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return true;  // nothing to replace
    if (S_ISLNK(st.st_mode)) return true;  // the link is replaced; what it names is not opened
    {
        std::lock_guard lock(writtenMutex);
        if (written().count(path)) return true;
    }
    if (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)) {
        const auto bytes = readFile(path);
        if (bytes && decodeBoard(*bytes)) return true;
    }
    // Moving aside renames; it opens nothing, so a named pipe here cannot block either.
    std::string moveError;
    if (const auto aside = moveAside(path, Clock::system().now().toSecsSinceEpoch(), &moveError))
        log("set aside the unreadable board file " + path + " as " + *aside);
    else
        log("could not set aside the unreadable board file " + path + ": " + moveError);
    return true;
}

std::mutex cutNotesMutex;
QHash<QUuid, QString>& cutNotes()
{
    static QHash<QUuid, QString> notes;
    return notes;
}

// The note kept for a board, taken once.
std::optional<QString> takeNote(std::mutex& mutex, QHash<QUuid, QString>& notes, const QUuid& id)
{
    const std::lock_guard lock(mutex);
    const auto it = notes.constFind(id);
    if (it == notes.cend())
        return std::nullopt;
    QString note = *it;
    notes.erase(it);
    return note;
}

bool hasJsonExtension(const char* name)
{
    // The extension is what follows the last "." that is not the name's first character.
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name && std::strcmp(dot + 1, "json") == 0;
}

} // namespace

QString root()
{
    static const QString r = Paths::dataRoot();
    return r;
}

QString dir()
{
    static const QString d = root() + QStringLiteral("/boards");
    return d;
}

bool save(const Board& board, std::string* errorOut)
{
    if (!board.repo)
        return true;
    // One write at a time, whichever thread it comes from: the file and the removal of older
    // copies belong together.
    static std::mutex saving;
    const std::lock_guard lock(saving);
    std::string error;
    const auto fail = [&] {
        log("could not save the board: " + error);
        if (errorOut)
            *errorOut = error;
        return false;
    };
    const QString folder = dir();
    if (!Paths::makeDataDir(folder)) {
        error = "cannot create the folder " + folder.toStdString();
        return fail();
    }
    const auto bytes = encodeBoard(board, &error);
    if (!bytes)
        return fail();
    const std::string path = folder.toStdString() + "/" + uuidText(board.id) + ".json";
    keepOutsideChange(board, path);
    if (!setAsideIfUnreadable(path, error) || !writeFileAtomic(path, *bytes, &error, privateFile()))
        return fail();
    {
        struct stat st {};
        std::lock_guard lock(writtenMutex);
        if (::lstat(path.c_str(), &st) == 0)
            written()[path] = {stamp(st), std::hash<std::string_view>{}(*bytes)};
        else
            written().erase(path);
    }
    // A copy of this board under another file name would be a second live board with the
    // same id; the file just written supersedes it.
    if (folder == dir()) {
        for (const std::string& other : BoardIndex::shared().files(board.id)) {
            if (other != path && ::unlink(other.c_str()) != 0)
                log("could not remove the older copy " + other + " of the board: " + std::strerror(errno));
        }
    }
    return true;
}

void keepCutNote(const Board& board, const BoardCuts& cuts)
{
    if (!cuts.any())
        return;
    const QString note = cutNote(board, cuts);
    log(note.toStdString());
    const std::lock_guard lock(cutNotesMutex);
    cutNotes().insert(board.id, note);
}

std::optional<QString> takeCutNote(const QUuid& id)
{
    return takeNote(cutNotesMutex, cutNotes(), id);
}

std::optional<QString> takeChangedNote(const QUuid& id)
{
    return takeNote(changedNotesMutex, changedNotes(), id);
}

std::vector<Board> all()
{
    struct Entry {
        std::string path;
        std::int64_t mtime;  // nanoseconds; unreadable dates sort last
    };
    std::vector<Entry> entries;
    const std::string folder = dir().toStdString();
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (!hasJsonExtension(e->d_name)) continue;
            Entry entry{folder + "/" + e->d_name, std::numeric_limits<std::int64_t>::min()};
            struct stat st {};
            if (::stat(entry.path.c_str(), &st) == 0) {
                // Only regular files are opened: a named pipe would block the read forever.
                if (!S_ISREG(st.st_mode)) continue;
                entry.mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            }
            entries.push_back(std::move(entry));
        }
        ::closedir(d);
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const Entry& a, const Entry& b) { return a.mtime > b.mtime; });

    std::vector<Board> boards;
    boards.reserve(entries.size());
    std::set<QUuid> ids;
    for (const Entry& entry : entries) {
        const auto bytes = readFile(entry.path);
        if (!bytes) continue;
        BoardCuts cuts;
        auto board = decodeBoard(*bytes, nullptr, &cuts);
        if (!board) continue;
        // Two files of one board: the newer (listed first) counts, once.
        if (!ids.insert(board->id).second) continue;
        keepCutNote(*board, cuts);
        std::erase_if(board->tiles, [](const Tile& t) { return t.kind == QLatin1String("diagram"); });
        boards.push_back(std::move(*board));
    }
    return boards;
}

} // namespace vesk::BoardStore
