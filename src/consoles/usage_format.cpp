/*
 * Computes the panel's texts and the heatmap's grid from per-day usage, using nothing but the
 * arguments. summary walks the days once, gathering the total, the peak and the set of active
 * days, which it passes to streaks. Days are matched by their dayKey text throughout, so keys made
 * in another form would not be found.
 */
#include "consoles/usage_format.h"

#include <algorithm>
#include <cmath>

namespace vesk::UsageFormat {

QString shortCount(int64_t v)
{
    if (v < 1000)
        return QString::number(v);
    if (v < 1000000) {
        const QString k = QString::asprintf("%.1fk", double(v) / 1000.0);
        // 999960 prints as "1000.0k" here and falls through to the division by a million, where
        // 0.99996 prints as "1.0M".
        if (k != QStringLiteral("1000.0k"))
            return k;
    }
    return QString::asprintf("%.1fM", double(v) / 1000000.0);
}

std::pair<int, int> streaks(const std::set<QString>& active, const QDate& today)
{
    int best = 0;
    int run = 0;
    std::optional<QDate> previous;
    for (const QString& key : active) { // a std::set of keys is in text order: date order
        const QDate date = QDate::fromString(key, Qt::ISODate);
        if (!date.isValid())
            continue;
        // Active days 1, 2 and 4 March give runs of 1, 2 and 1, so the best is 2.
        run = previous && previous->daysTo(date) == 1 ? run + 1 : 1;
        best = std::max(best, run);
        previous = date;
    }
    QDate d = today;
    if (!active.count(UsageIndex::dayKey(d)))
        d = d.addDays(-1);
    int current = 0;
    while (active.count(UsageIndex::dayKey(d))) {
        ++current;
        d = d.addDays(-1);
    }
    return {current, best};
}

Summary summary(const std::optional<UsageDays>& days, const QDate& today)
{
    Summary s;
    if (!days) {
        const QString ellipsis(QChar(0x2026));
        s.today = s.outputToday = s.total = s.peak = s.streak = s.activeDays = ellipsis;
        return s;
    }
    const auto todayIt = days->find(UsageIndex::dayKey(today));
    const Usage t = todayIt == days->end() ? Usage{} : todayIt->second;
    s.today = shortCount(t.counted());
    s.todaySub = QStringLiteral("+ ") + shortCount(t.cacheRead) + QStringLiteral(" from cache");
    s.outputToday = shortCount(t.output);

    Usage total;
    std::optional<std::pair<QString, int64_t>> peak;
    std::set<QString> active;
    for (const auto& [key, usage] : *days) {
        total += usage;
        const int64_t c = usage.counted();
        // The strict comparison keeps the first day met on a tie. The first day is taken even with
        // a count of 0, so the dash appears only for an empty map.
        if (!peak || c > peak->second)
            peak = {key, c};
        if (c > 0)
            active.insert(key);
    }
    s.total = shortCount(total.counted());
    s.peak = peak ? shortCount(peak->second) + QStringLiteral(" · ") + peak->first : QStringLiteral("—");
    const auto [current, best] = streaks(active, today);
    s.streak = QStringLiteral("%1 d (longest %2)").arg(current).arg(best);
    s.activeDays = QString::number(active.size());
    return s;
}

std::vector<HeatCell> heatCells(const QDate& today)
{
    std::vector<HeatCell> cells;
    cells.reserve(53 * 7);
    const int back = today.dayOfWeek() - 1; // days since Monday
    for (int c = 0; c < 53; ++c)
        for (int r = 0; r < 7; ++r) {
            // On a Wednesday `back` is 2: column 52, row 2 gives 364 + 2 - 2 - 364 = 0, today, and
            // row 3 gives 1, which is skipped.
            const int offset = 7 * c + r - back - 364;
            if (offset > 0)
                continue;
            const QDate d = today.addDays(offset);
            cells.push_back({c, r, UsageIndex::dayKey(d)});
        }
    return cells;
}

int64_t heatScale(const std::map<QString, int64_t>& values)
{
    int64_t most = 0;
    for (const auto& [key, v] : values)
        most = std::max(most, v);
    return most >= 2 ? most : 1;
}

std::optional<double> heatOpacity(int64_t value, int64_t scale)
{
    if (value == 0)
        return std::nullopt;
    // The square root lifts small counts: 25 on a scale of 100 gives 0.5 * 0.75 + 0.25 = 0.625.
    // The scale must not be 0, which heatScale ensures.
    return std::sqrt(double(value) / double(scale)) * 0.75 + 0.25;
}

} // namespace vesk::UsageFormat
