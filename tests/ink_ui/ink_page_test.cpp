// The editor page end to end: served by the "vesk-ink" scheme into an offscreen drawing layer,
// driven through the bridge only.
#include "ink/ink_protocol.h"
#include "ink/ink_state.h"
#include "ink/ui/ink_layer.h"
#include "ink/ui/ink_scheme_handler.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineProfile>

#include <chrono>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// The scheme must be known before the application object exists.
const bool kSchemeRegistered = (InkSchemeHandler::registerScheme(), true);

// Runs `script` in the page and returns its result (waits at most 5 s).
QVariant eval(InkLayer& layer, const QString& script)
{
    QVariant out;
    bool done = false;
    layer.page()->runJavaScript(script, [&](const QVariant& v) { out = v; done = true; });
    QTest::qWaitFor([&] { return done; }, 5000);
    return out;
}

class InkPage : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(InkSchemeHandler::pageFolder()) << "the editor page is not built (resources/excalidraw)";
        ASSERT_TRUE(dir.isValid());
        file = dir.filePath(QStringLiteral("boards/") + ink::drawingFileName(QUuid::createUuid()));
    }

    // A layer on `file`, shown offscreen at 1000 x 700, mounted.
    std::unique_ptr<InkLayer> open()
    {
        auto layer = std::make_unique<InkLayer>(file);
        layer->resize(1000, 700);
        layer->show();
        bool ready = false;
        layer->onReady = [&] { ready = true; };
        EXPECT_TRUE(QTest::qWaitFor([&] { return ready; }, 30000));
        layer->onReady = nullptr;
        return layer;
    }

    QTemporaryDir dir;
    QString file;
};

TEST_F(InkPage, LoadsDrawsSavesAndReloadsThroughTheBridge)
{
    EXPECT_FALSE(QFile::exists(file));
    auto layer = open();
    EXPECT_TRUE(layer->mounted());

    QList<QRectF> bounds;
    layer->onBounds = [&](const QList<QRectF>& rects) { bounds = rects; for (auto r : rects) qInfo("b %f %f %f %f", r.x(), r.y(), r.width(), r.height()); };
    // A rectangle drawn with the rectangle tool by the mouse, at zoom 2 showing board (100, 50)
    // at the top left: layer (300, 200) is board (250, 150).
    layer->setView(-100, -50, 2);
    QString tool;
    layer->onTool = [&](const QString& name) { tool = name; };
    layer->setTool(QStringLiteral("rectangle"));
    layer->tool = QStringLiteral("rectangle");
    ASSERT_TRUE(QTest::qWaitFor([&] { return tool == QLatin1String("rectangle"); }, 5000));
    QSignalSpy saved(layer.get(), &InkLayer::saved);
    QWidget* input = layer->focusProxy();
    ASSERT_NE(input, nullptr);
    QTest::mousePress(input, Qt::LeftButton, {}, QPoint(300, 200));
    for (int i = 1; i <= 10; ++i)
        QTest::mouseMove(input, QPoint(300 + 20 * i, 200 + 10 * i));
    QTest::mouseRelease(input, Qt::LeftButton, {}, QPoint(500, 300));
    ASSERT_TRUE(QTest::qWaitFor([&] { return bounds.size() == 1 && bounds[0].width() > 50; }, 10000));
    ASSERT_EQ(bounds.size(), 1);
    EXPECT_NEAR(bounds[0].x(), 250, 2);
    EXPECT_NEAR(bounds[0].y(), 150, 2);
    EXPECT_NEAR(bounds[0].width(), 100, 2);
    EXPECT_NEAR(bounds[0].height(), 50, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return saved.count() > 0; }, 10000));
    ASSERT_TRUE(QFile::exists(file));

    // Reopened on the same file, the page gets the rectangle back.
    layer.reset();
    bounds.clear();
    auto again = std::make_unique<InkLayer>(file);
    again->onBounds = [&](const QList<QRectF>& rects) { bounds = rects; };
    again->resize(1000, 700);
    again->show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bounds.size() == 1; }, 30000));
    EXPECT_NEAR(bounds[0].x(), 250, 2);
}

} // namespace
