// The window's own share of an agent's edit, without the sockets and processes around it: the
// four edit tools called in this process, on the main thread, as the tool socket calls them, on
// a board with a checklist and a kanban wired to a shell. The tool socket's snapshot follows
// the document, and both cards' views are open offscreen, as in the window. At each list length
// (10 items and cards, then grown to 1,000 and 5,000 through the tools themselves) it prints
// the median time of one call with its views' handling, and the longest list against the
// shortest. Cards are added to the backlog; the moved cards go between To do and Done.
//
// A second table gives the same calls as the tool socket answers 16 callers whose calls arrive
// together: 16 calls of one tool in one batch (one transaction, published to the snapshot
// before the answers, then reported to the views once), the median batch divided by 16.
//
//   bench_tool_edit_cost [calls per tool]
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_limits.h"
#include "consoles/terminals.h"
#include "orchestration/open_board.h"
#include "orders/orders.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/kanban_card_view.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "tools/agent_tools.h"
#include "tools/board_snapshot.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace vesk;
using nlohmann::json;

namespace {

constexpr int kMovers = 16;

} // namespace

int main(int argc, char** argv)
{
    bench::applicationHeap();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int calls = argc > 1 ? std::max(5, std::atoi(argv[1])) : 300;

    Board board;
    const Tile shell = bench::cardTile(QStringLiteral("shell"), QStringLiteral("Shell 1"), QRectF(0, 0, 640, 420));
    board.tiles.push_back(shell);
    const auto [list, kanban] = bench::objectivesAndTasks(10, kMovers, QPointF(700, 0), {shell.id});
    board.tiles.push_back(list);
    board.tiles.push_back(kanban);
    std::vector<std::string> movers;
    for (const Kanban::Card& card : kanban.kanban->columns[1].cards)
        movers.push_back(card.id.toString(QUuid::WithoutBraces).toStdString());

    BoardDocument doc(board);
    OpenBoard open;
    open.setDocument(&doc);
    BoardSnapshot snapshot(&open);
    TerminalTable consoles;
    Orders orders(consoles);
    ChecklistCardView listView(&doc, orders, list.id);
    KanbanCardView kanbanView(&doc, orders, kanban.id);
    listView.resize(360, 480);
    kanbanView.resize(900, 480);
    QApplication::processEvents();
    const AgentTools::Readers readers;

    const auto call = [&](const std::string& tool, const json& args) {
        const QString name = QString::fromStdString(tool);
        const ToolAnswer a = tool.rfind("checklist", 0) == 0 ? AgentTools::checklist(doc, shell.id, name, args, readers)
                                                             : AgentTools::kanban(doc, shell.id, name, args, readers);
        if (!a.ok)
            std::fprintf(stderr, "%s failed: %s\n", tool.c_str(), qPrintable(a.text));
        return a.ok;
    };
    int serial = 0;
    const std::vector<std::pair<std::string, std::function<json(int)>>> edits{
        {"checklist_check", [](int i) { return json{{"item", i % 10 + 1}, {"done", (i & 1) == 0}}; }},
        {"kanban_move", [&](int i) { return json{{"card", movers[std::size_t(i / 2 % kMovers)]}, {"to", (i & 1) ? "To do" : "Done"}}; }},
        {"checklist_add", [&](int) { return json{{"items", "Added #" + std::to_string(serial++)}}; }},
        {"kanban_add", [&](int) { return json{{"title", "Card #" + std::to_string(serial++)}}; }},
    };

    // The first edits after the board opens against those after them: what the first ones pay
    // for that later ones do not (caches warming, things made on first use).
    {
        const auto timed = [&](int count, int from) {
            std::vector<double> us;
            for (int i = 0; i < count; ++i) {
                QElapsedTimer t;
                t.start();
                call("checklist_add", json{{"items", "First-use item #" + std::to_string(from + i)}});
                QApplication::processEvents();
                us.push_back(double(t.nsecsElapsed()) / 1e3);
            }
            std::sort(us.begin(), us.end());
            return us[us.size() / 2];
        };
        const double first = timed(300, 0), later = timed(300, 300);
        std::printf("checklist_add right after the board opens: first 300 calls median %.1f us, the next 300 %.1f us, "
                    "first/later %.2f (goal <= 1.5)\n\n",
                    first, later, first / later);
        // The list as it was for the table below.
        doc.editTile(list.id, BoardDocument::Part::payload, [&](Tile& t) { t.checklist = list.checklist; });
        QApplication::processEvents();
    }

    std::printf("the window's share of one agent edit, median of %d calls (us)\n%-8s", calls, "items");
    for (const auto& [name, make] : edits)
        std::printf(" %16s", name.c_str());
    std::printf("\n");
    std::vector<std::vector<double>> rows;
    int items = 10;
    for (const int size : {10, 1000, 5000}) {
        while (items < size) {
            std::vector<std::string> moreItems, moreCards;
            for (int k = 0; k < 500 && items + k < size; ++k) {
                moreItems.push_back("Grown item " + std::to_string(items + k + 1));
                moreCards.push_back("Grown card " + std::to_string(items + k + 1));
            }
            call("checklist_add", json{{"items", moreItems}});
            call("kanban_add", json{{"titles", moreCards}});
            items += int(moreItems.size());
            QApplication::processEvents();
        }
        std::vector<double> row;
        for (const auto& [name, make] : edits) {
            row.push_back(bench::medianMicroseconds(calls, [&](int i) {
                call(name, make(i));
                QApplication::processEvents();
            }));
        }
        std::printf("%-8d", size);
        for (double v : row)
            std::printf(" %16.1f", v);
        std::printf("\n");
        rows.push_back(row);
        items += 2 * calls;  // the add runs grew the lists further
    }
    std::printf("%-8s", "5000/10");
    for (std::size_t e = 0; e < edits.size(); ++e)
        std::printf(" %15.2fx", rows.back()[e] / rows.front()[e]);
    std::printf("\n");

    // The lists stay as long as they are now (about 5,000 and more): the batches add to them.
    const AgentTools::Readers socket{{}, &open, &orders};
    const int batches = std::max(5, calls / kMovers);
    std::printf("\nper call in batches of %d calls (one transaction each), median of %d batches (us), %d items\n%-8s", kMovers,
                batches, items, "");
    for (const auto& [name, make] : edits)
        std::printf(" %16s", name.c_str());
    std::printf("\n%-8s", "batched");
    for (const auto& [name, make] : edits) {
        const double us = bench::medianMicroseconds(batches, [&](int b) {
            std::vector<ToolRequest> requests;
            for (int k = 0; k < kMovers; ++k)
                requests.push_back(ToolRequest{shell.id, QString::fromStdString(name), make(b * kMovers + k)});
            for (const ToolAnswer& a : AgentTools::answerAll(requests, socket, {}, &snapshot))
                if (!a.ok)
                    std::fprintf(stderr, "%s failed: %s\n", name.c_str(), qPrintable(a.text));
            QApplication::processEvents();
        });
        std::printf(" %16.1f", us / kMovers);
    }
    std::printf("\n");

    // Calls carrying a great many titles: the most one call may add, and 60,000 (refused), each
    // with the views' handling of it after the call.
    for (const int many : {int(BoardLimits::kAddsPerCall), 60000}) {
        std::vector<std::string> titles;
        titles.reserve(std::size_t(many));
        for (int k = 0; k < many; ++k)
            titles.push_back("Bulk card " + std::to_string(k + 1));
        const json args{{"titles", titles}};
        QElapsedTimer t;
        t.start();
        const QString name = QStringLiteral("kanban_add");
        const ToolAnswer a = AgentTools::kanban(doc, shell.id, name, args, readers);
        const double callMs = double(t.nsecsElapsed()) / 1e6;
        t.restart();
        QApplication::processEvents();
        const double viewsMs = double(t.nsecsElapsed()) / 1e6;
        std::printf("%sone kanban_add of %d titles (%s): the call %.1f ms, the views' handling after it %.1f ms (goal: each <= 100 ms)\n",
                    many == int(BoardLimits::kAddsPerCall) ? "\n" : "", many, a.ok ? "added" : "refused", callMs, viewsMs);
    }
    return 0;
}
