// A board in the real window with the real editor page: until a drawing tool is chosen the
// drawing shows as a still picture, with no web view and no web-engine process, and nothing
// repaints the window while nothing changes.
#include "app/board_lifecycle.h"
#include "app/home_fixture.h"
#include "app/install/ink_installer.h"
#include "app/ui/hints.h"
#include "app/ui/main_window.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/radial_menu.h"
#include "ink/agent_diagram.h"
#include "ink/ink_files.h"
#include "ink/ink_state.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/ink_layer.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "support/board_owners.h"
#include "support/orders_set.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QGraphicsPixmapItem>
#include <QTest>
#include <QWebEngineView>

#include <unistd.h>

#include <functional>
#include <memory>

namespace vesk {
namespace {

// The scheme must be known before the application object exists.
const bool kSchemeRegistered = (InkSchemeHandler::registerScheme(), true);

// The web engine's helper processes below this one (it starts them as "QtWebEngineProcess").
int webEngineProcesses()
{
    QHash<qint64, qint64> parents;
    QHash<qint64, QString> names;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // pid (name) state ppid ...: the name may hold spaces and brackets.
        const QByteArray line = stat.readAll();
        const qsizetype open = line.indexOf('('), close = line.lastIndexOf(')');
        if (open < 0 || close < open)
            continue;
        names.insert(pid, QString::fromUtf8(line.mid(open + 1, close - open - 1)));
        const QList<QByteArray> rest = line.mid(close + 2).split(' ');
        if (rest.size() > 1)
            parents.insert(pid, rest[1].toLongLong());
    }
    int count = 0;
    const qint64 self = getpid();
    for (auto it = names.cbegin(); it != names.cend(); ++it) {
        if (!it.value().startsWith(QLatin1String("QtWebEngine")))
            continue;
        for (qint64 p = parents.value(it.key()); p > 1; p = parents.value(p))
            if (p == self) {
                ++count;
                break;
            }
    }
    return count;
}

class IdleBoardTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page) << "the editor page is not bundled (resources/excalidraw)";
        // None when the test runs alone (as under ctest). After tests that used the web engine
        // in the same process its processes are the whole program's, coming and going on their
        // own (a spare renderer among them): only a test that starts without any counts them.
        enginesAtStart = webEngineProcesses();
        test::clearBoards();
        Board drawn = test::board(repo.url, QStringLiteral("Drawn"), {test::tile(QStringLiteral("note"))});
        boardId = drawn.id;
        test::saveNewestFirst({drawn});
        // A drawing saved before: one rectangle.
        ASSERT_TRUE(InkFiles::writeDrawing(BoardSurface::drawingFile(drawn.id),
                                           QStringLiteral(R"({"type":"excalidraw","version":2,"elements":[)"
                                                          R"({"id":"r","type":"rectangle","x":12200,"y":12500,)"
                                                          R"("width":300,"height":150,"strokeColor":"#1e1e1e",)"
                                                          R"("backgroundColor":"#a5d8ff","fillStyle":"solid",)"
                                                          R"("strokeWidth":2,"opacity":100,"angle":0}],"files":{}})")));
        life = std::make_unique<BoardLifecycle>(owned.orchestration.openBoard());
        life->start();
        window = std::make_unique<MainWindow>(owners.state, owners.welcome, owners.feedback, orders.orders, life.get(),
                                              &owned.orchestration.connectMode(), &owned.consoles);
        view = new CanvasView;
        bridge = std::make_unique<BoardCanvas>(owned.orchestration, owned.consoles, orders.orders, view, &life->selection());
        bridge->followOpenBoard();
        surface = InkInstaller::install(*window, *life, *bridge, radialMenu, inkState, orders.orders, page);
        window->resize(1400, 900);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        view->centreOn(QPointF(12350, 12575));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !surface->moving(); }, 20000));
    }
    void TearDown() override
    {
        surface->teardown();
        bridge.reset();
        window.reset();
        life.reset();
        test::clearBoards();
    }

    qsizetype webViews() const { return window->findChildren<QWebEngineView*>().size(); }
    bool stillShown() const
    {
        const QGraphicsPixmapItem* raster = surface->rasterItem();
        return raster->isVisible() && !raster->pixmap().isNull()
            && raster->sceneBoundingRect().contains(QRectF(12200, 12500, 300, 150));
    }

    const std::optional<QString> page = InkSchemeHandler::bundledPageFolder();
    test::BoardOwners owned;
    Ink inkState;
    test::Folder repo{QStringLiteral("repo")};
    test::WindowOwners owners;
    RadialMenu radialMenu;
    std::unique_ptr<BoardLifecycle> life;
    test::OrdersSet orders;
    std::unique_ptr<MainWindow> window;
    std::unique_ptr<BoardCanvas> bridge;
    CanvasView* view = nullptr;
    BoardSurface* surface = nullptr;
    int enginesAtStart = 0;
    // No web-engine process has started since the test began (when it can tell).
    void expectNoEngineStarted() const
    {
        if (enginesAtStart == 0)
            EXPECT_EQ(webEngineProcesses(), 0);
    }
    QUuid boardId;
};

TEST_F(IdleBoardTest, TheDrawingShowsWithoutTheEditorUntilAToolIsChosen)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return stillShown(); }, 30000)) << "the drawing's picture never showed";
    // The saved shapes steer the placement of new tiles already.
    EXPECT_EQ(life->document().placement().drawings, (std::vector<QRectF>{QRectF(12200, 12500, 300, 150)}));
    EXPECT_EQ(webViews(), 0);
    expectNoEngineStarted();

    inkState.chooseTool(QStringLiteral("rectangle"));
    ASSERT_NE(surface->ink(), nullptr);
    EXPECT_EQ(webViews(), 1);
    ASSERT_TRUE(QTest::qWaitFor([this] { return surface->ink()->mounted(); }, 60000)) << "the page never mounted";
    // The live page shows once the editor has taken the tool and the view: a stroke drawn then,
    // however busy the page, is a rectangle.
    ASSERT_TRUE(QTest::qWaitFor([this] { return surface->liveShown() && !surface->moving(); }, 30000))
        << "the live page never showed";
    EXPECT_EQ(surface->ink()->tool, QStringLiteral("rectangle"));

    // Drawing works at once: a second rectangle joins the first.
    QWidget* input = surface->ink()->focusProxy();
    ASSERT_NE(input, nullptr);
    const QPoint from = surface->liveArea().center() - surface->liveArea().topLeft() + QPoint(200, 100);
    const QPoint to = from + QPoint(120, 80);
    QTest::mouseMove(input, from);
    QTest::mousePress(input, Qt::LeftButton, {}, from);
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(input, from + (to - from) * i / 10);
    QTest::mouseRelease(input, Qt::LeftButton, {}, to);
    EXPECT_TRUE(QTest::qWaitFor([this] { return life->document().placement().drawings.size() == 2; }, 120000))
        << "the rectangle drawn never reached the board, drawings: " << life->document().placement().drawings.size();
}

TEST_F(IdleBoardTest, TheEditorIsMadeOnlyWhenTheDrawingIsToBeEdited)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return stillShown(); }, 20000));
    const auto pointAt = [this](QPointF board) {
        QTest::mouseMove(view->viewport(), view->viewport()->mapFrom(surface, ((board - view->origin()) * view->zoom()).toPoint()));
    };
    const struct {
        const char* name;
        std::function<void()> act;
        bool needed;
    } cases[] = {
        {"the selection tool", [this] { inkState.chooseTool(QStringLiteral("selection")); }, false},
        {"the pointer beside the drawing", [&] { pointAt(QPointF(12350, 12900)); }, false},
        {"a drawing tool", [this] { inkState.chooseTool(QStringLiteral("freedraw")); }, true},
        {"the pointer over a drawn shape", [&] { pointAt(QPointF(12350, 12575)); }, true},
        {"an image pasted", [this] { bridge->insertImageHook(QImage(8, 8, QImage::Format_ARGB32), QPointF(12000, 12000)); }, true},
        {"the drawing exported", [this] { surface->exportDrawing(); }, true},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(surface->ink() != nullptr, c.needed) << c.name;
        EXPECT_EQ(webViews(), c.needed ? 1 : 0) << c.name;
        // The board again from its still, the tool back to selection.
        inkState.chooseTool(QStringLiteral("selection"));
        surface->showBoard(std::nullopt, false);
        surface->showBoard(life->board().id, true);
        ASSERT_TRUE(QTest::qWaitFor([this] { return stillShown() && webViews() == 0; }, 20000)) << c.name;
    }
}

TEST_F(IdleBoardTest, NothingRepaintsTheWindowWhileNothingChanges)
{
    struct Counter : QObject {
        QWidget* top = nullptr;
        QStringList painted;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() == QEvent::Paint && watched->isWidgetType()
                && static_cast<QWidget*>(watched)->window() == top)
                painted << QString::fromLatin1(watched->metaObject()->className()) + QLatin1Char(' ') + watched->objectName();
            return false;
        }
    };
    test::Folder otherRepo{QStringLiteral("other")};
    const struct {
        const char* name;
        std::function<void()> open;
    } boards[] = {
        {"a board with a tile and a drawing", [] {}},
        {"an empty board, its ghost console inviting a first one",
         [&] { life->open(test::board(otherRepo.url, QStringLiteral("Empty"))); }},
    };
    for (const auto& board : boards) {
        board.open();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !surface->moving(); }, 20000)) << board.name;
        // Settled: the chrome placed, the still drawn, a first invitation given.
        QTest::qWait(6000);
        // The hint chip turns to its next hint every few seconds on purpose; count from just after
        // a turn so a slow start cannot put the next one inside the quiet window.
        if (auto* hints = window->findChild<HintChip*>(); hints && hints->isVisible() && hints->wanted()) {
            const QString shown = hints->hintText();
            QTest::qWaitFor([&] { return hints->hintText() != shown; }, HintChip::rotationMs + 1000);
            QTest::qWait(100);
        }

        Counter counter;
        counter.top = window.get();
        qApp->installEventFilter(&counter);
        QTest::qWait(2000);
        qApp->removeEventFilter(&counter);
        EXPECT_TRUE(counter.painted.isEmpty()) << board.name << ": " << counter.painted.size() << " paints, first: "
                                               << counter.painted.mid(0, 5).join(QLatin1String(", ")).toStdString();
    }
    expectNoEngineStarted();
}

// A diagram an agent wrote shows on a board whose drawing is still a picture, and is in the
// board's drawing file at once, without a stroke by hand: a crash after it shows loses nothing.
TEST_F(IdleBoardTest, AnAgentsDiagramIsWrittenToTheDrawingFileAsItArrives)
{
    ASSERT_TRUE(QTest::qWaitFor([this] { return stillShown(); }, 30000)) << "the drawing's picture never showed";
    EXPECT_EQ(surface->ink(), nullptr);
    const QString path = repo.path + QStringLiteral("/diagrams/diagram-1.excalidraw");
    inkState.diagrams().requestAt(orders.orders, QStringLiteral("the service"), QUuid::createUuid(), path, boardId,
                                  QPointF(12800, 12500));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::WriteOnly));
    written.write(R"({"type":"excalidraw","version":2,"elements":[
        {"type":"rectangle","id":"api","x":0,"y":0,"width":180,"height":70,"label":{"text":"API"}},
        {"type":"rectangle","id":"db","x":0,"y":240,"width":180,"height":70,"label":{"text":"DB"}},
        {"type":"arrow","start":{"id":"api"},"end":{"id":"db"}}]})");
    written.close();

    // The drawing file's live text elements, and whether the saved rectangle is still there.
    const QString drawing = BoardSurface::drawingFile(boardId);
    const auto onDisk = [&] {
        QFile f(drawing);
        QStringList texts;
        bool kept = false;
        if (f.open(QIODevice::ReadOnly))
            for (const QJsonValue e : QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("elements")).toArray()) {
                if (e[QStringLiteral("isDeleted")].toBool())
                    continue;
                if (e[QStringLiteral("type")].toString() == QLatin1String("text"))
                    texts << e[QStringLiteral("text")].toString();
                kept = kept || e[QStringLiteral("id")].toString() == QLatin1String("r");
            }
        texts.sort();
        return std::pair(texts, kept);
    };
    const auto expected = std::pair(QStringList{QStringLiteral("API"), QStringLiteral("DB")}, true);
    surface->checkDrawings();
    EXPECT_TRUE(QTest::qWaitFor([&] { return onDisk() == expected; }, 90000))
        << "on disk: " << onDisk().first.join(QLatin1Char(',')).toStdString() << (onDisk().second ? " with" : " without")
        << " the saved rectangle";
}

} // namespace
} // namespace vesk
