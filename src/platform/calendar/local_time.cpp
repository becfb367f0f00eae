#include "platform/calendar/local_time.h"

#include <QDateTime>

#include <algorithm>
#include <array>

namespace vesk::LocalTime {

namespace {

qint64 naiveSeconds(QDate day, int hour, int minute)
{
    return QDateTime(day, QTime(0, 0), Qt::UTC).toSecsSinceEpoch() + hour * 3600LL + minute * 60LL;
}

int offsetAt(const QTimeZone& zone, qint64 utc)
{
    return zone.offsetFromUtc(QDateTime::fromSecsSinceEpoch(utc, Qt::UTC));
}

} // namespace

std::optional<qint64> instant(const QTimeZone& zone, QDate day, int hour, int minute)
{
    if (!day.isValid() || hour < 0 || hour > 23 || minute < 0 || minute > 59)
        return std::nullopt;
    const qint64 local = naiveSeconds(day, hour, minute);
    // Offsets in force around that wall time: a day before and after cover every transition
    // that could touch it.
    const std::array<int, 2> around{offsetAt(zone, local - 86400), offsetAt(zone, local + 86400)};
    std::optional<qint64> first;
    for (int o : around) {
        const qint64 utc = local - o;
        if (offsetAt(zone, utc) == o && (!first || utc < *first))
            first = utc;
    }
    if (first)
        return first;
    // In a gap: the next existing time is the transition that opened it.
    const int low = std::min(around[0], around[1]);
    const int high = std::max(around[0], around[1]);
    const QTimeZone::OffsetData next =
        zone.nextTransition(QDateTime::fromSecsSinceEpoch(local - high - 1, Qt::UTC));
    if (next.atUtc.isValid())
        return next.atUtc.toSecsSinceEpoch();
    return local - low;
}

qint64 startOfDay(const QTimeZone& zone, QDate day)
{
    if (auto at = instant(zone, day, 0, 0))
        return *at;
    return QDateTime(day, QTime(0, 0), zone).toSecsSinceEpoch();
}

QDate dayOf(const QTimeZone& zone, qint64 unixSeconds)
{
    return QDateTime::fromSecsSinceEpoch(unixSeconds, Qt::UTC).toTimeZone(zone).date();
}

} // namespace vesk::LocalTime
