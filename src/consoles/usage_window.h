#pragma once
// The five-hour usage window: the end of the running block of responses, worked out from the
// newest lines of the transcripts modified in the last ten hours. Any thread; keeps no state.
#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace vesk::UsageIndex {

// The estimated end of the current five-hour window of `folder`: the five-hour blocks of the
// responses of the last ten hours (transcripts modified in that time, read from their ends).
// Nothing when no window is running.
std::optional<QDateTime> sessionReset(const QString& folder, const QDateTime& now);

// The end of the last five-hour block of `times` (any order) when it lies after `now`. A block
// starts at the beginning of the local clock hour of the first response at or after the end
// of the block before.
std::optional<QDateTime> blockEnd(std::vector<QDateTime> times, const QDateTime& now);

} // namespace vesk::UsageIndex
