#pragma once
// The one JSON writer for files whose byte form is fixed.
//
// Pretty form: one member or element per line, two-space indent, members written as
// "key" : value, object keys in ascending order (byte order of their UTF-8 text).
// Whole floating-point values are written without a fraction, other values in the shortest
// form that reads back to the same double. Non-finite numbers fail the whole write.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace vesk {

struct JsonFormat {
    bool pretty = true;       // one member per line with " : "; false gives the compact form
    bool escapeSlash = true;  // write "/" as "\/"
};

// The text of `value`, or nothing when it holds a NaN or an infinity.
std::optional<std::string> writeJson(const nlohmann::json& value, JsonFormat format = {});

// Appends the JSON form of one double (whole values without fraction). The value must be finite.
void appendJsonNumber(std::string& out, double value);

} // namespace vesk
