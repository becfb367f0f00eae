// Making cards on the board of the whole application: for each card kind, 20 tiles are added
// to the open board in one edit, every card's view is made, and the window is drawn once (which
// lays the cards out and gives each of their widgets its look). Prints, per kind, the median
// over the rounds of the milliseconds per card from the edit to the drawn window, and the load.
//
//   bench_card_making [rounds]   (default: 5)
#include "app/main/app_root.h"
#include "app/ui/main_window.h"
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "orchestration/orchestration.h"
#include "records/checklist.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vesk;
using vesk::bench::nowNs;

namespace {

constexpr int cardsPerRound = 20;

Tile cardTile(const QString& kind, int i, QPointF origin, const QString& folder)
{
    Tile t;
    t.kind = kind;
    t.title = QStringLiteral("%1 %2").arg(kind).arg(i + 1);
    t.cwd = folder;
    t.frame = QRectF(origin.x() + (i % 5) * 330, origin.y() + (i / 5) * 250, 320, 240);
    if (kind == u"checklist") {
        t.checklist = bench::objectives(6, /*halfDone=*/true);
    } else if (kind == u"folder") {
        t.file = folder;
    }
    return t;
}

// Milliseconds per card to add `kind` cards, make their views and draw the window once.
double round(AppRoot& root, const QString& kind, const QString& folder)
{
    BoardDocument& doc = root.lifecycle().document();
    CanvasView& canvas = root.canvas();
    const QPointF origin = canvas.mapToScene(canvas.viewport()->rect().topLeft()) + QPointF(20, 20);
    const std::int64_t start = nowNs();
    QList<QUuid> ids;
    doc.edit([&](BoardDocument::Edit& e) {
        for (int i = 0; i < cardsPerRound; ++i)
            ids << e.insert(cardTile(kind, i, origin, folder), BoardDocument::Edit::Arrival::quiet).id;
    });
    const auto allThere = [&] {
        return std::all_of(ids.begin(), ids.end(), [&](const QUuid& id) { return canvas.tileItem(id) != nullptr; });
    };
    while (!allThere() && nowNs() - start < 60'000'000'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    for (const QUuid& id : ids)
        if (auto* view = dynamic_cast<TileView*>(canvas.tileItem(id)))
            view->contentWidget();
    QImage frame(root.window().size(), QImage::Format_ARGB32_Premultiplied);
    root.window().render(&frame);
    const double ms = (nowNs() - start) / 1e6 / cardsPerRound;

    doc.edit([&](BoardDocument::Edit& e) {
        for (const QUuid& id : ids)
            e.remove(id);
    });
    const std::int64_t removed = nowNs();
    while (nowNs() - removed < 300'000'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    bench::applicationHeap();
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir root;
    bench::privateApplicationEnvironment(root);
    const QString folder = root.path() + QStringLiteral("/project");
    QDir().mkpath(folder);
    for (int i = 0; i < 8; ++i) {
        QFile f(folder + QStringLiteral("/file%1.txt").arg(i));
        if (f.open(QIODevice::WriteOnly))
            f.write("text\n");
    }

    QApplication app(argc, argv);
    auto orchestration = std::make_unique<Orchestration>();
    auto appRoot = std::make_unique<AppRoot>(*orchestration);
    appRoot->window().resize(1800, 1100);
    bench::FirstPaint paint(/*leaveLoop=*/true);
    appRoot->window().installEventFilter(&paint);
    appRoot->show();
    app.exec();

    double load = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1)
            load = 0;
        std::fclose(f);
    }
    std::printf("%d cards per round, %d rounds, load %.1f\n", cardsPerRound, rounds, load);
    std::printf("kind           ms per card (median)  fastest\n");
    const QStringList kinds{QStringLiteral("checklist"), QStringLiteral("kanban"),  QStringLiteral("inbox"),
                            QStringLiteral("calendar"),  QStringLiteral("memory"),  QStringLiteral("orchestrator"),
                            QStringLiteral("branches"),  QStringLiteral("folder")};
    double total = 0;
    for (const QString& kind : kinds) {
        std::vector<double> ms;
        round(*appRoot, kind, folder); // the first of a kind loads what every later one shares
        for (int r = 0; r < rounds; ++r)
            ms.push_back(round(*appRoot, kind, folder));
        std::sort(ms.begin(), ms.end());
        const double median = ms[ms.size() / 2];
        total += median;
        std::printf("%-13s  %20.2f  %7.2f\n", qPrintable(kind), median, ms.front());
        std::fflush(stdout);
    }
    std::printf("%-13s  %20.2f\n", "sum", total);
    std::fflush(stdout);
    std::_Exit(0);
}
