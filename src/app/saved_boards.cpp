/*
 * Builds the board list from a cache keyed by file path: an index entry whose time and size match
 * is copied out, another is decoded and stored, and paths the pass did not meet are dropped.
 */
#include "app/saved_boards.h"

#include "board/board_index.h"

#include <unordered_set>

namespace vesk {

SavedBoards& SavedBoards::shared()
{
    // Never deleted, so no destructor runs at exit.
    static SavedBoards* boards = new SavedBoards(BoardIndex::shared());
    return *boards;
}

SavedBoards::SavedBoards(BoardIndex& index) : m_index(index) {}

std::vector<Board> SavedBoards::all(const Board* live)
{
    const auto entries = m_index.entries();
    std::vector<Board> boards;
    boards.reserve(entries.size());
    std::unordered_set<std::string> seen;
    for (const BoardIndex::Entry& e : entries) {
        // The live board's path stays out of `seen`, so its file is decoded afresh once another
        // board is live.
        if (live && e.id == live->id) {
            Board board = *live;
            std::erase_if(board.tiles, [](const Tile& t) { return t.kind == QLatin1String("diagram"); });
            boards.push_back(std::move(board));
            continue;  // its cached copy, if any, is forgotten below
        }
        seen.insert(e.path);
        auto it = m_cache.find(e.path);
        if (it == m_cache.end() || it->second.mtime != e.mtime || it->second.size != e.size) {
            auto board = BoardIndex::load(e);
            ++m_decodes;
            // An unreadable file is not cached, so each call tries it again and counts it in
            // m_decodes.
            if (!board) {
                if (it != m_cache.end())
                    m_cache.erase(it);
                continue;
            }
            it = m_cache.insert_or_assign(e.path, Cached{e.mtime, e.size, std::move(*board)}).first;
        }
        boards.push_back(it->second.board);
    }
    // Files that are gone are forgotten.
    std::erase_if(m_cache, [&](const auto& kv) { return !seen.count(kv.first); });
    return boards;
}

} // namespace vesk
