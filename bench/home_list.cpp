// The home screen's list over many saved boards: 400 boards of 12 tiles in 40 repository
// folders. Prints the median time of reading the list and building the rows, once decoding
// every board file each time and once through the saved-board cache (unchanged files are not
// decoded again), with the number of files the cache decoded; then the same after one board
// file changed.
#include "app/home_model.h"
#include "orchestration/orchestration.h"
#include "app/saved_boards.h"
#include "board/board_store.h"
#include "shell/overlays.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

double medianMs(int runs, const std::function<void()>& step)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        step();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("VESK_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application

    std::vector<Board> boards;
    for (int r = 0; r < 40; ++r) {
        const QUrl repo = folderUrl(QStringLiteral("/home/me/projects/repo %1").arg(r));
        for (int w = 0; w < 10; ++w) {
            Board b;
            b.repo = repo;
            if (w > 0)
                b.name = QStringLiteral("Workspace %1").arg(w + 1);
            b.archived = w == 9 ? std::optional<bool>(true) : std::nullopt;
            for (int t = 0; t < 12; ++t) {
                Tile tile;
                tile.kind = t % 3 == 0 ? QStringLiteral("claude") : t % 3 == 1 ? QStringLiteral("shell") : QStringLiteral("note");
                tile.title = QStringLiteral("Tile %1").arg(t);
                tile.cwd = repo.toLocalFile();
                tile.frame = QRectF(12000 + t * 700, 12000, 640, 420);
                b.tiles.push_back(tile);
            }
            BoardStore::save(b);
            boards.push_back(b);
        }
    }

    Overlays overlays;
    HomeModel direct(orchestration.openBoard(), overlays, [] { return BoardStore::all(); });
    HomeModel cached(orchestration.openBoard(), overlays, defaultBoardSource());
    cached.refresh();  // first read: every file decoded once
    const int coldDecodes = SavedBoards::shared().decodes();
    const double directMs = medianMs(15, [&] { direct.refresh(); });
    const double cachedMs = medianMs(15, [&] { cached.refresh(); });
    const int warmDecodes = SavedBoards::shared().decodes() - coldDecodes;

    Board& changed = boards[17];
    changed.name = QStringLiteral("Renamed");
    BoardStore::save(changed);
    const int before = SavedBoards::shared().decodes();
    const double afterChangeMs = medianMs(1, [&] { cached.refresh(); });
    const int changeDecodes = SavedBoards::shared().decodes() - before;

    std::printf("home list over %zu boards in %zu folders\n", boards.size(), cached.rows().size());
    std::printf("  decode every file each time : %8.2f ms per refresh\n", directMs);
    std::printf("  through the saved-board cache: %8.2f ms per refresh (%d decodes in 15 refreshes; %d on first read)\n",
                cachedMs, warmDecodes, coldDecodes);
    std::printf("  one file changed             : %8.2f ms, %d decode(s)\n", afterChangeMs, changeDecodes);
    return 0;
}
