#include "common/std/json_parse.h"

namespace vesk {

namespace {

using Json = nlohmann::json;
using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the value as the library's own parser does, but stops at the first container that
// would go past the depth bound. With a key to keep, it also records the written form of that
// top-level member when its value is a floating-point literal.
class BoundedSax {
public:
    BoundedSax(Json& result, int maxDepth, std::string_view keep = {}, std::optional<std::string>* raw = nullptr)
        : m_dom(result, false), m_maxDepth(maxDepth), m_keep(keep), m_raw(raw)
    {
    }

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s)
    {
        if (m_raw && m_depth == 1 && m_atKept)
            *m_raw = s;
        return m_dom.number_float(v, s);
    }
    bool string(Json::string_t& v) { return m_dom.string(v); }
    bool binary(Json::binary_t& v) { return m_dom.binary(v); }
    bool key(Json::string_t& v)
    {
        if (m_raw && m_depth == 1) {
            m_atKept = v == m_keep;
            if (m_atKept)
                m_raw->reset();  // a later member of that name replaces an earlier one
        }
        return m_dom.key(v);
    }
    bool start_object(std::size_t n) { return enter() && m_dom.start_object(n); }
    bool end_object()
    {
        --m_depth;
        return m_dom.end_object();
    }
    bool start_array(std::size_t n) { return enter() && m_dom.start_array(n); }
    bool end_array()
    {
        --m_depth;
        return m_dom.end_array();
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&)
    {
        m_failed = true;
        return false;
    }

    bool failed() const { return m_failed; }

private:
    bool enter()
    {
        if (++m_depth > m_maxDepth) {
            m_failed = true;
            return false;
        }
        if (m_depth == 2)
            m_atKept = false;  // the kept member holds a container, not a number
        return true;
    }

    Dom m_dom;
    int m_maxDepth;
    int m_depth = 0;
    bool m_failed = false;
    std::string_view m_keep;
    std::optional<std::string>* m_raw;
    bool m_atKept = false;
};

bool parseInto(std::string_view text, BoundedSax& sax)
{
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
    return ok && !sax.failed();
}

} // namespace

std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth)
{
    Json result;
    BoundedSax sax(result, maxDepth);
    if (!parseInto(text, sax))
        return std::nullopt;
    return result;
}

std::optional<JsonWithRaw> parseJsonKeeping(std::string_view text, std::string_view key, int maxDepth)
{
    JsonWithRaw result;
    BoundedSax sax(result.value, maxDepth, key, &result.raw);
    if (!parseInto(text, sax))
        return std::nullopt;
    return result;
}

} // namespace vesk
