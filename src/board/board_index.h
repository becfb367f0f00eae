#pragma once
// What the boards folder holds, without decoding every board on every look: one entry per
// readable board file with the board's header (id, name, archived, repository, whether it has tiles),
// remembered per file together with its size and modification time. A file whose size and
// time are unchanged is not read again, so listing the boards costs one directory read and
// one stat per file once the files have been seen; of a new or changed file only the header is
// read, once, up to its first tile (the fields are checked by the board reader itself).
//
// Two files holding the same board id count once: the newer one. Files whose header is not a
// board's are left out; a file with a sound header but faulty tiles is listed, and `load`
// answers nothing for it (callers move on to the next entry).
//
// The start-up, the board lifecycle, the home screen and the tabs use it on the main thread;
// the board store looks up older copies of a board it writes on the saver's thread.
#include "board/board_fwd.h"

#include <QString>
#include <QUrl>
#include <QUuid>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace vesk {

class BoardIndex {
public:
    struct Entry {
        std::string path;          // the board file
        std::int64_t mtime = 0;    // nanoseconds since the epoch
        std::int64_t size = 0;
        QUuid id;
        std::optional<QString> name;
        bool archived = false;
        std::optional<QUrl> repo;
        bool hasTiles = false;  // holds a tile (diagrams, which are dropped on reading, do not count)
    };

    // The index of BoardStore::dir().
    static BoardIndex& shared();
    explicit BoardIndex(QString folder);

    // The boards, newest modification first, one entry per board id.
    std::vector<Entry> entries();
    // Every file holding the board `id`, newest first (more than one only when a copy exists
    // under another name).
    std::vector<std::string> files(const QUuid& id);
    // The board of an entry, read from its file; nothing when it no longer decodes. Tiles of
    // kind "diagram" are dropped, as BoardStore::all() drops them; a board past its limits is
    // cut as BoardStore::all() cuts it, and the note kept (BoardStore::takeCutNote).
    static std::optional<Board> load(const Entry& entry);

    // How many board files had their header read since the index was made.
    int decodes() const { return m_decodes; }

private:
    struct Cached {
        std::int64_t mtime;
        std::int64_t size;
        std::optional<Entry> entry;  // none: the file does not decode
    };
    // Every decodable file, newest first, duplicates of an id included.
    std::vector<Entry> scan();

    QString m_folder;
    std::mutex m_mutex;  // the cache: the saver's thread reads the index too
    std::unordered_map<std::string, Cached> m_cache;
    std::atomic<int> m_decodes = 0;
};

} // namespace vesk
