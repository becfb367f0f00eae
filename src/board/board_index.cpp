#include "board/board_index.h"

#include "board/board_json.h"
#include "board/board_store.h"
#include "common/std/atomic_file.h"

#include <QSet>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace vesk {

namespace {

bool hasJsonExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name && std::strcmp(dot + 1, "json") == 0;
}

} // namespace

BoardIndex& BoardIndex::shared()
{
    static BoardIndex index(BoardStore::dir());
    return index;
}

BoardIndex::BoardIndex(QString folder) : m_folder(std::move(folder)) {}

std::vector<BoardIndex::Entry> BoardIndex::scan()
{
    std::vector<Entry> out;
    std::unordered_map<std::string, Cached> seen;
    const std::string folder = m_folder.toStdString();
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (!hasJsonExtension(e->d_name))
                continue;
            const std::string path = folder + "/" + e->d_name;
            struct stat st {};
            // Only regular files are read: a named pipe would block the read forever.
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            const std::int64_t mtime = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
            const std::int64_t size = st.st_size;
            auto it = m_cache.find(path);
            if (it == m_cache.end() || it->second.mtime != mtime || it->second.size != size) {
                Cached cached{mtime, size, std::nullopt};
                if (const auto bytes = readFile(path)) {
                    ++m_decodes;
                    if (auto board = decodeBoard(*bytes)) {
                        Entry entry{path, mtime, size, board->id, board->name, board->archived.value_or(false),
                                    board->repo, 0};
                        entry.tiles = static_cast<int>(std::count_if(board->tiles.begin(), board->tiles.end(), [](const Tile& t) {
                            return t.kind != QLatin1String("diagram");
                        }));
                        cached.entry = std::move(entry);
                    }
                }
                it = m_cache.insert_or_assign(path, std::move(cached)).first;
            }
            seen.insert(*it);
            if (it->second.entry)
                out.push_back(*it->second.entry);
        }
        ::closedir(d);
    }
    // Files that went away are forgotten.
    m_cache = std::move(seen);
    std::stable_sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) {
        if (a.mtime != b.mtime)
            return a.mtime > b.mtime;
        return a.path < b.path;
    });
    return out;
}

std::vector<BoardIndex::Entry> BoardIndex::entries()
{
    std::vector<Entry> all = scan();
    std::vector<Entry> out;
    out.reserve(all.size());
    QSet<QUuid> ids;
    for (Entry& e : all) {
        if (ids.contains(e.id))
            continue;  // an older copy of a board already listed
        ids.insert(e.id);
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<std::string> BoardIndex::files(const QUuid& id)
{
    std::vector<std::string> out;
    for (const Entry& e : scan())
        if (e.id == id)
            out.push_back(e.path);
    return out;
}

std::optional<Board> BoardIndex::load(const Entry& entry)
{
    const auto bytes = readFile(entry.path);
    if (!bytes)
        return std::nullopt;
    auto board = decodeBoard(*bytes);
    if (!board)
        return std::nullopt;
    std::erase_if(board->tiles, [](const Tile& t) { return t.kind == QLatin1String("diagram"); });
    return board;
}

} // namespace vesk
