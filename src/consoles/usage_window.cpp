/*
 * Estimates when the running window ends: sessionReset gathers the recent response moments of all
 * transcripts in one list, and blockEnd folds that list into blocks that open on a full local
 * hour.
 */
#include "consoles/usage_window.h"

#include "common/date.h"
#include "consoles/usage_lines.h"
#include "consoles/usage_transcripts.h"

#include <QTime>

#include <algorithm>
#include <cstdint>

namespace vesk::UsageIndex {

std::optional<QDateTime> blockEnd(std::vector<QDateTime> times, const QDateTime& now)
{
    std::sort(times.begin(), times.end());
    std::optional<QDateTime> end;
    for (const QDateTime& t : times) {
        // Needs the ascending order: a response before the end belongs to the open block, one
        // exactly at the end opens the next.
        if (end && t < *end)
            continue;
        // The start of the local clock hour that holds t.
        const QTime local = t.toLocalTime().time();
        // A response at 09:10:11.123 local is 611123 ms into its hour, so its block runs from
        // 09:00 to 14:00.
        const int64_t intoHour = int64_t(local.minute()) * 60000 + int64_t(local.second()) * 1000 + local.msec();
        end = t.addMSecs(-intoHour).addSecs(5 * 3600);
    }
    if (end && *end > now)
        return end;
    return std::nullopt;
}

std::optional<QDateTime> sessionReset(const QString& folder, const QDateTime& now)
{
    const int64_t sinceMs = now.toMSecsSinceEpoch() - 36000 * 1000;
    // The same moment as a transcript's modification time: seconds since 2001.
    const double since = double(sinceMs - int64_t(Date::referenceOffset) * 1000) / 1000.0;
    std::vector<QDateTime> times;
    for (const detail::Listed& l : detail::listTranscripts(folder)) {
        if (!(l.mtime > since))
            continue;
        for (int64_t ms : detail::responseTimes(l.path, sinceMs))
            times.push_back(QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC));
    }
    return blockEnd(std::move(times), now);
}

} // namespace vesk::UsageIndex
