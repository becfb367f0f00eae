#pragma once
// Token usage read from the claude CLI's session transcripts ("<config>/projects/**/*.jsonl"):
// per-day totals of a configuration folder, the estimated end of the running five-hour usage
// window, and the figures the usage panel and the top bar's chip show.
//
// Per-day totals are kept in "usage-cache.json" in the data root, keyed by the transcript's
// absolute path and checked against its size and modification time, so an unchanged transcript
// is never read twice. A transcript that only grew since this process read it is read from the
// line where that read stopped; one that shrank, was replaced, or whose first bytes changed is
// read again from its start.
#include <QDate>
#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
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

// The per-day usage of every transcript below "<folder>/projects". Any thread. Only one call
// runs at a time: a call made while another is still running returns nothing at once instead
// of waiting for it.
std::optional<UsageDays> days(const QString& folder);

// The estimated end of the current five-hour window of `folder`: the five-hour blocks of the
// responses of the last ten hours (transcripts modified in that time, read from their ends).
// Nothing when no window is running. Any thread; keeps no state.
std::optional<QDateTime> sessionReset(const QString& folder, const QDateTime& now);

// The end of the last five-hour block of `times` (any order) when it lies after `now`. A block
// starts at the beginning of the local clock hour of the first response at or after the end
// of the block before.
std::optional<QDateTime> blockEnd(std::vector<QDateTime> times, const QDateTime& now);

// "%04d-%02d-%02d" of the moment's local date.
QString dayKey(const QDateTime& moment);

// Main thread. Runs days() on a worker and hands its result to `done` on the main thread,
// unless `context` is gone by then. A request for a folder whose scan is running joins that
// scan; a request for another folder starts when the running scan ends. No thread ever waits
// for another scan.
void daysAsync(const QString& folder, QObject* context, std::function<void(const UsageDays&)> done);

// Main thread. Runs sessionReset() for the current moment on a worker, handing the result to
// `done` as daysAsync does; a request while one for the same folder runs joins it.
void sessionResetAsync(const QString& folder, QObject* context,
                       std::function<void(const std::optional<QDateTime>&)> done);

namespace detail {
// Milliseconds since 1970 of an internet date-time with fractional seconds
// ("2025-03-07T09:10:11.123Z", "...+02:00"); nothing for any other text.
std::optional<int64_t> parseTimestamp(std::string_view text);
// The per-day usage of one transcript, read whole.
UsageDays scan(const std::string& path);
// Moments (ms since 1970) of the responses of one transcript, newest first, down to `sinceMs`.
std::vector<int64_t> responseTimes(const std::string& path, int64_t sinceMs);
// The cache file's form.
std::string encode(const std::map<std::string, Entry>& entries);
std::optional<std::map<std::string, Entry>> decode(std::string_view bytes);
// Forgets the in-memory cache, as a new process would start (tests).
void forget();
// How many transcript bytes days() read since the process started (tests, bench).
uint64_t bytesRead();
} // namespace detail

} // namespace UsageIndex

// The figures of the usage panel and the top bar's chip.
namespace UsageFormat {

// Below 1000 the plain number; below a million thousands with one decimal ("1.5k"); above,
// millions ("2.0M"). A value that would round up to "1000.0k" reads "1.0M".
QString shortCount(int64_t value);

// (current, best) runs of consecutive active days. The current run counts back from `today`,
// or from the day before when `today` has no activity yet.
std::pair<int, int> streaks(const std::set<QString>& active, const QDate& today);

// The texts of the usage panel for `days` (nothing: still loading) on the day `today`.
struct Summary {
    QString today;       // counted total of today
    QString todaySub;    // "+ 1.2M from cache"
    QString outputToday;
    QString total;       // all days
    QString peak;        // "1.2M · 2025-03-07", "—" without days
    QString streak;      // "4 d (longest 9)"
    QString activeDays;
};
Summary summary(const std::optional<UsageDays>& days, const QDate& today);

// The heatmap: 53 week columns (oldest first, Monday on top) ending with the current week.
struct HeatCell {
    int column = 0;
    int row = 0;
    QString key;
};
// Every drawn cell for the week grid ending at `today`: days after today are left out.
std::vector<HeatCell> heatCells(const QDate& today);
// The accent's opacity for a day's count, nothing when the day is drawn as empty. `scale` is
// the largest count of the map when that is at least 2, else 1.
std::optional<double> heatOpacity(int64_t value, int64_t scale);
int64_t heatScale(const std::map<QString, int64_t>& values);

} // namespace UsageFormat

} // namespace vesk
