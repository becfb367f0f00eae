#include "board/board_index.h"

#include "board/board.h"
#include "board/board_json.h"
#include "board/board_store.h"
#include "common/std/atomic_file.h"
#include "common/std/json_parse.h"

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace vesk {

namespace {

bool hasJsonExtension(const char* name)
{
    const char* dot = std::strrchr(name, '.');
    return dot && dot != name && std::strcmp(dot + 1, "json") == 0;
}

// Reads the header of a board file without building the document: the top-level fields the
// index keeps and whether the board has a tile. Board files are written with their keys in
// order ("archived", "groups", "id", "name", "repo", "tiles", "version", "viewport"), so in a
// file whose keys have come in that order, the id among them, every header field precedes the
// tiles: the read stops as soon as it knows whether a tile is there. A file in another order is
// read through.
class HeaderReader : public nlohmann::json_sax<nlohmann::json> {
public:
    nlohmann::json header = nlohmann::json::object();
    bool hasTiles = false;
    bool tilesSeen = false;
    bool viewportSeen = false;
    // The read stopped early on purpose (sax_parse then answers false).
    bool done = false;

    bool null() override { return scalar(nullptr); }
    bool boolean(bool v) override { return scalar(v); }
    bool number_integer(number_integer_t v) override { return scalar(v); }
    bool number_unsigned(number_unsigned_t v) override { return scalar(v); }
    bool number_float(number_float_t v, const string_t&) override { return scalar(v); }
    bool string(string_t& v) override
    {
        if (m_depth == 3 && m_inTiles && m_tileKey == "kind" && v != "diagram") {
            hasTiles = true;  // a diagram tile is dropped on reading, so it does not count
            if (canStop())
                return stop();
        }
        return scalar(v);
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override
    {
        if (++m_depth > kJsonMaxDepth)
            return false;
        if (m_depth == 2 && m_key == "viewport")
            viewportSeen = true;
        return true;
    }
    bool end_object() override
    {
        --m_depth;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (m_depth == 0)
            return false;  // a board file is an object
        if (++m_depth > kJsonMaxDepth)
            return false;
        if (m_depth == 2 && m_key == "tiles") {
            m_inTiles = true;
            tilesSeen = true;
        }
        return true;
    }
    bool end_array() override
    {
        if (m_depth == 2 && m_inTiles) {
            m_inTiles = false;
            if (canStop())
                return stop();
        }
        --m_depth;
        return true;
    }
    bool key(string_t& k) override
    {
        if (m_depth == 1) {
            if (!m_key.empty() && k <= m_key)
                m_ordered = false;
            m_key = k;
        } else if (m_depth == 3 && m_inTiles) {
            m_tileKey = k;
        }
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    // In order so far, and the id (which sorts before "tiles") already read.
    bool canStop() const { return m_ordered && header.contains("id"); }
    bool stop()
    {
        done = true;
        viewportSeen = true;  // it follows the tiles in an ordered file; the full read checks it
        return false;
    }
    template <class T> bool scalar(T&& v)
    {
        if (m_depth == 0)
            return false;
        if (m_depth == 1 && (m_key == "id" || m_key == "name" || m_key == "archived" || m_key == "repo" || m_key == "version"))
            header[m_key] = std::forward<T>(v);
        return true;
    }
    int m_depth = 0;
    bool m_inTiles = false;
    bool m_ordered = true;
    std::string m_key;
    std::string m_tileKey;
};

// The header of the board file open as `file`, read from its start only as far as needed and
// checked by the board reader itself; nothing when the file is no board.
std::optional<Board> readHeader(std::FILE* file, bool& hasTiles)
{
    HeaderReader reader;
    const bool complete = nlohmann::json::sax_parse(file, &reader);
    if ((!complete && !reader.done) || !reader.tilesSeen || !reader.viewportSeen)
        return std::nullopt;
    nlohmann::json header = std::move(reader.header);
    if (reader.done && !header.contains("version"))
        header["version"] = 1;  // follows the tiles; the full read checks it
    header["tiles"] = nlohmann::json::array();
    header["viewport"] = {{"origin", {12000, 12000}}, {"zoom", 1}};
    try {
        Board board = boardFromJson(header);
        hasTiles = reader.hasTiles;
        return board;
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
    const std::lock_guard lock(m_mutex);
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
            auto stamp = [](const struct stat& s) {
                return std::pair(static_cast<std::int64_t>(s.st_mtim.tv_sec) * 1000000000 + s.st_mtim.tv_nsec,
                                 static_cast<std::int64_t>(s.st_size));
            };
            auto [mtime, size] = stamp(st);
            auto it = m_cache.find(path);
            if (it == m_cache.end() || it->second.mtime != mtime || it->second.size != size) {
                Cached cached{mtime, size, std::nullopt};
                // The header is read from the file's start, as far as it goes: of a large board
                // only its first kilobytes. The open cannot block; what was opened is checked again.
                const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
                if (fd >= 0 && ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
                    std::tie(mtime, size) = stamp(st);
                    cached = Cached{mtime, size, std::nullopt};
                    if (std::FILE* file = ::fdopen(fd, "rb")) {
                        ++m_decodes;
                        bool hasTiles = false;
                        if (auto board = readHeader(file, hasTiles))
                            cached.entry = Entry{path, mtime, size, board->id, board->name,
                                                 board->archived.value_or(false), board->repo, hasTiles};
                        std::fclose(file);
                    } else {
                        ::close(fd);
                    }
                } else if (fd >= 0) {
                    ::close(fd);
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
    BoardCuts cuts;
    auto board = decodeBoard(*bytes, nullptr, &cuts);
    if (!board)
        return std::nullopt;
    BoardStore::keepCutNote(*board, cuts);
    std::erase_if(board->tiles, [](const Tile& t) { return t.kind == QLatin1String("diagram"); });
    return board;
}

} // namespace vesk
