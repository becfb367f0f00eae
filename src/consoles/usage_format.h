#pragma once
// The figures of the usage panel and the top bar's chip, from per-day usage: short counts,
// streaks of active days, the panel's texts and the heatmap's cells. Any thread; keeps no state.
#include "consoles/usage_lines.h"

#include <QDate>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

namespace vesk {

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
