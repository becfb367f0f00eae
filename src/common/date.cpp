/*
 * Converts between Date and QDateTime by way of Unix time.
 */
#include "common/date.h"

#include "common/clock.h"

#include <cmath>

namespace vesk {

Date Date::now() { return fromDateTime(Clock::system().now()); }

Date Date::fromDateTime(const QDateTime& dateTime)
{
    return fromUnix(static_cast<double>(dateTime.toMSecsSinceEpoch()) / 1000.0);
}

QDateTime Date::toDateTime() const
{
    // The double can land just under a whole millisecond, and a plain cast would then lose one.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(unixSeconds() * 1000.0)),
                                          Qt::UTC);
}

} // namespace vesk
