#include "common/std/json_writer.h"

#include <charconv>
#include <cmath>

namespace vesk {
namespace {

void appendString(std::string& out, const std::string& s, bool escapeSlash)
{
    static const char hex[] = "0123456789abcdef";
    out.push_back('"');
    for (unsigned char c : s) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/':
            if (escapeSlash) out += "\\/";
            else out.push_back('/');
            break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 0xF]);
            } else {
                out.push_back(static_cast<char>(c));
            }
        }
    }
    out.push_back('"');
}

void indent(std::string& out, int level)
{
    out.append(static_cast<size_t>(level) * 2, ' ');
}

bool write(std::string& out, const nlohmann::json& v, const JsonFormat& f, int level)
{
    using T = nlohmann::json::value_t;
    switch (v.type()) {
    case T::null: out += "null"; return true;
    case T::boolean: out += v.get<bool>() ? "true" : "false"; return true;
    case T::number_integer: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<std::int64_t>());
        out.append(buf, r.ptr);
        return true;
    }
    case T::number_unsigned: {
        char buf[32];
        auto r = std::to_chars(buf, buf + sizeof buf, v.get<std::uint64_t>());
        out.append(buf, r.ptr);
        return true;
    }
    case T::number_float: {
        const double d = v.get<double>();
        if (!std::isfinite(d))
            return false;
        appendJsonNumber(out, d);
        return true;
    }
    case T::string: appendString(out, v.get_ref<const std::string&>(), f.escapeSlash); return true;
    case T::array: {
        if (v.empty()) { out += "[]"; return true; }
        out.push_back('[');
        bool first = true;
        for (const auto& e : v) {
            if (!first) out.push_back(',');
            first = false;
            if (f.pretty) { out.push_back('\n'); indent(out, level + 1); }
            if (!write(out, e, f, level + 1)) return false;
        }
        if (f.pretty) { out.push_back('\n'); indent(out, level); }
        out.push_back(']');
        return true;
    }
    case T::object: {
        if (v.empty()) { out += "{}"; return true; }
        out.push_back('{');
        bool first = true;
        // nlohmann::json keeps object members in a std::map: already in ascending key order.
        for (auto it = v.begin(); it != v.end(); ++it) {
            if (!first) out.push_back(',');
            first = false;
            if (f.pretty) { out.push_back('\n'); indent(out, level + 1); }
            appendString(out, it.key(), f.escapeSlash);
            out += f.pretty ? " : " : ":";
            if (!write(out, it.value(), f, level + 1)) return false;
        }
        if (f.pretty) { out.push_back('\n'); indent(out, level); }
        out.push_back('}');
        return true;
    }
    case T::binary:
    case T::discarded:
        return false;
    }
    return false;
}

} // namespace

void appendJsonNumber(std::string& out, double d)
{
    char buf[64];
    if (d == std::trunc(d) && std::fabs(d) < 1e15) {
        auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(d));
        if (d == 0 && std::signbit(d)) { out += "-0"; return; }
        out.append(buf, r.ptr);
        return;
    }
    auto r = std::to_chars(buf, buf + sizeof buf, d);
    out.append(buf, r.ptr);
}

std::optional<std::string> writeJson(const nlohmann::json& value, JsonFormat format)
{
    std::string out;
    out.reserve(4096);
    if (!write(out, value, format, 0))
        return std::nullopt;
    return out;
}

} // namespace vesk
