#pragma once
// The time as the system's rules read it. Owners that stamp or compare times are handed a
// clock; the application hands in the system's, tests a clock they move by hand.
#include <QDateTime>

namespace vesk {

class Clock {
public:
    virtual ~Clock() = default;
    // In UTC.
    virtual QDateTime now() const = 0;

    // The system's clock, for the whole process.
    static Clock& system();
};

// A clock that stands still until moved; for tests and replays.
class ManualClock final : public Clock {
public:
    explicit ManualClock(QDateTime start = QDateTime::currentDateTimeUtc()) : m_now(std::move(start)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime& t) { m_now = t.toUTC(); }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

} // namespace vesk
