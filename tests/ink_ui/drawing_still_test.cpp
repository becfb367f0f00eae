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
    // A picture, yellow above and black below, with a dark box drawn over its lower right, beside
    // a white filled rectangle.
    const QColor yellow(250, 200, 40);
    QImage picture(40, 40, QImage::Format_ARGB32);
    picture.fill(yellow);
    QPainter(&picture).fillRect(0, 20, 40, 20, Qt::black);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    const QJsonObject image{{"id", "i"}, {"type", "image"}, {"x", 0}, {"y", 0}, {"width", 200}, {"height", 200},
                            {"fileId", "f"}, {"opacity", 100}};
    const auto box = [](const char* id, int x, int y, int side, const char* colour) {
        return QJsonObject{{"id", id}, {"type", "rectangle"}, {"x", x}, {"y", y}, {"width", side}, {"height", side},
                           {"strokeColor", colour}, {"backgroundColor", colour}, {"fillStyle", "solid"},
                           {"strokeWidth", 2}, {"opacity", 100}};
    };
    QJsonObject file;
    file.insert(QStringLiteral("mimeType"), QStringLiteral("image/png"));
    file.insert(QStringLiteral("dataURL"), QString(QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64())));
    QJsonObject files;
    files.insert(QStringLiteral("f"), file);
    const QJsonObject drawing{{"type", "excalidraw"},
                              {"elements", QJsonArray{box("r", 300, 0, 200, "#ffffff"), image, box("b", 150, 150, 40, "#1e1e1e")}},
                              {"files", files}};

    const DrawingStill::Still still = DrawingStill::make(QString::fromUtf8(QJsonDocument(drawing).toJson()), 1.0);
    ASSERT_TRUE(still.picture);
    const auto& [shown, area] = *still.picture;
    const auto at = [&](QPointF board) {
        const QPointF p = (board - area.topLeft()) * (shown.width() / area.width());
        return QColor(shown.pixel(p.toPoint()));
    };
    EXPECT_EQ(at({100, 50}).rgb(), yellow.rgb()) << "the picture's yellow shows as " << at({100, 50}).name().toStdString();
    EXPECT_EQ(at({50, 150}).rgb(), QColor(Qt::black).rgb()) << "the picture's black shows as " << at({50, 150}).name().toStdString();
    EXPECT_LT(at({400, 100}).lightness(), 60) << "a white filled shape shows as " << at({400, 100}).name().toStdString();
    EXPECT_GT(at({170, 170}).lightness(), 180) << "a dark box over the picture shows as " << at({170, 170}).name().toStdString();
}

} // namespace
} // namespace vesk
