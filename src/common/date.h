#pragma once
// A point in time as stored in board files: seconds since 2001-01-01 00:00:00 UTC, as a
// double, fractions included. The value is kept exactly as read so that a date written and
// read back is the same number.
#include <QDateTime>

#include <compare>

namespace vesk {

struct Date {
    // Seconds between 1970-01-01 and 2001-01-01 (UTC).
    static constexpr double referenceOffset = 978307200.0;

    double seconds = 0;  // since 2001-01-01 00:00:00 UTC

    static Date now();
    static Date fromUnix(double unixSeconds) { return Date{unixSeconds - referenceOffset}; }
    // Millisecond precision, as QDateTime has it.
    static Date fromDateTime(const QDateTime& dateTime);

    double unixSeconds() const { return seconds + referenceOffset; }
    // Rounded to the nearest millisecond; in UTC.
    QDateTime toDateTime() const;

    friend bool operator==(const Date&, const Date&) = default;
    friend auto operator<=>(const Date&, const Date&) = default;
};

} // namespace vesk
