#pragma once
// The one reader of JSON that comes from outside the process (sockets, standard input, files
// on disk). It refuses texts nested deeper than a bound while parsing, so no later step (a copy,
// a comparison, a walk) ever recurses without limit.
#include <nlohmann/json.hpp>

#include <optional>
#include <string_view>

namespace vesk {

// Far above any message or file of ours; deep enough for anything a person writes.
inline constexpr int kJsonMaxDepth = 512;

// The value of `text`, or nothing when `text` is not one JSON value (trailing white space
// allowed) or nests arrays and objects more than `maxDepth` levels deep.
std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth = kJsonMaxDepth);

// A value read by parseJsonKeeping, with the written form of one top-level member.
struct JsonWithRaw {
    nlohmann::json value;
    // The text of the member when its value is a number the value above holds only
    // approximately (a literal beyond 64 bits, or with a fraction or an exponent).
    std::optional<std::string> raw;
};

// As parseJson, and keeps the written form of the top-level member `key` (the last one when
// it is given twice), so it can be written back exactly as it came.
std::optional<JsonWithRaw> parseJsonKeeping(std::string_view text, std::string_view key,
                                            int maxDepth = kJsonMaxDepth);

} // namespace vesk
