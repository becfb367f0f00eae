#pragma once
// The usage lines of the claude CLI's session transcripts: an assistant line with a timestamp
// and the token counts of its message. What a line counts, on which local day, and the moments
// of the responses of one transcript read from its end. Any thread; keeps no state.
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vesk {

// Four token counts. What the interface calls tokens is counted(): cache reads are kept but
// not part of it.
struct Usage {
    int64_t input = 0;
    int64_t output = 0;
    int64_t cacheRead = 0;
    int64_t cacheWrite = 0;

    int64_t counted() const;
    // Component by component; a sum beyond 64 bits stays at the largest value.
    Usage& operator+=(const Usage& other);
    friend Usage operator+(Usage a, const Usage& b) { return a += b; }
    bool operator==(const Usage&) const = default;
};

// Day key ("2025-03-07") to the usage of that local day. Day keys sort as dates.
using UsageDays = std::map<QString, Usage>;

namespace UsageIndex {

// "%04d-%02d-%02d" of the moment's local date.
QString dayKey(const QDateTime& moment);
// "%04d-%02d-%02d" of a date.
QString dayKey(const QDate& day);

namespace detail {

// Milliseconds since 1970 of an internet date-time with fractional seconds
// ("2025-03-07T09:10:11.123Z", "...+02:00"); nothing for any other text.
std::optional<int64_t> parseTimestamp(std::string_view text);

// The day key of a moment, remembering the local day last asked for: a transcript's lines
// mostly fall on a few days.
class DayKeys {
public:
    const QString& of(int64_t ms);

private:
    int64_t m_from = 1;
    int64_t m_to = 0;
    QString m_key;
};

// Message ids seen in one transcript, by a 64-bit hash of the id. A message written on
// several lines counts once.
using SeenIds = std::unordered_set<uint64_t>;

// Adds the usage of every line of `text` (which starts at a line start) to `out`. With
// `remember` false the lines' ids are looked up but not kept (a last line that may still be
// growing).
void countLines(std::string_view text, SeenIds& seen, bool remember, UsageDays& out, DayKeys& keys);

// Moments (ms since 1970) of the responses of one transcript, newest first, down to `sinceMs`.
std::vector<int64_t> responseTimes(const std::string& path, int64_t sinceMs);

} // namespace detail

} // namespace UsageIndex

} // namespace vesk
