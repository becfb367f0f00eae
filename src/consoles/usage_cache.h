#pragma once
// The usage cache file: "usage-cache.json" in the data root, the per-day totals of every
// transcript read, keyed by the transcript's absolute path, with the size and modification
// time they were read at. An unchanged transcript is never read twice, even across processes.
//
// The form: {"<path>": {"size": <bytes>, "mtime": <seconds since 2001-01-01 UTC>, "days":
// {"2025-03-07": {"input": n, "output": n, "cacheRead": n, "cacheWrite": n}, ...}}, ...}
#include "consoles/usage_lines.h"

#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::UsageIndex {

// Seconds since 2001-01-01 00:00:00 UTC of 1 January of year 1 UTC: the modification time
// stored for a transcript whose time cannot be read.
inline constexpr double distantPast = -63113904000.0;

// What is known of one transcript, as stored in the cache file.
struct Entry {
    int64_t size = 0;
    double mtime = distantPast; // seconds since 2001-01-01 00:00:00 UTC
    UsageDays days;
    bool operator==(const Entry&) const = default;
};

// "usage-cache.json" in the data root.
QString file();

namespace detail {

// The cache file's form.
std::string encode(const std::map<std::string, Entry>& entries);
std::optional<std::map<std::string, Entry>> decode(std::string_view bytes);

// The entries of the cache file at `path`; none when it is missing or unreadable.
std::map<std::string, Entry> loadCache(const std::string& path);
// Replaces the cache file at `path` (atomically).
void saveCache(const std::string& path, const std::map<std::string, Entry>& entries);

} // namespace detail

} // namespace vesk::UsageIndex
