// Placement cost: how long one free-spot search and one arrange take as a board fills up.
// Tiles lie on a grid with gaps, partly inside the visible area, plus one group per ten
// tiles, so every search weighs tiles, halos and drawings.
#include "bench_board.h"
#include "board/agent.h"
#include "board/board_ops.h"

#include <cstdio>

using namespace vesk;

using bench::gridBoard;
using bench::microsecondsPerRun;

int main()
{
    std::vector<QRectF> drawings;
    for (int i = 0; i < 20; ++i)
        drawings.emplace_back(12200 + i * 50, 12300, 30, 30);
    BoardOps::Placement placement;
    placement.drawings = drawings;

    std::printf("%8s %18s %14s %14s\n", "tiles", "freeOrigin (us)", "add (us)", "arrange (us)");
    for (int n : {10, 50, 200, 1000}) {
        const Board board = gridBoard(n);
        const int runs = n >= 1000 ? 5 : 50;
        volatile double sink = 0;
        const double place = microsecondsPerRun(runs, [&] {
            sink = sink + BoardOps::freeOrigin(board, placement.view, QSizeF(640, 420), placement.drawings).x();
        });
        const double add = microsecondsPerRun(runs, [&] {
            Board b = board;
            BoardOps::add(b, placement, Agent::catalog().front());
        });
        const double arrange = microsecondsPerRun(runs, [&] {
            Board b = board;
            BoardOps::arrange(b, placement.view);
        });
        std::printf("%8d %18.1f %14.1f %14.1f\n", n, place, add, arrange);
    }
    return 0;
}
