#pragma once
// The one JSON writer for files whose byte form is fixed.
//
// Pretty form: one member or element per line, two-space indent, members written as
// "key" : value, object keys in ascending order (byte order of their UTF-8 text).
// Whole floating-point values are written without a fraction, other values in the shortest
// form that reads back to the same double. Non-finite numbers fail the whole write.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct JsonFormat {
    bool pretty = true;       // one member per line with " : "; false gives the compact form
    bool escapeSlash = true;  // write "/" as "\/"
};

// The text of `value`, or nothing when it holds a NaN or an infinity.
std::optional<std::string> writeJson(const nlohmann::json& value, JsonFormat format = {});

// Writes JSON text straight from records, without building a document first, in exactly the
// byte form of writeJson. The caller writes each object's keys in ascending order itself.
// A non-finite number marks the stream failed; the text is then unusable.
class JsonStream {
public:
    explicit JsonStream(std::string& out, JsonFormat format = {});

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    void key(std::string_view name);
    void string(std::string_view utf8);
    void number(double value);
    void integer(std::int64_t value);
    void unsignedInteger(std::uint64_t value);
    void null();
    void boolean(bool value);

    bool ok() const { return m_ok; }

private:
    void beforeValue();
    void open(char bracket);
    void close(char bracket);

    std::string& m_out;
    JsonFormat m_format;
    // Per open container: does it hold an element yet.
    std::vector<bool> m_hasElement;
    bool m_afterKey = false;
    bool m_ok = true;
};

// Appends `s` as a JSON string.
void appendJsonString(std::string& out, std::string_view s, bool escapeSlash);

// Appends the JSON form of one double (whole values without fraction). The value must be finite.
void appendJsonNumber(std::string& out, double value);

} // namespace vesk
