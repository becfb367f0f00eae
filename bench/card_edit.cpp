// The cost of one edit of one card on a board full of card views: boards of 10, 100 and 500
// cards (checklists, kanbans and inboxes, a third each, every card linked to one of a few agent
// consoles), each card's view made offscreen as the canvas makes it. Each edit ticks an item of
// one checklist (its payload), the edited card cycling through the board; the figure is the
// median time of the edit and its handling, the views' included. Beside it, the same card
// edited again and again (its views' memory stays in the processor's caches, which the cards
// taken in turn on a large board are not), and one rename of an agent console, which every
// caption naming it follows. An edit visits no card or view but its own: the same card edited
// on the largest board costs what it costs on the smallest, and the instructions of an edit in
// turn grow by a few per cent with the board, so what the first figure adds on a large board is
// the memory of the cards taken in turn coming back into the caches.
//
//   bench_card_edit [edits per board [cards ...]]   (boards of 10, 100 and 500 cards unless named)
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "planning/ui/checklist_card_view.h"
#include "planning/ui/inbox_card_view.h"
#include "planning/ui/kanban_card_view.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace vesk;

namespace {

constexpr int kAgents = 4;

// `cards` cards after `kAgents` agent consoles; card i links to agent i % kAgents.
Board boardOf(int cards)
{
    Board b;
    for (int a = 0; a < kAgents; ++a)
        b.tiles.push_back(bench::cardTile(QStringLiteral("claude"), QStringLiteral("Agent %1").arg(a), QRectF(a * 700, 0, 640, 420)));
    for (int i = 0; i < cards; ++i) {
        const QRectF frame((i % 20) * 460, 600 + (i / 20) * 600, 420, 560);
        const std::vector<QUuid> agent{b.tiles[std::size_t(i % kAgents)].id};
        Tile t;
        switch (i % 3) {
        case 0:
            t = bench::cardTile(QStringLiteral("checklist"), QStringLiteral("List %1").arg(i), frame, agent);
            t.checklist = bench::checklistOf(8, [i](int k) { return QStringLiteral("Step %1 of list %2").arg(k).arg(i); });
            break;
        case 1:
            t = bench::cardTile(QStringLiteral("kanban"), QStringLiteral("Board %1").arg(i), frame, agent);
            t.kanban = bench::kanbanOf(
                8, [](int c) { return QStringLiteral("Card %1").arg(c); }, [](int c) { return c % 4; });
            break;
        default:
            t = bench::cardTile(QStringLiteral("inbox"), QStringLiteral("Questions %1").arg(i), frame, agent);
            t.questions = std::vector<AgentQuestion>{};
            break;
        }
        b.tiles.push_back(std::move(t));
    }
    return b;
}

} // namespace

int main(int argc, char** argv)
{
    bench::applicationHeap();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TerminalTable consoles;  // no console runs
    Orders orders(consoles);
    const int edits = argc > 1 ? std::max(3, std::atoi(argv[1])) : 200;

    std::printf("%-7s %22s %22s %22s\n", "cards", "one card edited (us)", "same card again (us)", "one agent renamed (us)");
    std::vector<int> sizes;
    for (int i = 2; i < argc; ++i)
        sizes.push_back(std::max(1, std::atoi(argv[i])));
    if (sizes.empty())
        sizes = {10, 100, 500};
    for (const int cards : sizes) {
        BoardDocument doc(boardOf(cards));
        std::vector<std::unique_ptr<QWidget>> views;
        std::vector<QUuid> lists;
        for (const Tile& t : doc.board().tiles) {
            if (t.kind == QLatin1String("checklist")) {
                views.push_back(std::make_unique<ChecklistCardView>(&doc, orders, t.id));
                lists.push_back(t.id);
            } else if (t.kind == QLatin1String("kanban")) {
                views.push_back(std::make_unique<KanbanCardView>(&doc, orders, t.id));
            } else if (t.kind == QLatin1String("inbox")) {
                views.push_back(std::make_unique<InboxCardView>(&doc, orders, t.id));
            }
        }
        for (const auto& v : views)
            v->resize(420, 560);
        QApplication::processEvents();

        const auto editList = [&](bool inTurn) {
            return bench::medianMicroseconds(edits, [&](int i) {
                const QUuid id = lists[inTurn ? std::size_t(i) % lists.size() : 0];
                doc.editTile(id, BoardDocument::Part::payload, [i](Tile& t) {
                    Checklist::Item& item = t.checklist->items[std::size_t(i) % t.checklist->items.size()];
                    item.done = !item.done;
                });
                QApplication::processEvents();
            });
        };
        const double inTurn = editList(true);
        const double same = editList(false);
        const QUuid agent = doc.board().tiles.front().id;
        const double rename = bench::medianMicroseconds(std::max(3, edits / 10), [&](int i) {
            doc.edit([&](BoardDocument::Edit& e) { e.rename(agent, QStringLiteral("Agent 0 (%1)").arg(i)); });
            QApplication::processEvents();
        });
        std::printf("%-7d %22.1f %22.1f %22.1f\n", cards, inTurn, same, rename);
    }
    return 0;
}
