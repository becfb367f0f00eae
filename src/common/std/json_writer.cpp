/*
 * Appends JSON text to a caller's string, either call by call through JsonStream or by a recursive
 * walk of a nlohmann::json value that drives the same stream. Keys and values alike first pass
 * through beforeValue(), which settles the comma, line break and indent. The stream's state is a
 * stack with one flag per open container, plus a flag that is set between a key and its value. It
 * does not check the order of calls: the caller must match each begin with its end and follow each
 * key with one value.
 */
#include "common/std/json_writer.h"

#include <charconv>
#include <cmath>

namespace vesk {
namespace {

void indent(std::string& out, int level)
{
    out.append(static_cast<size_t>(level) * 2, ' ');
}

} // namespace

// Bytes from 0x80 up are copied as they are, so UTF-8 text stays unescaped and is not validated
// here.
void appendJsonString(std::string& out, std::string_view s, bool escapeSlash)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = s.data();
    const char* end = p + s.size();
    while (p < end) {
        // Copy the longest run that needs no escape in one go.
        const char* run = p;
        while (p < end) {
            // Where char is signed, a UTF-8 byte such as 0xC3 would be negative without this cast
            // and be taken for a control character.
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c < 0x20 || c == '"' || c == '\\' || (c == '/' && escapeSlash))
                break;
            ++p;
        }
        out.append(run, static_cast<size_t>(p - run));
        if (p == end)
            break;
        const unsigned char c = static_cast<unsigned char>(*p++);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 0xF]);
        }
    }
    out.push_back('"');
}

JsonStream::JsonStream(std::string& out, JsonFormat format)
    : m_out(out)
    , m_format(format)
{
    m_hasElement.reserve(16);
}

void JsonStream::beforeValue()
{
    // The key has already placed the comma and indent for this member, so its value follows on the
    // same line.
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (m_hasElement.empty())
        return;
    if (m_hasElement.back())
        m_out.push_back(',');
    m_hasElement.back() = true;
    if (m_format.pretty) {
        m_out.push_back('\n');
        indent(m_out, static_cast<int>(m_hasElement.size()));
    }
}

void JsonStream::open(char bracket)
{
    beforeValue();
    m_out.push_back(bracket);
    m_hasElement.push_back(false);
}

// Needs an open container, since back() on an empty stack is undefined. An empty container closes
// on the same line, as []. The pop comes before the indent, so the bracket lines up with the line
// that opened the container.
void JsonStream::close(char bracket)
{
    const bool had = m_hasElement.back();
    m_hasElement.pop_back();
    if (had && m_format.pretty) {
        m_out.push_back('\n');
        indent(m_out, static_cast<int>(m_hasElement.size()));
    }
    m_out.push_back(bracket);
}

void JsonStream::beginObject() { open('{'); }
void JsonStream::endObject() { close('}'); }
void JsonStream::beginArray() { open('['); }
void JsonStream::endArray() { close(']'); }

void JsonStream::key(std::string_view name)
{
    beforeValue();
    appendJsonString(m_out, name, m_format.escapeSlash);
    m_out += m_format.pretty ? " : " : ":";
    m_afterKey = true;
}

void JsonStream::string(std::string_view utf8)
{
    beforeValue();
    appendJsonString(m_out, utf8, m_format.escapeSlash);
}

void JsonStream::number(double value)
{
    beforeValue();
    if (!std::isfinite(value)) {
        // The 0 only fills the value's place; m_ok is never set back to true, so one bad number
        // fails the whole stream.
        m_ok = false;
        m_out += "0";
        return;
    }
    appendJsonNumber(m_out, value);
}

void JsonStream::integer(std::int64_t value)
{
    beforeValue();
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_out.append(buf, r.ptr);
}

void JsonStream::unsignedInteger(std::uint64_t value)
{
    beforeValue();
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, value);
    m_out.append(buf, r.ptr);
}

void JsonStream::null()
{
    beforeValue();
    m_out += "null";
}

void JsonStream::boolean(bool value)
{
    beforeValue();
    m_out += value ? "true" : "false";
}

void appendJsonNumber(std::string& out, double d)
{
    char buf[64];
    // Below 1e15 a whole double converts to long long exactly: 3.0 gives 3, while 1e15 itself
    // takes the shortest form, 1e+15.
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        // The integer conversion loses the sign of a negative zero, so it is written by hand.
        if (d == 0 && std::signbit(d)) { out += "-0"; return; }
        out.append(buf, r.ptr);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

namespace {

// Recurses once per nesting level. A false return leaves containers unclosed in the text, which
// writeJson then drops.
bool write(JsonStream& out, const nlohmann::json& v)
{
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::null: out.null(); return true;
    case T::boolean: out.boolean(v.get<bool>()); return true;
    case T::number_integer: out.integer(v.get<std::int64_t>()); return true;
    case T::number_unsigned: out.unsignedInteger(v.get<std::uint64_t>()); return true;
    case T::number_float: out.number(v.get<double>()); return out.ok();
    case T::string: out.string(v.get_ref<const std::string&>()); return true;
    case T::array:
        out.beginArray();
        for (const auto& e : v)
            if (!write(out, e)) return false;
        out.endArray();
        return true;
    case T::object:
        out.beginObject();
        // nlohmann::json keeps object members in a std::map: already in ascending key order.
        for (auto it = v.begin(); it != v.end(); ++it) {
            out.key(it.key());
            if (!write(out, it.value())) return false;
        }
        out.endObject();
        return true;
    case T::binary:
    case T::discarded:
        return false;
    }
    return false;
}

} // namespace

std::optional<std::string> writeJson(const nlohmann::json& value, JsonFormat format)
{
    std::string text;
    text.reserve(4096);
    JsonStream out(text, format);
    if (!write(out, value))
        return std::nullopt;
    return text;
}

} // namespace vesk
