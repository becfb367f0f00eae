// The still of a saved drawing looks as the editor's dark theme shows it: shapes take the theme,
// pictures pasted into the drawing show as they are.
#include "ink/ui/drawing_still.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>

namespace vesk {
namespace {

TEST(DrawingStill, PicturesShowAsTheyAreWhileShapesTakeTheDarkTheme)
{
    // A picture, white above and black below, beside a white filled rectangle.
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(Qt::white);
    QPainter(&picture).fillRect(0, 20, 40, 20, Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QJsonObject image{{"id", "i"}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 200}, {"height", 200},
                            {"fileId", "f"}, {"opacity", 100}};
    const QJsonObject shape{{"id", "r"}, {"type", "rectangle"}, {"x", 300}, {"y", 0}, {"width", 200}, {"height", 200},
                            {"strokeColor", "#ffffff"}, {"backgroundColor", "#ffffff"}, {"fillStyle", "solid"},
                            {"strokeWidth", 2}, {"opacity", 100}};
    QJsonObject file;
    file.insert(QStringLiteral("mimeType"), QStringLiteral("image/png"));
    file.insert(QStringLiteral("dataURL"), QString(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
    QJsonObject files;
    files.insert(QStringLiteral("f"), file);
    const QJsonObject drawing{{"type", "excalidraw"}, {"elements", QJsonArray{image, shape}}, {"files", files}};

    const DrawingStill::Still still = DrawingStill::make(QString::fromUtf8(QJsonDocument(drawing).toJson()), 1.0);
    ASSERT_TRUE(still.picture);
    const auto& [shown, area] = *still.picture;
    const auto at = [&](QPointF board) {
        const QPointF p = (board - area.topLeft()) * (shown.width() / area.width());
        return QColor(shown.pixel(p.toPoint()));
    };
    const QColor white = at({100, 50}), black = at({100, 150}), filled = at({400, 100});
    EXPECT_GT(white.lightness(), 200) << "the picture's white shows as " << white.name().toStdString();
    EXPECT_LT(black.lightness(), 60) << "the picture's black shows as " << black.name().toStdString();
    EXPECT_LT(filled.lightness(), 60) << "a white filled shape shows as " << filled.name().toStdString();
}

} // namespace
} // namespace vesk
