// Saving and loading large boards of 1000 tiles with kanban boards of 40 cards and checklists
// of 40 items: one board where a quarter of the tiles are kanban boards and a quarter
// checklists, and one where a twentieth each are. Prints the median of several runs per step.
#include "board/board.h"
#include "board/board_json.h"
#include "common/std/atomic_file.h"
#include "common/std/json_writer.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

using namespace vesk;
using Clock = std::chrono::steady_clock;

namespace {

// Tile i is a console, a kanban board, a checklist or a web page by i modulo `period`.
Board bigBoard(int period)
{
    Board b;
    b.name = QStringLiteral("Benchmark");
    b.repo = folderUrl(QStringLiteral("/home/me/projects/big repo"));
    // One id shared by the kanban assignees and links. No tile is given it, so those links name no
    // tile of this board.
    const QUuid lead = QUuid::createUuid();
    for (int i = 0; i < 1000; ++i) {
        Tile t;
        t.title = QStringLiteral("Tile %1").arg(i);
        t.cwd = QStringLiteral("/home/me/projects/big repo");
        // Forty tiles to a row, 25 rows. The fractional pitches put fractions into the saved
        // numbers: tile 41 lies at (11700.5, 11480.25).
        t.frame = QRectF(11000 + (i % 40) * 700.5, 11000 + (i / 40) * 480.25, 640, 420);
        // A period of 4 gives 250 tiles of each kind; a period of 20 gives 50 each of the first
        // three and 850 web tiles.
        switch (i % period) {
        case 0:
            t.kind = QStringLiteral("claude");
            t.command = QStringLiteral("claude");
            t.sessionID = QUuid::createUuid();
            t.initialPrompt = QStringLiteral("Look at src/ and write the tests for the parser.");
            break;
        case 1: {
            t.kind = QStringLiteral("kanban");
            Kanban k;
            for (auto& column : k.columns)
                for (int c = 0; c < 10; ++c) {
                    Kanban::Card card;
                    card.title = QStringLiteral("Card %1 of %2").arg(c).arg(column.name);
                    card.notes = QStringLiteral("Notes with a path/like/this and some more words.");
                    // The half second survives only for odd c: 730086400.5 for c = 1, but
                    // 730172801 for c = 2.
                    card.due = Date{7.3e8 + c * 86400.5};
                    card.priority = c % 4;
                    card.assignee = lead;
                    column.cards.push_back(card);
                }
            t.kanban = std::move(k);
            t.links = std::vector<QUuid>{lead};
            break;
        }
        case 2: {
            t.kind = QStringLiteral("checklist");
            Checklist list;
            // The last field is set on every fifth item and absent on the others, so the encoder
            // meets both forms.
            for (int c = 0; c < 40; ++c)
                list.items.push_back({QUuid::createUuid(), QStringLiteral("Objective number %1").arg(c), c % 3 == 0,
                                      c % 5 == 0 ? std::optional<bool>(true) : std::nullopt});
            t.checklist = std::move(list);
            break;
        }
        default:
            t.kind = QStringLiteral("web");
            t.url = QStringLiteral("http://localhost:%1/").arg(3000 + i);
            t.tabs = std::vector<QString>{*t.url, QStringLiteral("https://example.org/docs")};
            break;
        }
        b.tiles.push_back(std::move(t));
    }
    return b;
}

// Times each call on its own and takes the middle of the sorted times, so a few slow runs don't
// shift the result. `runs` must be at least 1; 15 runs give index 7, the true middle.
template <class F>
double medianMs(int runs, F&& fn)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// Returns whether the board read back equals the one saved. The steps depend on their order: the
// load reads the file that the save left at `path`.
bool measure(const char* label, const Board& board, const std::string& folder)
{
    const std::string path = folder + "/board.json";
    constexpr int runs = 15;

    std::string bytes;
    const double save = medianMs(runs, [&] {
        bytes = *encodeBoard(board);
        if (!writeFileAtomic(path, bytes)) std::abort();
    });
    // The same encode without the file, so the difference from `save` is roughly the cost of the
    // write.
    const double encode = medianMs(runs, [&] { bytes = *encodeBoard(board); });

    std::optional<Board> read;
    // From the second run on, the time also covers replacing the board decoded before. The last
    // one is kept for the comparison below.
    const double load = medianMs(runs, [&] { read = decodeBoard(*readFile(path)); });
    const bool same = read && *read == board;

    // The same board as an nlohmann document, for comparison with its own dump.
    const nlohmann::json doc = nlohmann::json::parse(*encodeBoard(board));
    // `doc` is parsed beforehand, so both writers are timed on a ready document.
    const double ours = medianMs(runs, [&] { bytes = *writeJson(doc); });
    const double theirs = medianMs(runs, [&] { bytes = doc.dump(2); });

    std::printf("%s: %zu tiles, %zu bytes\n", label, board.tiles.size(), encodeBoard(board)->size());
    std::printf("  encode + atomic write: %.2f ms (encode alone %.2f ms)\n", save, encode);
    std::printf("  read + decode:         %.2f ms (equal to the original: %s)\n", load, same ? "yes" : "NO");
    // A ratio below 1 means our encoder is faster. It starts from the Board itself, while the dump
    // starts from the parsed document.
    std::printf("  our encoder vs nlohmann dump of the same document: %.2f ms vs %.2f ms (ratio %.2f)\n", encode,
                theirs, encode / theirs);
    std::printf("  our document writer vs nlohmann dump of the same document: %.2f ms vs %.2f ms (ratio %.2f)\n",
                ours, theirs, ours / theirs);
    return same;
}

} // namespace

int main()
{
    // mkdtemp replaces the X's in place, so the string must be writable and holds the real folder
    // name afterwards.
    std::string folder = (std::filesystem::temp_directory_path() / "vesk-bench-XXXXXX").string();
    if (!::mkdtemp(folder.data())) return 1;
    bool ok = measure("payloads on half the tiles", bigBoard(4), folder);
    // The call stands left of && so that the second board is measured even when the first failed.
    ok = measure("payloads on a tenth of the tiles", bigBoard(20), folder) && ok;
    std::filesystem::remove_all(folder);
    return ok ? 0 : 1;
}
