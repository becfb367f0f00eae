// The look kit's looks without style sheets: a panel draws its fill and takes a new look, a
// bare button draws its text alone in any state, a bare field draws no background.
#include "ui_kit/look.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Passing DrawChildren alone leaves out DrawWindowBackground, which render() would otherwise
// include. Pixels that the widget does not paint itself therefore stay transparent.
QImage picture(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Whether every pixel of `image` is `color`.
bool allOf(const QImage& image, QColor color)
{
    // Stops at the first pixel that differs; an image without pixels counts as a match.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != color)
                return false;
    return true;
}

TEST(Look, APanelDrawsItsFillAndTakesANewLookWithoutASecondPainter)
{
    QLabel label;
    label.resize(40, 20);
    Look::setPanel(&label, {.fill = QColor(200, 0, 0)});
    EXPECT_EQ(picture(label).pixelColor(20, 10), QColor(200, 0, 0));
    Look::setPanel(&label, {.fill = QColor(0, 0, 200), .radius = 6, .edge = QColor(0, 200, 0)});
    const QImage image = picture(label);
    EXPECT_EQ(image.pixelColor(20, 10), QColor(0, 0, 200));
    // The middle of the top row lies well beyond the radius of 6, so it shows the straight edge
    // and not the curve.
    EXPECT_EQ(image.pixelColor(20, 0), QColor(0, 200, 0)) << "the edge along the top";
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "the rounded corner leaves the corner pixel out";
    // The second setPanel must reuse or replace the first painter. Two of them would both paint,
    // and the old red could show through.
    EXPECT_EQ(label.findChildren<QObject*>("veskPanelPainter").size(), 1);
}

TEST(Look, BareButtonsDrawNoPanelInAnyStateAndFitTheirText)
{
    QWidget host;
    host.resize(120, 40);
    Look::setBackground(&host, QColor(10, 120, 10));
    auto* tool = new QToolButton(&host);
    tool->setAutoRaise(true);
    tool->setGeometry(0, 0, 50, 30);
    auto* push = new QPushButton(&host);
    push->setGeometry(60, 0, 50, 30);
    Look::setBareButton(tool);
    Look::setBareButton(push);
    host.show();
    // Neither button has text, so a pixel unlike the host's green could only come from a frame or
    // a pressed panel.
    for (bool down : {false, true}) {
        tool->setDown(down);
        push->setDown(down);
        EXPECT_TRUE(allOf(picture(host), QColor(10, 120, 10))) << "down " << down;
    }

    QPushButton text(QStringLiteral("Go"));
    Look::setBareButton(&text, Qt::red, 3);
    // The padding of 3 counts on both sides, hence 6 more than the text's width.
    EXPECT_EQ(text.sizeHint().width(), text.fontMetrics().horizontalAdvance(QStringLiteral("Go")) + 6);
    EXPECT_EQ(text.palette().color(QPalette::ButtonText), QColor(Qt::red));
}

TEST(Look, ABareFieldShowsWhatItSitsOn)
{
    QWidget host;
    host.resize(100, 30);
    Look::setBackground(&host, QColor(30, 30, 90));
    auto* field = new QLineEdit(&host);
    field->setGeometry(0, 0, 100, 30);
    Look::setBareField(field, Qt::white);
    host.show();
    // The field is empty, so another colour here would be a background or frame of its own.
    EXPECT_TRUE(allOf(picture(host), QColor(30, 30, 90)));
    EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white));
}

} // namespace
} // namespace vesk
