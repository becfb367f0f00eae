#pragma once
// The saved boards as the home screen and the workspace tabs read them. The board index lists
// the board files (one directory read and one stat per file); a file whose size and
// modification time are unchanged since it was last decoded is not decoded again. So showing
// the home screen or switching a tab decodes only the files that changed since.
// Main thread only.
#include "board/board.h"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace vesk {

class BoardIndex;

class SavedBoards {
public:
    // Over BoardIndex::shared().
    static SavedBoards& shared();
    explicit SavedBoards(BoardIndex& index);

    // Every readable board, newest modification first, one per board id; tiles of kind
    // "diagram" left out (as BoardStore::all()). `live`, when given, stands for the stored board
    // with its id (the board open on screen: its value is as new as its file or newer), so
    // that file is not decoded at all: it is the one written on every save, and may be large.
    std::vector<Board> all(const Board* live = nullptr);

    // How many files this cache decoded (for the benchmark and tests).
    int decodes() const { return m_decodes; }

private:
    struct Cached {
        std::int64_t mtime;
        std::int64_t size;
        Board board;
    };
    BoardIndex& m_index;
    std::unordered_map<std::string, Cached> m_cache;
    int m_decodes = 0;
};

} // namespace vesk
