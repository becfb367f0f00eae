// The editor page end to end: served by the "vesk-ink" scheme into an offscreen drawing layer,
// driven through the bridge only.
#include "common/paths.h"
#include "ink/ink_protocol.h"
#include "ink/ink_state.h"
#include "ink/ui/ink_layer.h"
#include "ink/ui/ink_scheme_handler.h"
#include "support/orders_set.h"

#include <gmock/gmock.h>

#include <QBuffer>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QLineEdit>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPushButton>
#include <QWheelEvent>
#include <QWindow>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebEnginePage>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <string>

using namespace vesk;

namespace {

// The scheme must be known before the application object exists.
const bool kSchemeRegistered = (InkSchemeHandler::registerScheme(), true);

bool waitFor(const std::function<bool()>& done, int ms = 10000) { return QTest::qWaitFor(done, ms); }

// Runs `script` in the page and returns its result.
QVariant eval(InkLayer& layer, const QString& script)
{
    QVariant out;
    bool done = false;
    layer.page()->runJavaScript(script, [&](const QVariant& v) {
        out = v;
        done = true;
    });
    waitFor([&] { return done; }, 5000);
    return out;
}

QImage picture(int w, int h)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(w / 4, h / 4, w / 2, h / 2), QColor(30, 120, 200));
    return image;
}

class InkPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(page) << "the editor page is not bundled (resources/excalidraw)";
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("boards/") + ink::drawingFileName(QUuid::createUuid()));
    }

    // A layer on `file`, shown offscreen at 1000 x 700, once the page reports "mounted". Its
    // bounds, tool and insertions are recorded.
    std::unique_ptr<InkLayer> open() { return open(file); }
    // The same on `drawing` (none: a layer without a file).
    std::unique_ptr<InkLayer> open(const std::optional<QString>& drawing)
    {
        auto layer = std::make_unique<InkLayer>(drawing, state, orders->delivery(), page);
        layer->onBounds = [this](const QList<QRectF>& rects) { bounds = rects; };
        layer->onTool = [this](const QString& name) { tool = name; };
        layer->onInserted = [this](const QRectF& rect) { inserted.append(rect); };
        layer->onPng = [this](const QByteArray& bytes, const QString& name) { pngs.append({bytes, name}); };
        bool ready = false;
        layer->onReady = [&] { ready = true; };
        layer->resize(1000, 700);
        layer->show();
        EXPECT_TRUE(waitFor([&] { return ready; }, 30000));
        layer->onReady = nullptr;
        return layer;
    }

    void useTool(InkLayer& layer, const QString& name)
    {
        layer.setTool(name);
        layer.tool = name;
        ASSERT_TRUE(waitFor([&] { return tool == name; }));
    }

    // Asks the page for its drawing and waits until the layer has written (or kept) it.
    static bool flushed(InkLayer& layer)
    {
        QSignalSpy saved(&layer, &InkLayer::saved);
        layer.flush();
        return waitFor([&] { return saved.count() > 0; });
    }

    // Presses at `from`, drags in steps to `to` and releases, on the page's input widget.
    static void drag(InkLayer& layer, QPoint from, QPoint to)
    {
        QWidget* input = layer.focusProxy();
        ASSERT_NE(input, nullptr);
        QTest::mouseMove(input, from);
        QTest::mousePress(input, Qt::LeftButton, {}, from);
        for (int i = 1; i <= 10; ++i)
            QTest::mouseMove(input, from + (to - from) * i / 10);
        QTest::mouseRelease(input, Qt::LeftButton, {}, to);
    }

    // The application's editor page, and the drawing state the layers mirror into.
    const std::optional<QString> page = InkSchemeHandler::bundledPageFolder();
    Ink state;
    QTemporaryDir dir;
    QString file;
    // Where attachments are typed into consoles.
    test::OrdersSet orders;
    QList<QRectF> bounds;
    QString tool;
    QList<QRectF> inserted;
    QList<std::pair<QByteArray, QString>> pngs;
};

MATCHER_P4(RectNear, x, y, w, h, "")
{
    return std::abs(arg.x() - x) < 2 && std::abs(arg.y() - y) < 2 && std::abs(arg.width() - w) < 2
        && std::abs(arg.height() - h) < 2;
}

TEST_F(InkPage, DrawsThroughTheViewMappingSavesAndReloads)
{
    const int refusedBefore = InkLayer::refusedRequests();
    // A view set before the page is mounted is drawn once it is, then onFirstView follows.
    auto layer = std::make_unique<InkLayer>(file, state, orders->delivery(), page);
    bool ready = false, firstView = false;
    layer->onReady = [&] { ready = true; };
    layer->onFirstView = [&] { firstView = true; };
    layer->onBounds = [this](const QList<QRectF>& rects) { bounds = rects; };
    layer->onTool = [this](const QString& name) { tool = name; };
    layer->setView(-100, -50, 2);  // board (100, 50) at the top left, zoom 2
    ASSERT_TRUE(layer->pendingView().has_value());
    layer->resize(1000, 700);
    layer->show();
    ASSERT_TRUE(waitFor([&] { return ready && firstView; }, 30000));
    EXPECT_FALSE(QFile::exists(file)) << "loading an empty board writes nothing";

    // A rectangle dragged from layer (300, 200) to (500, 300) is board (250, 150) 100 x 50.
    QSignalSpy saved(layer.get(), &InkLayer::saved);
    useTool(*layer, QStringLiteral("rectangle"));
    drag(*layer, QPoint(300, 200), QPoint(500, 300));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1 && bounds[0].width() > 90; }));
    EXPECT_THAT(bounds[0], RectNear(250, 150, 100, 50));
    // After drawing, the editor falls back to the selection tool and says so.
    EXPECT_TRUE(waitFor([&] { return tool == QLatin1String("selection"); }));
    ASSERT_TRUE(waitFor([&] { return saved.count() > 0; }));
    ASSERT_TRUE(QFile::exists(file)) << "the boards folder is made on the first save";

    // Reopened on the same file, the page gets the rectangle back.
    layer.reset();
    bounds.clear();
    auto again = open();
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1; }));
    EXPECT_THAT(bounds[0], RectNear(250, 150, 100, 50));

    // Nothing left the page's own scheme, and the page cannot be navigated away.
    EXPECT_EQ(InkLayer::refusedRequests(), refusedBefore);
    eval(*again, QStringLiteral("location.href = 'file:///etc/hostname'; 1"));
    QTest::qWait(300);
    EXPECT_EQ(eval(*again, QStringLiteral("location.href")).toString(), QString::fromLatin1(ink::pageUrl));
}

// A tool chosen while the page is busy is the tool of a stroke begun right after: input to the
// page waits until the page has run the tool call, and the editor has taken the tool by then.
TEST_F(InkPage, AStrokeRightAfterAToolSwitchOnABusyPageDrawsWithThatTool)
{
    auto layer = open();
    bool rendered = false;
    layer->setView(0, 0, 1, [&] { rendered = true; });
    ASSERT_TRUE(waitFor([&] { return rendered; }));
    // The page's main thread works for a while; the switch and the stroke come meanwhile. It is
    // busy again right after the tool call: the stroke, given to the page as the call has run,
    // waits there beside whatever the editor left for later, and the page runs input first.
    const QString busy = QStringLiteral("{ const end = Date.now() + %1; while (Date.now() < end); }");
    layer->page()->runJavaScript(busy.arg(1500));
    layer->setTool(QStringLiteral("rectangle"));
    layer->tool = QStringLiteral("rectangle");
    layer->page()->runJavaScript(busy.arg(1000));
    EXPECT_TRUE(layer->holdsInput());
    drag(*layer, QPoint(300, 200), QPoint(500, 300));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1 && bounds[0].width() > 190; }, 30000))
        << "the stroke drew no rectangle";
    EXPECT_THAT(bounds[0], RectNear(300, 200, 200, 100));
    EXPECT_FALSE(layer->holdsInput());
}

// The editor's own button back to its drawing never shows: scrolled away from the drawing, the
// board shows tiles there, and has its own ways back.
TEST_F(InkPage, OffersNoWayBackToTheDrawingOfItsOwn)
{
    auto layer = open();
    useTool(*layer, QStringLiteral("rectangle"));
    drag(*layer, QPoint(300, 200), QPoint(500, 300));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1; }));
    bool rendered = false;
    layer->setView(-5000, -5000, 1, [&] { rendered = true; });  // board (5000, 5000) at the top left
    ASSERT_TRUE(waitFor([&] { return rendered; }));
    ASSERT_TRUE(waitFor([&] {
        return eval(*layer, QStringLiteral("!!document.querySelector('.scroll-back-to-content')")).toBool();
    })) << "the editor made no button back";
    EXPECT_EQ(eval(*layer, QStringLiteral("getComputedStyle(document.querySelector('.scroll-back-to-content')).display"))
                  .toString(),
              QStringLiteral("none"));
}

TEST_F(InkPage, WithoutAFileTheDrawingStaysInTheLayerAndNothingIsWritten)
{
    auto layer = open(std::nullopt);
    QSignalSpy saved(layer.get(), &InkLayer::saved);
    useTool(*layer, QStringLiteral("rectangle"));
    drag(*layer, QPoint(300, 200), QPoint(500, 300));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1 && saved.count() > 0; }));
    EXPECT_TRUE(flushed(*layer));

    // The page loaded again gets the drawing back from the layer.
    bounds.clear();
    bool ready = false;
    layer->onReady = [&] { ready = true; };
    layer->reload();
    ASSERT_TRUE(waitFor([&] { return ready && bounds.size() == 1; }, 30000));
    layer.reset();
    EXPECT_TRUE(QDir(dir.path()).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << "nothing written";
}

TEST_F(InkPage, InsertsImagesAndDiagramsAtTheirBoardPointsAndExports)
{
    auto layer = open();
    layer->setView(0, 0, 1);

    // A wide image is inserted 800 wide at its board point, selected, and reported as such.
    layer->insertImage(picture(1600, 900), QPointF(40, 60));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1; }));
    EXPECT_THAT(bounds[0], RectNear(40, 60, 800, 450));
    ASSERT_TRUE(waitFor([&] { return state.selectedImage().has_value(); }));
    EXPECT_EQ(state.selection(), 1);

    // The selection exported as PNG comes back as a decodable image with a name.
    layer->exportSelection();
    ASSERT_TRUE(waitFor([&] { return pngs.size() == 1; }));
    EXPECT_EQ(pngs[0].second, QStringLiteral("selection.png"));
    const QImage exported = QImage::fromData(pngs[0].first, "PNG");
    ASSERT_FALSE(exported.isNull());
    EXPECT_GE(exported.width(), 800);

    // An image file of an accepted type keeps its size when narrower than 800; a TIFF is
    // refused (nothing inserted: the next insertion is the only new shape).
    QTemporaryDir files;
    const QString tif = files.filePath(QStringLiteral("a.tiff"));
    const QString png = files.filePath(QStringLiteral("b.png"));
    ASSERT_TRUE(picture(100, 100).save(tif, "PNG"));  // the name decides its type
    ASSERT_TRUE(picture(400, 300).save(png, "PNG"));
    layer->insertImage(QUrl::fromLocalFile(tif), QPointF(0, 600));
    layer->insertImage(QUrl::fromLocalFile(png), QPointF(900, 100));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 2; }));
    EXPECT_THAT(bounds[1], RectNear(900, 100, 400, 300));

    // A diagram that is not a drawing is not inserted; a simplified one is completed and placed
    // with its top-left corner at the target point, arrows bound to their shapes.
    layer->insertDiagram(QStringLiteral("{not json"), QStringLiteral("d.excalidraw"), QPointF(0, 0));
    const QString diagram = QStringLiteral(R"({"type":"excalidraw","version":2,"elements":[
        {"type":"rectangle","id":"api","x":0,"y":0,"width":180,"height":70,"label":{"text":"API"}},
        {"type":"diamond","id":"db","x":0,"y":240,"width":180,"height":70,"label":{"text":"DB"}},
        {"type":"arrow","start":{"id":"api"},"end":{"id":"db"},"label":{"text":"reads"}},
        {"type":"text","x":300,"y":0,"text":"Title","fontSize":28},
        {"type":"embeddable","x":0,"y":0,"width":10,"height":10,"link":"https://example.com"},
        {"type":"arrow","start":{"id":"nowhere"},"end":{"id":"db"}}]})");
    layer->insertDiagram(diagram, QStringLiteral("d.excalidraw"), QPointF(2000, 1000));
    ASSERT_TRUE(waitFor([&] { return !inserted.isEmpty(); }));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_DOUBLE_EQ(inserted[0].x(), 2000);
    EXPECT_DOUBLE_EQ(inserted[0].y(), 1000);
    EXPECT_GT(inserted[0].height(), 240);
    const QStringList types = eval(*layer, QStringLiteral(
        "[...new Set(JSON.parse(window.veskFlush()).elements.filter(e => !e.isDeleted).map(e => e.type))].sort().join(',')"))
        .toString().split(QLatin1Char(','));
    EXPECT_EQ(types, (QStringList{QStringLiteral("arrow"), QStringLiteral("diamond"), QStringLiteral("image"),
                                  QStringLiteral("rectangle"), QStringLiteral("text")}));
    EXPECT_EQ(eval(*layer, QStringLiteral(
                  "JSON.parse(window.veskFlush()).elements.filter(e => e.type === 'arrow' && !e.isDeleted)"
                  ".map(e => !!(e.startBinding && e.endBinding)).join(',')")).toString(),
              QStringLiteral("true"));

    // The raster stand-in covers the shapes in reach of the view, in board coordinates, one
    // pixel exactly 1 / scale board points.
    std::optional<std::pair<QImage, QRectF>> raster;
    bool rastered = false;
    layer->onRaster = [&](const std::optional<std::pair<QImage, QRectF>>& r) {
        raster = r;
        rastered = true;
    };
    // Its pictures are drawn through a filter first: under a load of 40 and more the answer takes
    // 8 seconds and longer.
    layer->requestRaster(0.25);
    ASSERT_TRUE(waitFor([&] { return rastered; }, 30000));
    ASSERT_TRUE(raster.has_value());
    EXPECT_NEAR(raster->second.x(), 40, 2);
    EXPECT_NEAR(raster->second.y(), 60, 2);
    EXPECT_GE(raster->second.right(), 2170);
    EXPECT_NEAR(raster->first.width(), raster->second.width() * 0.25, 0.01);
    EXPECT_NEAR(raster->first.height(), raster->second.height() * 0.25, 0.01);

    // The whole drawing as PNG, suggested as "board.png".
    layer->exportPNG();
    ASSERT_TRUE(waitFor([&] { return pngs.size() == 2; }));
    EXPECT_EQ(pngs[1].second, QStringLiteral("board.png"));
    EXPECT_FALSE(QImage::fromData(pngs[1].first, "PNG").isNull());

    // Without a taker the file name is asked in a dialog that does not wait: it is answered from
    // the test's own turns (no event loop nested in the layer's), and only a chosen name gets
    // the image.
    layer->onPng = nullptr;
    struct SaveAnswer {
        const char* name;
        bool accept;
    };
    for (const SaveAnswer& answer : {SaveAnswer{"Cancel", false}, SaveAnswer{"Save", true}}) {
        SCOPED_TRACE(answer.name);
        const QString target = dir.filePath(QStringLiteral("exported-%1.png").arg(answer.name));
        const int level = QThread::currentThread()->loopLevel();
        std::optional<int> answeredAt;
        QTimer answering;
        QObject::connect(&answering, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible() && !answeredAt) {
                    answeredAt = QThread::currentThread()->loopLevel();
                    if (answer.accept) {
                        // Typed into the name field, then saved as the Save button does.
                        if (auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                            name->setText(target);
                        QMetaObject::invokeMethod(d, "accept");
                    } else {
                        d->reject();
                    }
                }
        });
        answering.start(20);
        layer->exportPNG();
        ASSERT_TRUE(waitFor([&] { return answeredAt.has_value(); })) << "no file dialog came up";
        EXPECT_EQ(*answeredAt, level) << "the dialog waited in an event loop of its own";
        if (answer.accept) {
            ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(target); }));
            QFile written(target);
            ASSERT_TRUE(written.open(QIODevice::ReadOnly));
            EXPECT_FALSE(QImage::fromData(written.readAll(), "PNG").isNull());
        } else {
            ASSERT_TRUE(waitFor([&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (qobject_cast<QFileDialog*>(w) && w->isVisible())
                        return false;
                return true;
            }));
            QCoreApplication::processEvents();
            EXPECT_FALSE(QFileInfo::exists(target));
        }
    }

    // Flushing writes what the page holds now, whether or not its own save has come.
    ASSERT_TRUE(flushed(*layer));
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QJsonObject drawing = QJsonDocument::fromJson(saved.readAll()).object();
    EXPECT_EQ(drawing.value(QStringLiteral("files")).toObject().size(), 2);
}

// The texts of the drawing file's live elements, none when it does not exist or is no drawing.
std::optional<QStringList> textsOnDisk(const QString& file)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll());
    if (!doc.isObject())
        return std::nullopt;
    QStringList texts;
    for (const QJsonValue& e : doc.object().value(QStringLiteral("elements")).toArray())
        if (!e[QStringLiteral("isDeleted")].toBool() && e[QStringLiteral("type")].toString() == QLatin1String("text"))
            texts.append(e[QStringLiteral("text")].toString());
    texts.sort();
    return texts;
}

// What goes into the drawing without a hand on it is saved at once: a crash before the user's
// first stroke must not lose it. Both arrive as the board hands them over, the moment the
// editor takes calls.
TEST_F(InkPage, AnInsertedDiagramOrImageIsWrittenToTheDrawingFileWithoutAStroke)
{
    const QString diagram = QStringLiteral(R"({"type":"excalidraw","version":2,"elements":[
        {"type":"rectangle","id":"api","x":0,"y":0,"width":180,"height":70,"label":{"text":"API"}},
        {"type":"rectangle","id":"db","x":0,"y":240,"width":180,"height":70,"label":{"text":"DB"}},
        {"type":"arrow","start":{"id":"api"},"end":{"id":"db"}}]})");
    {
        auto layer = std::make_unique<InkLayer>(file, state, orders->delivery(), page);
        InkLayer* raw = layer.get();
        layer->onReady = [&] { raw->insertDiagram(diagram, QStringLiteral("d.excalidraw"), QPointF(300, 200)); };
        layer->resize(1000, 700);
        layer->show();
        ASSERT_TRUE(waitFor([&] { return textsOnDisk(file) == QStringList({QStringLiteral("API"), QStringLiteral("DB")}); }, 90000))
            << "on disk: " << textsOnDisk(file).value_or(QStringList{QStringLiteral("(none)")}).join(QLatin1Char(',')).toStdString();
        layer->onReady = nullptr;
    }

    // The board opened again: an image pasted into it is written too, beside the diagram.
    auto layer = std::make_unique<InkLayer>(file, state, orders->delivery(), page);
    InkLayer* raw = layer.get();
    layer->onReady = [&] { raw->insertImage(picture(300, 200), QPointF(40, 60)); };
    layer->resize(1000, 700);
    layer->show();
    const auto imagesOnDisk = [&] {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        return int(QJsonDocument::fromJson(f.readAll()).object().value(QStringLiteral("files")).toObject().size());
    };
    ASSERT_TRUE(waitFor([&] { return imagesOnDisk() == 1; }, 90000));
    EXPECT_EQ(textsOnDisk(file), QStringList({QStringLiteral("API"), QStringLiteral("DB")}));
    layer->onReady = nullptr;
}

// How far `p` lies from the outline of a box ("rectangle", "ellipse" or "diamond" at x, y, w,
// h), measured along the line from the box's centre through `p`.
double offOutline(const QJsonArray& box, QPointF p)
{
    const QString type = box[0].toString();
    const double hw = box[3].toDouble() / 2, hh = box[4].toDouble() / 2;
    const QPointF d = p - QPointF(box[1].toDouble() + hw, box[2].toDouble() + hh);
    const double ax = std::abs(d.x()) / hw, ay = std::abs(d.y()) / hh;
    const double k = type == "ellipse" ? std::hypot(ax, ay) : type == "diamond" ? ax + ay : std::max(ax, ay);
    return std::hypot(d.x(), d.y()) * std::abs(1 - 1 / k);
}

QPointF centreOf(const QJsonArray& box)
{
    return {box[1].toDouble() + box[3].toDouble() / 2, box[2].toDouble() + box[4].toDouble() / 2};
}

// How far `p` lies from the straight line through `a` and `b`.
double offLine(QPointF p, QPointF a, QPointF b)
{
    const QPointF d = b - a;
    return std::abs(d.x() * (p.y() - a.y()) - d.y() * (p.x() - a.x())) / std::hypot(d.x(), d.y());
}

TEST_F(InkPage, DiagramArrowsRunBetweenTheOutlinesOfTheirBoxes)
{
    auto layer = open();
    layer->setView(0, 0, 1);
    // One arrow straight down, one across, one slanting back, one with a label; the agent's
    // own x and y on an arrow do not hold it where it stands.
    const QString diagram = QStringLiteral(R"({"type":"excalidraw","version":2,"elements":[
        {"type":"rectangle","id":"api","x":0,"y":0,"width":180,"height":70,"label":{"text":"API"}},
        {"type":"diamond","id":"db","x":0,"y":240,"width":180,"height":90,"label":{"text":"DB"}},
        {"type":"ellipse","id":"ui","x":420,"y":20,"width":160,"height":80,"label":{"text":"UI"}},
        {"type":"arrow","start":{"id":"api"},"end":{"id":"db"}},
        {"type":"arrow","start":{"id":"api"},"end":{"id":"ui"},"x":10,"y":10},
        {"type":"arrow","start":{"id":"ui"},"end":{"id":"db"}},
        {"type":"arrow","start":{"id":"db"},"end":{"id":"ui"},"label":{"text":"feeds"}}]})");
    layer->insertDiagram(diagram, QStringLiteral("d.excalidraw"), QPointF(300, 200));
    ASSERT_TRUE(waitFor([&] { return !inserted.isEmpty(); }));

    // Each arrow's two ends, in board points, with the boxes it is bound to.
    const QJsonArray arrows = QJsonDocument::fromJson(eval(*layer, QStringLiteral(R"((() => {
        const els = JSON.parse(window.veskFlush()).elements.filter((e) => !e.isDeleted);
        const byId = new Map(els.map((e) => [e.id, e]));
        const box = (b) => (b ? [b.type, b.x, b.y, b.width, b.height] : null);
        return JSON.stringify(els.filter((e) => e.type === "arrow").map((a) => {
            const last = a.points[a.points.length - 1];
            return { start: [a.x + a.points[0][0], a.y + a.points[0][1]], end: [a.x + last[0], a.y + last[1]],
                     from: box(byId.get(a.startBinding?.elementId)), to: box(byId.get(a.endBinding?.elementId)) };
        }));
    })())")).toString().toUtf8()).array();
    ASSERT_EQ(arrows.size(), 4);
    for (const QJsonValue& v : arrows) {
        const QJsonObject arrow = v.toObject();
        ASSERT_TRUE(arrow["from"].isArray() && arrow["to"].isArray());
        const QJsonArray from = arrow["from"].toArray(), to = arrow["to"].toArray();
        const QPointF start(arrow["start"][0].toDouble(), arrow["start"][1].toDouble());
        const QPointF end(arrow["end"][0].toDouble(), arrow["end"][1].toDouble());
        SCOPED_TRACE(QStringLiteral("%1 -> %2").arg(from[0].toString(), to[0].toString()).toStdString());
        // On each box's outline (the editor keeps a bound arrow a few points clear of it)...
        EXPECT_LE(offOutline(from, start), 7);
        EXPECT_LE(offOutline(to, end), 7);
        // ...where the line between the two centres leaves it.
        EXPECT_LE(offLine(start, centreOf(from), centreOf(to)), 1.5);
        EXPECT_LE(offLine(end, centreOf(from), centreOf(to)), 1.5);
        EXPECT_LT(std::hypot(end.x() - centreOf(to).x(), end.y() - centreOf(to).y()),
                  std::hypot(start.x() - centreOf(to).x(), start.y() - centreOf(to).y()))
            << "it points from its start box to its end box";
    }
}

TEST_F(InkPage, MarksUpAnImageAndSendsTheSelectionToAnAgent)
{
    auto layer = open();
    layer->setView(0, 0, 1);
    layer->insertImage(picture(400, 300), QPointF(300, 100));
    ASSERT_TRUE(waitFor([&] { return state.selectedImage().has_value(); }));
    const QString image = *state.selectedImage();
    const QString fileBefore = eval(*layer, QStringLiteral(
        "JSON.parse(window.veskFlush()).elements.find(e => e.type === 'image').fileId")).toString();

    // Entering markup mode: the bridge marks it and hands the editor the current settings.
    struct Call {
        QString fn;
        QVariantList args;
    };
    std::vector<Call> calls;
    QObject context;
    QObject::connect(&state, &Ink::markupRequested, &context, [&](const QString& fn, const QVariantList& args) {
        calls.push_back({fn, args});
        if (ink::isMarkupFunction(fn))
            layer->js(fn, QJsonArray::fromVariantList(args));
    });
    state.setMarkTool(QStringLiteral("rectangle"));
    state.markup(QStringLiteral("veskMarkupStart"), {image});
    ASSERT_TRUE(waitFor([&] { return state.marking(); }));
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].fn, QStringLiteral("veskMarkupTool"));
    EXPECT_EQ(calls[1].args, (QVariantList{QStringLiteral("rectangle"), QStringLiteral("#e03131"), 2}));

    // A mark drawn over the image (clear of the editor's style panel on the left), then saved: the marks are burnt into the image, which grows
    // to cover them, and markup mode ends.
    layer->tool = QStringLiteral("rectangle");
    ASSERT_TRUE(waitFor([&] { return tool == QLatin1String("rectangle"); }));
    drag(*layer, QPoint(350, 150), QPoint(800, 250));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 2 && bounds[1].width() > 400; }));
    state.markup(QStringLiteral("veskMarkupSave"));
    ASSERT_TRUE(waitFor([&] { return !state.marking(); }));
    ASSERT_TRUE(waitFor([&] { return bounds.size() == 1; }));
    EXPECT_THAT(bounds[0], RectNear(300, 100, 500, 300));
    const QString fileAfter = eval(*layer, QStringLiteral(
        "JSON.parse(window.veskFlush()).elements.find(e => e.type === 'image' && !e.isDeleted).fileId")).toString();
    EXPECT_NE(fileAfter, fileBefore);

    // Sent to an agent twice within a second: two private files, neither replacing the other.
    QSignalSpy attached(layer.get(), &InkLayer::attached);
    const QUuid tile = QUuid::createUuid();
    state.markup(QStringLiteral("veskExportForAgent"), {tile.toString(QUuid::WithoutBraces)});
    state.markup(QStringLiteral("veskExportForAgent"), {tile.toString(QUuid::WithoutBraces)});
    ASSERT_TRUE(waitFor([&] { return attached.count() == 2; }));
    const QString first = attached[0][1].toString();
    const QString second = attached[1][1].toString();
    EXPECT_NE(first, second);
    for (const QString& path : {first, second}) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), QDir(Paths::agentDir()).filePath(QStringLiteral("attachments")));
        const QFile::Permissions perms = QFile::permissions(path);
        EXPECT_TRUE(perms.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
        EXPECT_FALSE(QImage(path, "PNG").isNull());
    }
    EXPECT_EQ(attached[0][0].toUuid(), tile);
    EXPECT_EQ(attached[1][0].toUuid(), tile);
}

} // namespace

namespace {

class WheelCounter : public QWidget {
public:
    using QWidget::QWidget;
    int wheels = 0;

protected:
    void wheelEvent(QWheelEvent* e) override
    {
        ++wheels;
        e->accept();
    }
};

// Clicks through the window, so the application routes them as it would a user's.
TEST_F(InkPage, ClicksOutsideShapesReachTheWidgetBelow)
{
    WheelCounter board;
    board.resize(800, 600);
    QPushButton tile(QStringLiteral("tile"), &board);
    tile.setGeometry(400, 300, 200, 100);
    int clicks = 0;
    QObject::connect(&tile, &QPushButton::clicked, [&] { ++clicks; });
    auto* layer = new InkLayer(file, state, orders->delivery(), page, &board);
    layer->setGeometry(board.rect());
    bool ready = false;
    layer->onReady = [&] { ready = true; };
    board.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&board));
    ASSERT_TRUE(waitFor([&] { return ready; }, 30000));

    QWindow* window = board.windowHandle();
    const auto click = [&](QPoint at) {
        QTest::mouseMove(window, at);
        QTest::qWait(20);
        QTest::mouseClick(window, Qt::LeftButton, {}, at);
        QTest::qWait(50);
    };
    // The selection tool over the empty board: the tile gets the click.
    click(QPoint(500, 350));
    EXPECT_EQ(clicks, 1);
    // A shape's bounds around the point: the page takes it.
    layer->shapes = {QRectF(470, 320, 25, 25)};  // 5 from the point: within the 10 grown
    click(QPoint(500, 350));
    EXPECT_EQ(clicks, 1);
    layer->shapes.clear();
    // A drawing tool takes every click.
    layer->tool = QStringLiteral("rectangle");
    click(QPoint(510, 360));
    EXPECT_EQ(clicks, 1);
    layer->tool = QStringLiteral("selection");
    click(QPoint(500, 350));
    EXPECT_EQ(clicks, 2);

    // Wheels move the board even where the page takes clicks.
    layer->tool = QStringLiteral("rectangle");
    QTest::mouseMove(window, QPoint(100, 100));
    QTest::qWait(20);
    QWheelEvent wheel(QPointF(100, 100), board.mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(layer->focusProxy(), &wheel);
    EXPECT_EQ(board.wheels, 1);
}

// A drawing file of `elements` (JSON text of a list).
void writeDrawing(const QString& file, const char* elements)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(R"({"type":"excalidraw","version":2,"elements":)") + elements + "}");
}

TEST_F(InkPage, TheRasterLooksLikeTheLiveDrawingAndCoversWhatIsInReach)
{
    // A dark filled box near the view and another far beyond it.
    writeDrawing(file, R"([
        {"id":"near","type":"rectangle","x":100,"y":100,"width":200,"height":100,"strokeColor":"#1e1e1e",
         "backgroundColor":"#1e1e1e","fillStyle":"solid","roughness":0,"strokeWidth":1,"opacity":100},
        {"id":"far","type":"rectangle","x":20000,"y":20000,"width":300,"height":300,"strokeColor":"#1e1e1e",
         "backgroundColor":"transparent","fillStyle":"solid","roughness":0,"strokeWidth":1,"opacity":100}])");
    auto layer = open();
    std::optional<std::pair<QImage, QRectF>> raster;
    bool rastered = false;
    layer->onRaster = [&](const std::optional<std::pair<QImage, QRectF>>& r) {
        raster = r;
        rastered = true;
    };
    const auto rasterAt = [&](double x, double y) {
        rastered = false;
        bool drawn = false;
        layer->setView(x, y, 1, [&] { drawn = true; });
        EXPECT_TRUE(waitFor([&] { return drawn; }));
        layer->requestRaster(1);
        EXPECT_TRUE(waitFor([&] { return rastered; }));
    };

    rasterAt(0, 0);
    ASSERT_TRUE(raster.has_value());
    EXPECT_THAT(raster->second, RectNear(100, 100, 200, 100)) << "the far box is out of reach";
    // The dark theme shows the dark box light on the board; the raster shows it the same way.
    const QColor inside = raster->first.pixelColor(raster->first.width() / 2, raster->first.height() / 2);
    EXPECT_EQ(inside.alpha(), 255);
    EXPECT_GT(qGray(inside.rgb()), 180) << inside.name().toStdString();

    // Moved to the far box, the raster covers that one only.
    rasterAt(-19800, -19800);
    ASSERT_TRUE(raster.has_value());
    EXPECT_THAT(raster->second, RectNear(20000, 20000, 300, 300));

    // Nothing in reach: no raster.
    rasterAt(-60000, -60000);
    EXPECT_FALSE(raster.has_value());
}

// A pasted picture keeps its colours under the editor's dark theme, on the live page and in the
// raster that stands in for it while the board moves; an SVG picture takes the theme as the
// shapes do, and so does a shape drawn over the picture.
TEST_F(InkPage, PicturesKeepTheirColoursLiveAndInTheRaster)
{
    // A picture yellow above and black below, a white SVG square beside it, and a dark box
    // drawn over the picture's lower right.
    const QColor yellow(250, 200, 40);
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(yellow);
    QPainter(&picture).fillRect(0, 20, 40, 20, Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    ASSERT_TRUE(buffer.open(QIODevice::WriteOnly));
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="40" height="40">)"
                           R"(<rect width="40" height="40" fill="#ffffff"/></svg>)";
    const auto image = [](const char* id, const char* fileId, int x) {
        return QJsonObject{{"id", id}, {"type", "image"}, {"x", x}, {"y", 0}, {"width", 200}, {"height", 200},
                           {"fileId", fileId}, {"status", "saved"}, {"opacity", 100}, {"strokeColor", "transparent"},
                           {"backgroundColor", "transparent"}, {"scale", QJsonArray{1, 1}}};
    };
    const auto stored = [](const char* id, const char* mime, const QByteArray& bytes) {
        return QJsonObject{{"id", id}, {"mimeType", mime}, {"created", 1},
                           {"dataURL", QString::fromLatin1("data:" + QByteArray(mime) + ";base64," + bytes.toBase64())}};
    };
    const QJsonObject box{{"id", "box"}, {"type", "rectangle"}, {"x", 150}, {"y", 150}, {"width", 40}, {"height", 40},
                          {"strokeColor", "#1e1e1e"}, {"backgroundColor", "#1e1e1e"}, {"fillStyle", "solid"},
                          {"roughness", 0}, {"strokeWidth", 1}, {"opacity", 100}};
    const QJsonObject drawing{{"type", "excalidraw"},
                              {"version", 2},
                              {"elements", QJsonArray{image("p", "png", 0), image("s", "svg", 300), box}},
                              {"files", QJsonObject{{"png", stored("png", "image/png", png)},
                                                    {"svg", stored("svg", "image/svg+xml", svg)}}}};
    QDir().mkpath(QFileInfo(file).path());
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(drawing).toJson());
    }
    auto layer = open();
    bool drawn = false;
    layer->setView(20, 20, 1, [&] { drawn = true; });
    ASSERT_TRUE(waitFor([&] { return drawn; }));
    std::optional<std::pair<QImage, QRectF>> raster;
    bool rastered = false;
    layer->onRaster = [&](const std::optional<std::pair<QImage, QRectF>>& r) {
        raster = r;
        rastered = true;
    };
    layer->requestRaster(1);
    ASSERT_TRUE(waitFor([&] { return rastered; }, 30000));
    ASSERT_TRUE(raster.has_value());

    enum class Look { exactly, light, dark };  // dark and light: a colour under the theme
    const struct {
        const char* what;
        QPointF board;
        Look look;
        QColor colour;
    } cases[] = {
        {"the picture's yellow", {100, 50}, Look::exactly, yellow},
        {"the picture's black", {50, 150}, Look::exactly, Qt::black},
        {"the white SVG picture", {400, 100}, Look::dark, {}},
        {"the dark box over the picture", {170, 170}, Look::light, {}},
    };
    const auto check = [&](const char* where, const std::function<QColor(QPointF)>& at) {
        for (const auto& c : cases) {
            const QColor seen = at(c.board);
            SCOPED_TRACE(std::string(where) + ", " + c.what + " shows as " + seen.name().toStdString());
            EXPECT_EQ(seen.alpha(), 255);
            if (c.look == Look::exactly)
                EXPECT_EQ(seen.rgb(), c.colour.rgb());
            else if (c.look == Look::dark)
                EXPECT_LT(seen.lightness(), 60);
            else
                EXPECT_GT(seen.lightness(), 180);
        }
    };
    const auto& [shown, area] = *raster;
    check("raster", [&](QPointF board) {
        return shown.pixelColor(((board - area.topLeft()) * (shown.width() / area.width())).toPoint());
    });
    // The live page, as the layer shows it: board point b at (b + (20, 20)) * 1.
    const QImage live = layer->grab().toImage();
    check("live", [&](QPointF board) { return live.pixelColor((board + QPointF(20, 20)).toPoint()); });
}

TEST_F(InkPage, ReturnOnASelectedStickyNoteEditsItsText)
{
    auto layer = open();
    layer->setView(0, 0, 1);
    QWidget* input = layer->focusProxy();
    ASSERT_NE(input, nullptr);
    const auto editing = [&] {
        return eval(*layer, QStringLiteral("!!document.querySelector('.excalidraw-wysiwyg')")).toBool();
    };
    const auto noteText = [&] {
        return eval(*layer, QStringLiteral(
            "JSON.parse(window.veskFlush()).elements.filter(e => e.type === 'text' && !e.isDeleted).map(e => e.text).join('|')"))
            .toString();
    };

    // Return starts editing; the text is typed and Escape ends the editing.
    const auto writeOnReturn = [&](const QString& text) {
        QTest::keyClick(input, Qt::Key_Return);
        ASSERT_TRUE(waitFor(editing));
        QTest::keyClick(input, Qt::Key_End);  // the text starts selected
        QTest::keyClicks(input, text);
        QTest::keyClick(input, Qt::Key_Escape);
        ASSERT_TRUE(waitFor([&] { return !editing(); }));
    };

    // A note placed with the sticky tool is selected; Return starts writing on it.
    useTool(*layer, QStringLiteral("sticky"));
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(400, 300));
    ASSERT_TRUE(waitFor([&] { return state.selection() == 1; }));
    EXPECT_FALSE(editing());
    writeOnReturn(QStringLiteral("Plan"));
    EXPECT_EQ(noteText().trimmed(), QStringLiteral("Plan"));

    // Deselected, then selected again with a click: Return edits it again.
    layer->deselect();
    ASSERT_TRUE(waitFor([&] { return state.selection() == 0; }));
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_FALSE(editing()) << "nothing selected: Return does nothing";
    layer->tool = QStringLiteral("selection");
    QTest::mouseClick(input, Qt::LeftButton, {}, QPoint(340, 250));
    ASSERT_TRUE(waitFor([&] { return state.selection() == 1; }));
    writeOnReturn(QStringLiteral(" now"));
    EXPECT_EQ(noteText().trimmed(), QStringLiteral("Plan now"));
}

} // namespace
