#include "common/std/json_parse.h"

namespace vesk {

namespace {

using Json = nlohmann::json;
using Dom = nlohmann::detail::json_sax_dom_parser<Json>;

// Builds the value as the library's own parser does, but stops at the first container that
// would go past the depth bound.
class BoundedSax {
public:
    BoundedSax(Json& result, int maxDepth) : m_dom(result, false), m_maxDepth(maxDepth) {}

    bool null() { return m_dom.null(); }
    bool boolean(bool v) { return m_dom.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return m_dom.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return m_dom.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return m_dom.number_float(v, s); }
    bool string(Json::string_t& v) { return m_dom.string(v); }
    bool binary(Json::binary_t& v) { return m_dom.binary(v); }
    bool key(Json::string_t& v) { return m_dom.key(v); }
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
        return true;
    }

    Dom m_dom;
    int m_maxDepth;
    int m_depth = 0;
    bool m_failed = false;
};

} // namespace

std::optional<nlohmann::json> parseJson(std::string_view text, int maxDepth)
{
    Json result;
    BoundedSax sax(result, maxDepth);
    const bool ok = Json::sax_parse(text.begin(), text.end(), &sax, nlohmann::detail::input_format_t::json, true);
    if (!ok || sax.failed())
        return std::nullopt;
    return result;
}

} // namespace vesk
