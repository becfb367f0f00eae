#pragma once
// The board file: one board as a pretty-printed JSON object with sorted keys, "/" written as
// "\/", whole numbers without fraction, upper-case UUIDs, dates as seconds since 2001.
#include "board/board_fwd.h"
#include "common/std/json_writer.h"

#include <QString>

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// What reading a board cut to the limits of a board (board_limits.h). A file written by this
// application is never cut; one from elsewhere, or from before the limits, may be.
struct BoardCuts {
    std::size_t tiles = 0;   // tiles past the last one a board holds, left out
    std::size_t texts = 0;   // tiles' own texts cut to their limit
    std::size_t titles = 0;  // titles cut: tiles', kanban cards', calendar events'
    std::size_t items = 0;   // items cut: checklist items, kanban cards' notes

    bool any() const { return tiles || texts || titles || items; }
    friend bool operator==(const BoardCuts&, const BoardCuts&) = default;
};

// For the user: what was cut of `board` as it was read, and that its file holds the cut board
// from its next save.
QString cutNote(const Board& board, const BoardCuts& cuts);

// Reads a board from its nlohmann form, cut to the limits of a board (what was cut is counted
// in `cuts` when given). Throws JsonDecodeError on any fault.
Board boardFromJson(const nlohmann::json& value, BoardCuts* cuts = nullptr);
Tile tileFromJson(const nlohmann::json& value);

// The bytes of a board file (or, with another format, of a snapshot), or nothing when a
// number is not finite (error says why).
std::optional<std::string> encodeBoard(const Board& board, std::string* error = nullptr, JsonFormat format = {});

// Reads a board file's bytes, cut to the limits of a board as boardFromJson does. Nothing when
// any part of it is faulty (error says why).
std::optional<Board> decodeBoard(std::string_view bytes, std::string* error = nullptr, BoardCuts* cuts = nullptr);

} // namespace vesk
