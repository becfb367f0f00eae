// A studio switched on and off many times in a row fades with one picture at a time: each new
// fade replaces the one still running over its place. Kept, every earlier picture would be drawn
// again by the next grab of the board and by every frame until it ran out.
#include "shell/overlay_host.h"
#include "shell/overlays.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <algorithm>

namespace vesk {
namespace {

// The pictures fading on `stage`: its shown children other than the host.
int fadesOn(const QWidget& stage, const QWidget* host)
{
    int n = 0;
    for (const QObject* child : stage.children())
        if (child != host && child->isWidgetType() && !static_cast<const QWidget*>(child)->isHidden())
            ++n;
    return n;
}

TEST(OverlayHostFades, ManyFlipsKeepOnePictureAtATime)
{
    QWidget stage;
    stage.resize(400, 300);
    Overlays overlays;
    auto* host = new OverlayHost(overlays, &stage);
    host->resize(stage.size());
    auto* view = new QWidget;
    host->setView(Overlays::Studio::missionMap, view);
    stage.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stage));

    int most = 0;
    for (int i = 0; i < 300; ++i) {
        overlays.setOpen(Overlays::Studio::missionMap, i % 2 == 0);
        // Each flip in a turn of its own, as keys typed one after another come.
        QCoreApplication::processEvents();
        most = std::max(most, fadesOn(stage, host));
    }
    EXPECT_LE(most, 1) << "pictures fading at once";
    EXPECT_TRUE(view->isHidden()) << "after an even number of flips";

    // Flips within one turn: one picture, of what showed before the first.
    for (int i = 0; i < 301; ++i)
        overlays.setOpen(Overlays::Studio::missionMap, i % 2 == 0);
    EXPECT_LE(fadesOn(stage, host), 1);
    EXPECT_TRUE(view->isVisible()) << "after an odd number of flips";
}

} // namespace
} // namespace vesk
