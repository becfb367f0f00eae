#pragma once
// What several bench programs share: a board of tiles on a grid, and a timer per run.
#include "board/board.h"
#include "planning/checklist.h"

#include <chrono>
#include <type_traits>

namespace vesk::bench {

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
        if (checklist) {
            Checklist c;
            for (int k = 0; k < 8; ++k) {
                Checklist::Item item;
                item.text = QStringLiteral("Objective %1").arg(k + 1);
                item.done = k % 2 == 0;
                c.items.push_back(item);
            }
            t.checklist = c;
        }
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
