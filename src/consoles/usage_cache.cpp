/*
 * Turns the per-transcript entries into one JSON object and back, and reads and writes that object
 * as a file. encode and decode rely on the same member names, so a change in one needs the same
 * change in the other. Decoding is all or nothing: a single ill-formed entry makes decode return
 * nothing, and loadCache then hands back an empty map.
 */
#include "consoles/usage_cache.h"

#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/std/json_parse.h"

#include <nlohmann/json.hpp>

#include <climits>

namespace vesk::UsageIndex {

QString file() { return Paths::dataRoot() + QStringLiteral("/usage-cache.json"); }

namespace detail {

std::string encode(const std::map<std::string, Entry>& entries)
{
    // Made an object from the start so that an empty map is written as "{}"; a default json value
    // is null, which decode refuses.
    nlohmann::json root = nlohmann::json::object();
    for (const auto& [path, entry] : entries) {
        nlohmann::json days = nlohmann::json::object();
        for (const auto& [day, u] : entry.days)
            days[day.toStdString()] = {{"input", u.input}, {"output", u.output}, {"cacheRead", u.cacheRead},
                                       {"cacheWrite", u.cacheWrite}};
        root[path] = {{"size", entry.size}, {"mtime", entry.mtime}, {"days", std::move(days)}};
    }
    // A path that is not valid UTF-8 is written with replacement characters: it then matches no
    // file and that transcript is read again, which is all the harm.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::map<std::string, Entry>> decode(std::string_view bytes)
{
    const auto doc = parseJson(bytes);
    if (!doc || !doc->is_object())
        return std::nullopt;
    const auto integer = [](const nlohmann::json& obj, const char* key) -> std::optional<int64_t> {
        const auto it = obj.find(key);
        if (it == obj.end() || !(it->is_number_integer()))
            return std::nullopt;
        // The parser keeps non-negative integers as unsigned, and 9223372036854775808 would turn
        // negative in the conversion below, so a value above INT64_MAX is refused.
        if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX))
            return std::nullopt;
        return it->get<int64_t>();
    };
    std::map<std::string, Entry> out;
    for (const auto& [path, value] : doc->items()) {
        if (!value.is_object())
            return std::nullopt;
        Entry e;
        const auto size = integer(value, "size");
        const auto mtime = value.find("mtime");
        const auto days = value.find("days");
        if (!size || mtime == value.end() || !mtime->is_number() || days == value.end() || !days->is_object())
            return std::nullopt;
        e.size = *size;
        // days() compares this value with != against the listed time, so it has to survive the
        // round trip exactly; dump writes enough digits for a double to do so.
        e.mtime = mtime->get<double>();
        for (const auto& [day, u] : days->items()) {
            if (!u.is_object())
                return std::nullopt;
            const auto input = integer(u, "input"), output = integer(u, "output"),
                       cacheRead = integer(u, "cacheRead"), cacheWrite = integer(u, "cacheWrite");
            if (!input || !output || !cacheRead || !cacheWrite)
                return std::nullopt;
            e.days[QString::fromStdString(day)] = Usage{*input, *output, *cacheRead, *cacheWrite};
        }
        out.emplace(path, std::move(e));
    }
    return out;
}

std::map<std::string, Entry> loadCache(const std::string& path)
{
    if (const auto bytes = readFile(path))
        if (auto entries = decode(*bytes))
            return std::move(*entries);
    return {};
}

void saveCache(const std::string& path, const std::map<std::string, Entry>& entries)
{
    // The file is replaced whole, so `entries` has to hold every transcript to be kept, not only
    // the changed ones.
    writeFileAtomic(path, encode(entries), nullptr, privateFile());
}

} // namespace detail

} // namespace vesk::UsageIndex
