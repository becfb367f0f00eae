#pragma once
// What several bench programs share: a board of tiles on a grid, the planning cards an agent
// edits, and timers of many runs.
#include "board/board.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <algorithm>
#include <chrono>
#include <type_traits>
#include <utility>
#include <vector>

namespace vesk::bench {

// A checklist of `items` open items, the k-th (from 0) saying text(k).
template <typename Text>
Checklist checklistOf(int items, Text&& text)
{
    Checklist c;
    for (int k = 0; k < items; ++k) {
        Checklist::Item item;
        item.text = text(k);
        c.items.push_back(std::move(item));
    }
    return c;
}

// A checklist of `items` objectives ("Objective 1", ...): none of them done, or with
// `halfDone` the first, the third and so on.
inline Checklist objectives(int items, bool halfDone = false)
{
    Checklist c = checklistOf(items, [](int k) { return QStringLiteral("Objective %1").arg(k + 1); });
    for (std::size_t k = 0; halfDone && k < c.items.size(); k += 2)
        c.items[k].done = true;
    return c;
}

// `tiles` consoles of 640 x 420 on a grid with gaps, twenty to a row from (11500, 11500),
// and one group per ten tiles. With `checklists`, every third tile is a checklist of eight
// objectives, half of them done.
inline Board gridBoard(int tiles, bool checklists = false)
{
    Board b;
    b.repo = QUrl::fromLocalFile(QStringLiteral("/home/me/bench-repo/"));
    b.groups.emplace();
    for (int i = 0; i < tiles; ++i) {
        Tile t;
        const bool checklist = checklists && i % 3 == 0;
        t.kind = checklist ? QStringLiteral("checklist") : QStringLiteral("claude");
        t.title = QStringLiteral("Tile %1").arg(i + 1);
        t.cwd = QStringLiteral("/home/me/bench-repo");
        t.frame = QRectF(11500 + (i % 20) * 700, 11500 + (i / 20) * 480, 640, 420);
        if (checklist)
            t.checklist = objectives(8, /*halfDone=*/true);
        if (i % 10 == 0)
            b.groups->push_back(Board::Group{QUuid::createUuid(), QStringLiteral("G%1").arg(i), {}, {}});
        b.groups->back().members.push_back(t.id);
        b.tiles.push_back(t);
    }
    return b;
}

// A card tile "Card <i + 1>" of `kind` in the folder `cwd`, 520 x 400, the i-th of a grid of
// `perRow` cards a row, `pitchX` apart and 480 apart, from (40, 40).
inline Tile gridCard(const QString& kind, int i, const QString& cwd, int perRow, double pitchX)
{
    Tile t;
    t.kind = kind;
    t.title = QStringLiteral("Card %1").arg(i + 1);
    t.cwd = cwd;
    t.frame = QRectF(40 + (i % perRow) * pitchX, 40 + (i / perRow) * 480, 520, 400);
    return t;
}

// A tile of `kind` titled `title` at `frame`, wired to `links`.
inline Tile cardTile(const QString& kind, const QString& title, const QRectF& frame, std::vector<QUuid> links = {})
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = frame;
    if (!links.empty())
        t.links = std::move(links);
    return t;
}

// A kanban of `cards` cards, the k-th (from 0) titled title(k) in the column column(k).
template <typename Title, typename Column>
Kanban kanbanOf(int cards, Title&& title, Column&& column)
{
    Kanban k;
    for (int i = 0; i < cards; ++i) {
        Kanban::Card card;
        card.title = title(i);
        k.columns[std::size_t(column(i))].cards.push_back(card);
    }
    return k;
}

// The checklist "Objectives" of `items` items ("Objective 1", ...) and the kanban "Tasks" of
// `cards` cards to do ("Task 1", ...), side by side from `at`, both wired to `links`: the
// cards an agent's tools edit.
inline std::pair<Tile, Tile> objectivesAndTasks(int items, int cards, QPointF at, const std::vector<QUuid>& links)
{
    Tile list = cardTile(QStringLiteral("checklist"), QStringLiteral("Objectives"), QRectF(at, QSizeF(360, 480)), links);
    list.checklist = objectives(items);
    Tile tasks = cardTile(QStringLiteral("kanban"), QStringLiteral("Tasks"), QRectF(at + QPointF(600, 0), QSizeF(900, 480)), links);
    tasks.kanban = kanbanOf(cards, [](int k) { return QStringLiteral("Task %1").arg(k + 1); }, [](int) { return 1; });
    return {std::move(list), std::move(tasks)};
}

// The middle of `v` in order (the upper one of an even count); `v` not empty.
inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The median microseconds of `runs` calls of `f`, each timed on its own (given the run's index).
template <typename F>
double medianMicroseconds(int runs, F&& f)
{
    std::vector<double> us;
    us.reserve(std::size_t(runs));
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        f(i);
        us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    return median(std::move(us));
}

// The mean microseconds of `runs` calls of `f` (given the run's index when it takes one).
template <typename F>
double microsecondsPerRun(int runs, F&& f)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        if constexpr (std::is_invocable_v<F&, int>)
            f(i);
        else
            f();
    }
    const auto end = std::chrono::steady_clock::now();
    return std::chrono::duration<double, std::micro>(end - start).count() / runs;
}

} // namespace vesk::bench
