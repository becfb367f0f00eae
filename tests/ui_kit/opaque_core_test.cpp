// A rounded panel over a board that changes: the panel's inside is declared opaque, so the
// board's repaint reaches the panel's edge only, never the buttons on it; what is declared
// opaque is opaque, and the window looks as it does without the core.
#include "ui_kit/grain.h"
#include "ui_kit/opaque_core.h"
#include "ui_kit/panel_picture.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/rail_button_style.h"
#include "ui_kit/theme.h"
#include "common/settings.h"
#include "support/image_difference.h"

#include <QPaintEvent>
#include <QScreen>
#include <QPainter>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

using namespace vesk;
using vesk::test::largestDifference;

namespace {

// Counts the paints a widget receives and the region they cover (its own coordinates).
class CorePaintTally : public QObject {
public:
    int paints = 0;
    QRegion region;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++paints;
            region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }
};

// The board: opaque, a new shade at each paint asked for.
class CoreBoard : public QWidget {
public:
    explicit CoreBoard(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    int shade = 40;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(shade, 44, 52)); }
};

// A rounded panel of the chrome's kind with a core of its own.
class CoredPanel : public QWidget {
public:
    CoredPanel(QWidget* parent, double radius) : QWidget(parent), m_radius(radius)
    {
        core = new OpaqueCore(this, radius, [this](QPainter& p, const QRectF& r) { paintPanel(p, r); });
    }
    OpaqueCore* core;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        paintPanel(p, QRectF(rect()));
    }
    void resizeEvent(QResizeEvent*) override { core->fit(); }

private:
    void paintPanel(QPainter& p, const QRectF& r) const { paintRoundedPanel(p, r, m_radius, Grain::surface2(), Theme::border()); }
    double m_radius;
};

} // namespace

// Every pixel of the region declared opaque is opaque in the panel's own picture (else the
// board's changes would not show through where they should), for panels of the rails' and the
// chips' radius, of even and odd sizes.
TEST(OpaqueCore, WhatIsDeclaredOpaqueIsOpaqueInThePanel)
{
    for (double radius : {14.0, 10.0, 6.0}) {
        for (QSize size : {QSize(50, 479), QSize(37, 121), QSize(120, 42), QSize(9, 9)}) {
            SCOPED_TRACE(testing::Message() << "radius " << radius << ", " << size.width() << "x" << size.height());
            QImage picture(size, QImage::Format_ARGB32_Premultiplied);
            picture.fill(Qt::transparent);
            {
                QPainter p(&picture);
                paintRoundedPanel(p, QRectF(QPointF(), QSizeF(size)), radius, Grain::surface2(), Theme::border());
            }
            const QRegion inside = OpaqueCore::inside(size, radius);
            int checked = 0;
            for (const QRect& r : inside)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    for (int x = r.left(); x <= r.right(); ++x, ++checked)
                        ASSERT_EQ(qAlpha(picture.pixel(x, y)), 255) << x << "," << y;
            // Most of a panel is its inside; a corner's worth of it is not.
            if (size.width() > 2 * radius && size.height() > 2 * radius) {
                EXPECT_GT(checked, size.width() * size.height() / 2);
                EXPECT_FALSE(inside.contains(QPoint(1, 1)));
                EXPECT_FALSE(inside.contains(QPoint(size.width() - 2, size.height() - 2)));
            }
        }
    }
}

// The window with the core shows what it shows without it, pixel for pixel.
TEST(OpaqueCore, APanelLooksTheSameWithItsCore)
{
    for (QSize size : {QSize(50, 300), QSize(37, 121), QSize(121, 43)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QWidget host;
        host.resize(200, 360);
        auto* board = new CoreBoard(&host);
        board->setGeometry(host.rect());
        auto* panel = new CoredPanel(&host, 14);
        panel->setGeometry(QRect(QPoint(13, 21), size));
        ASSERT_FALSE(panel->core->isHidden());
        const QImage cored = host.grab().toImage();
        panel->core->setWanted(false);
        ASSERT_TRUE(panel->core->isHidden());
        const QImage plain = host.grab().toImage();
        ASSERT_EQ(cored.size(), plain.size());
        EXPECT_EQ(largestDifference(cored, plain), 0);
    }
}

// The board changing under a rail: the plain rail repaints its edge only, none of its buttons;
// whatever the rail's look (plain, glass, or dimmed while disabled), the window then shows what
// a paint of it from scratch shows: the board's change everywhere it is seen, through the glass
// too, and nothing left of the board as it was.
TEST(OpaqueCore, TheBoardChangingUnderARailRepaintsItsEdgeNotItsButtons)
{
    struct Case {
        const char* name;
        bool glass;
        bool disabled;
    };
    const Case cases[] = {
        {"plain", false, false},
        {"glass", true, false},
        {"disabled", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Settings::shared().setValue(QStringLiteral("glassPanels"), c.glass);
        QWidget host;
        host.resize(240, 420);
        auto* board = new CoreBoard(&host);
        board->setGeometry(host.rect());
        auto* panel = new RailPanel(&host);
        std::vector<RailButton*> buttons;
        for (int i = 0; i < 4; ++i) {
            buttons.push_back(new RailButton(panel));
            panel->stack()->addWidget(buttons.back());
        }
        panel->setDisabledPanel(c.disabled);
        panel->adjustSize();
        panel->move(14, 60);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        CorePaintTally boardPaints, panelPaints, buttonPaints;
        board->installEventFilter(&boardPaints);
        panel->installEventFilter(&panelPaints);
        for (RailButton* b : buttons)
            b->installEventFilter(&buttonPaints);

        // The whole board changes, the part under the panel with it.
        board->shade += 60;
        board->update();
        ASSERT_TRUE(QTest::qWaitFor([&] { return boardPaints.paints > 0; }, 20000));
        if (!c.glass && !c.disabled) {
            EXPECT_EQ(buttonPaints.paints, 0);
            EXPECT_GT(panelPaints.paints, 0) << "the board shows through the panel's edge";
            EXPECT_TRUE((panelPaints.region & OpaqueCore::inside(panel->size(), 14)).isEmpty());
        }
        // What the window holds against the window painted afresh.
        const QImage shown = host.screen()->grabWindow(host.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage fresh = host.grab().toImage().convertToFormat(QImage::Format_RGB32);
        ASSERT_EQ(shown.size(), fresh.size());
        EXPECT_EQ(largestDifference(shown, fresh), 0);
        EXPECT_EQ(qRed(shown.pixel(5, 5)), board->shade);
        Settings::shared().setValue(QStringLiteral("glassPanels"), false);
    }
}
