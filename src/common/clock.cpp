/*
 * Supplies one UTC clock for the whole process, built on first use as a function-local static.
 */
#include "common/clock.h"

namespace vesk {

namespace {
class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }
};
} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace vesk
