// The chrome over the board drawn from pictures: rounded panels, icons and the drop shadow look
// as painted directly, and a picture is made once, not on every paint.
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/panel_picture.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/shadow_effect.h"
#include "ui_kit/theme.h"
#include "common/settings.h"
#include "support/image_difference.h"

#include <QGraphicsDropShadowEffect>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using vesk::test::largestDifference;

namespace {

QImage canvasImage(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(40, 44, 52));
    return image;
}

// A rounded panel with child content, as the command bar's capsule is.
class Capsule : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintRoundedPanel(p, QRectF(rect()), 16, Theme::surface2(), Theme::border());
    }
};

} // namespace

// Against the rounded fill and edge painted directly, with a textured and a plain fill; the
// picture is made once per size and look and copied after, and a scaled painter gets the
// panel painted.
TEST(ChromePictures, ARoundedPanelLooksAsPaintedDirectlyAndIsMadeOnce)
{
    QPixmapCache::clear();
    const QRectF rect(14, 9, 120, 42);
    for (const QBrush& fill : {Grain::surface2(), QBrush(QColor(60, 64, 80, 200))}) {
        QImage direct = canvasImage(QSize(160, 70));
        {
            QPainter p(&direct);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath path;
            path.addRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            p.fillPath(path, fill);
            p.setPen(QPen(Theme::border(), 1));
            p.drawPath(path);
        }
        const int before = panelPicturesMade();
        QImage copied = canvasImage(direct.size());
        for (int frame = 0; frame < 3; ++frame) {
            copied = canvasImage(direct.size());
            QPainter p(&copied);
            paintRoundedPanel(p, rect, 10, fill, Theme::border());
        }
        EXPECT_EQ(panelPicturesMade(), before + 1) << "one picture for three paints";
        EXPECT_LE(largestDifference(direct, copied), 2);

        QImage scaled = canvasImage(direct.size() * 2);
        {
            QPainter p(&scaled);
            p.scale(2, 2);
            paintRoundedPanel(p, rect, 10, fill, Theme::border());
        }
        EXPECT_EQ(panelPicturesMade(), before + 1) << "a scaled painter gets the panel painted, not a picture";
        EXPECT_NE(scaled.pixel(int(rect.center().x() * 2), int(rect.center().y() * 2)), canvasImage(QSize(1, 1)).pixel(0, 0));
    }
}

// An icon is rendered from its SVG once per size and colour, then copied; what is copied is the
// icon as the SVG renders it.
TEST(ChromePictures, AnIconIsRenderedOncePerSizeAndCopiedAfter)
{
    QPixmapCache::clear();
    const QColor tint(200, 120, 40);
    auto paint = [&](const QTransform& transform) {
        QImage image = canvasImage(QSize(40, 40));
        QPainter p(&image);
        p.setTransform(transform);
        Icons::icon(QStringLiteral("xmark"), tint).paint(&p, QRect(10, 10, 16, 16));
        return image;
    };
    const int before = Icons::iconPicturesRendered();
    const QImage first = paint(QTransform());
    const QImage second = paint(QTransform());
    EXPECT_EQ(Icons::iconPicturesRendered(), before + 1);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, canvasImage(QSize(40, 40))) << "the icon shows";
    paint(QTransform());
    Icons::icon(QStringLiteral("xmark"), tint).pixmap(24, 24);
    EXPECT_EQ(Icons::iconPicturesRendered(), before + 2) << "another size, another picture";
    // A painter that scales gets the SVG rendered; at a scale a hair from one it shows the same.
    const QImage rendered = paint(QTransform::fromScale(1.0001, 1.0001));
    EXPECT_EQ(Icons::iconPicturesRendered(), before + 2);
    EXPECT_LE(largestDifference(first, rendered), 24);
}

// The shadow under a panel looks as the stock drop shadow's, is made once for any number of
// paints and again when the panel's size changes; the rail's translucent panel uses it.
TEST(ChromePictures, TheDropShadowIsMadeOncePerSizeAndLooksAsTheStockOne)
{
    auto scene = [](QGraphicsEffect* effect) {
        auto* host = new QWidget;
        host->resize(300, 140);
        host->setAutoFillBackground(true);
        QPalette palette = host->palette();
        palette.setColor(QPalette::Window, QColor(40, 44, 52));
        host->setPalette(palette);
        auto* capsule = new Capsule(host);
        capsule->setGeometry(40, 30, 200, 50);
        capsule->setGraphicsEffect(effect);
        return host;
    };
    auto* stock = new QGraphicsDropShadowEffect;
    stock->setColor(QColor(0, 0, 0, int(0.35 * 255)));
    stock->setBlurRadius(18);
    stock->setOffset(0, 6);
    std::unique_ptr<QWidget> reference(scene(stock));
    auto* shadow = new ShadowEffect(QColor(0, 0, 0, int(0.35 * 255)), 18, QPointF(0, 6));
    std::unique_ptr<QWidget> cached(scene(shadow));

    const QImage expected = reference->grab().toImage();
    QImage got;
    for (int frame = 0; frame < 3; ++frame)
        got = cached->grab().toImage();
    EXPECT_EQ(shadow->picturesMade(), 1);
    ASSERT_EQ(expected.size(), got.size());
    EXPECT_LE(largestDifference(expected, got), 2);
    // Below the panel the shadow darkens the background.
    EXPECT_LT(qRed(got.pixel(140, 84)), 40);

    cached->findChild<Capsule*>()->resize(220, 50);
    cached->grab();
    EXPECT_EQ(shadow->picturesMade(), 2);

    Settings::shared().setValue(QStringLiteral("glassPanels"), true);
    RailPanel panel;
    EXPECT_NE(qobject_cast<ShadowEffect*>(panel.graphicsEffect()), nullptr);
    Settings::shared().setValue(QStringLiteral("glassPanels"), false);
    EXPECT_EQ(panel.graphicsEffect(), nullptr);
}
