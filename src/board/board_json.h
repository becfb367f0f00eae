#pragma once
// The board file: one board as a pretty-printed JSON object with sorted keys, "/" written as
// "\/", whole numbers without fraction, upper-case UUIDs, dates as seconds since 2001.
#include "board/board.h"
#include "common/std/json_writer.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// Reads a board from its nlohmann form. Throws JsonDecodeError on any fault.
Board boardFromJson(const nlohmann::json& value);
Tile tileFromJson(const nlohmann::json& value);

// The bytes of a board file (or, with another format, of a snapshot), or nothing when a
// number is not finite (error says why).
std::optional<std::string> encodeBoard(const Board& board, std::string* error = nullptr, JsonFormat format = {});

// Reads a board file's bytes. Nothing when any part of it is faulty (error says why).
std::optional<Board> decodeBoard(std::string_view bytes, std::string* error = nullptr);

} // namespace vesk
