#pragma once
// The board file: one board as a pretty-printed JSON object with sorted keys, "/" written as
// "\/", whole numbers without fraction, upper-case UUIDs, dates as seconds since 2001.
#include "board/board.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The nlohmann form of a board (and of one tile). Non-finite numbers stay in it; the text
// writer refuses them.
nlohmann::json toJson(const Board& board);
nlohmann::json toJson(const Tile& tile);

// Reads a board from its nlohmann form. Throws JsonDecodeError on any fault.
Board boardFromJson(const nlohmann::json& value);
Tile tileFromJson(const nlohmann::json& value);

// The bytes of a board file, or nothing when a number is not finite (error says why).
std::optional<std::string> encodeBoard(const Board& board, std::string* error = nullptr);

// Reads a board file's bytes. Nothing when any part of it is faulty (error says why).
std::optional<Board> decodeBoard(std::string_view bytes, std::string* error = nullptr);

} // namespace vesk
