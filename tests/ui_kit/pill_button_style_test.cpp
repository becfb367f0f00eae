#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>
#include <QSignalSpy>
#include <QTest>

namespace vesk {
namespace {

// The button alone on a transparent image.
QImage pixels(PillButton& button)
{
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// What is drawn, read back from the button's pixels: the fill inside the capsule, the line
// along its top edge, and the corner outside it.
TEST(PillButton, SelectedIsFilledWithoutOutlineOthersAreOutlined)
{
    for (const bool selected : {true, false}) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        PillButton button(QStringLiteral("30 min"), selected);
        const PillStyle::Look look = button.currentLook();
        EXPECT_EQ(look.foreground, selected ? Theme::canvas() : Theme::text());
        button.resize(button.sizeHint());
        const QImage image = pixels(button);
        const int mid = image.width() / 2;
        EXPECT_EQ(image.pixelColor(mid, 4).rgb(), (selected ? Theme::accent() : Theme::surface1()).rgb());
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "outside the capsule";
        // The top edge: half covered by the fill; the unselected button's 1 px line adds to it.
        const QColor edge = image.pixelColor(mid, 0);
        if (selected) {
            EXPECT_NEAR(edge.red(), Theme::accent().red(), 3);
            EXPECT_NEAR(edge.green(), Theme::accent().green(), 3);
            EXPECT_NEAR(edge.blue(), Theme::accent().blue(), 3);
        } else
            EXPECT_GT(edge.lightness(), Theme::surface1().lightness());

        // Pressing does not change the look.
        button.setDown(true);
        EXPECT_EQ(pixels(button), image);
    }
}

TEST(PillButton, HeightIsFixedAndWidthFollowsTheLabel)
{
    PillButton text(QStringLiteral("Orchestrator"));
    PillButton withIcon(QStringLiteral("Orchestrator"));
    QPixmap dot(16, 16);
    dot.fill(Qt::white);
    withIcon.setIcon(QIcon(dot));
    PillButton longer(QStringLiteral("Orchestrator with a long name"));
    for (PillButton* b : {&text, &withIcon, &longer})
        EXPECT_EQ(b->sizeHint().height(), 28);
    EXPECT_GT(withIcon.sizeHint().width(), text.sizeHint().width());
    EXPECT_GT(longer.sizeHint().width(), text.sizeHint().width());
    EXPECT_EQ(text.sizeHint().width(), QFontMetrics(PillStyle::font()).horizontalAdvance(text.text()) + 24);
}

TEST(PillButton, TheWholeCapsuleTakesClicks)
{
    PillButton button(QStringLiteral("Main"));
    button.resize(120, 28);
    button.show();
    QSignalSpy clicks(&button, &QAbstractButton::clicked);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(1, 1)); // outside the rounded end
    EXPECT_EQ(clicks.count(), 0);
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(8, 14)); // inside, left of the text
    QTest::mouseClick(&button, Qt::LeftButton, {}, QPoint(110, 20));
    EXPECT_EQ(clicks.count(), 2);
    EXPECT_FALSE(button.isSelected()) << "selection belongs to the owner";
}

} // namespace
} // namespace vesk
