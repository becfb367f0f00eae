#pragma once
// Token usage read from the claude CLI's session transcripts ("<config>/projects/**/*.jsonl"):
// per-day totals of a configuration folder, and the five-hour window, run on workers for the
// main thread.
//
// The parts, each in its own file: the usage lines of a transcript (usage_lines.h), the cache
// file (usage_cache.h), the listing and incremental reads of transcripts (usage_transcripts.h),
// the five-hour window (usage_window.h) and the figures of the usage panel (usage_format.h).
// This file keeps the in-memory index over them: what each transcript gave, read again only
// when its size or modification time changed, and saved to the cache file after a change.
#include "consoles/usage_lines.h"

#include <QDateTime>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace vesk::UsageIndex {

// The per-day usage of every transcript below "<folder>/projects". Any thread. Only one call
// runs at a time: a call made while another is still running returns nothing at once instead
// of waiting for it.
std::optional<UsageDays> days(const QString& folder);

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
// Forgets the in-memory cache, as a new process would start (tests).
void forget();
} // namespace detail

} // namespace vesk::UsageIndex
