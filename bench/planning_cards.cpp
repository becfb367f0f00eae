// Opening a board with big planning cards: a kanban of 2,000 cards and a checklist of 2,000
// items. Each step decodes the board file and builds the card's view offscreen, laid out at
// its tile's size, and prints the median of several runs. New cards add a step to `steps`.
#include "board/board_document.h"
#include "board/board_json.h"
#include "consoles/terminals.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/kanban_card_view.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vesk;
using Steady = std::chrono::steady_clock;

namespace {

Tile cardTile(const QString& kind, const QString& title, QRectF frame)
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = frame;
    return t;
}

Tile kanbanTile(int cards)
{
    Tile t = cardTile(QStringLiteral("kanban"), QStringLiteral("Sprint"), QRectF(0, 0, 900, 560));
    Kanban k;
    for (int i = 0; i < cards; ++i) {
        Kanban::Card c;
        c.title = QStringLiteral("Card %1: make the parser accept empty files").arg(i);
        if (i % 3 == 0)
            c.notes = QStringLiteral("Notes with a path/like/this and some more words.");
        c.priority = i % 4;
        if (i % 5 == 0)
            c.due = Date{8.2e8 + i * 86400.0};
        k.columns[std::size_t(i % 4)].cards.push_back(c);
    }
    t.kanban = std::move(k);
    return t;
}

Tile checklistTile(int items)
{
    Tile t = cardTile(QStringLiteral("checklist"), QStringLiteral("Release"), QRectF(1000, 0, 420, 560));
    Checklist list;
    for (int i = 0; i < items; ++i) {
        Checklist::Item it;
        it.text = QStringLiteral("Objective %1: check the release notes").arg(i);
        it.done = i % 3 == 0;
        list.items.push_back(it);
    }
    t.checklist = std::move(list);
    return t;
}

template <class F>
double medianMs(int runs, F&& fn)
{
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i) {
        const auto start = Steady::now();
        fn();
        ms.push_back(std::chrono::duration<double, std::milli>(Steady::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// Decodes the board's file, opens it in `open` and shows the view `make` builds for the tile,
// laid out.
double openMs(OpenBoard& open, const Tile& tile, const std::function<QWidget*(BoardDocument*, const QUuid&)>& make,
              int runs)
{
    Board board;
    board.tiles.push_back(tile);
    const std::string bytes = *encodeBoard(board);
    return medianMs(runs, [&] {
        BoardDocument doc(*decodeBoard(bytes));
        open.setDocument(&doc);
        std::unique_ptr<QWidget> view(make(&doc, tile.id));
        view->resize(tile.frame.size().toSize());
        view->show();
        QApplication::processEvents();
        view.reset();
        open.setDocument(nullptr);
    });
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application
    TerminalTable consoles;            // no console runs
    Orders orders(consoles);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    struct Step {
        const char* name;
        std::function<double()> run;
    };
    const std::vector<Step> steps{
        {"open kanban of 2,000 cards", [&] {
             return openMs(orchestration.openBoard(), kanbanTile(2000), [&](BoardDocument* d, const QUuid& id) { return new KanbanCardView(d, orders, id); }, runs);
         }},
        {"open checklist of 2,000 items", [&] {
             return openMs(orchestration.openBoard(), checklistTile(2000), [&](BoardDocument* d, const QUuid& id) { return new ChecklistCardView(d, orders, id); }, runs);
         }},
    };
    for (const Step& s : steps)
        std::printf("%-34s %8.1f ms (median of %d)\n", s.name, s.run(), runs);
    return 0;
}
