// The busy spinner turns while it is on screen and holds no timer otherwise.
#include "ui_kit/mini_spinner.h"

#include <QTest>
#include <QWidget>

#include <functional>
#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(MiniSpinner, TurnsWhileShownAndStopsWhenItOrItsPanelIsHidden)
{
    // Hiding the panel leaves the spinner's own hidden flag alone, so the two ways of vanishing
    // are tried separately.
    const std::pair<const char*, std::function<void(QWidget&, MiniSpinner&)>> hides[] = {
        {"the spinner hidden", [](QWidget&, MiniSpinner& s) { s.hide(); }},
        {"its panel hidden", [](QWidget& panel, MiniSpinner&) { panel.hide(); }},
    };
    for (const auto& [name, hide] : hides) {
        QWidget panel;
        auto* spinner = new MiniSpinner(&panel);
        EXPECT_FALSE(spinner->isTurning()) << name << ": never shown";
        panel.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel)) << name;
        EXPECT_TRUE(spinner->isTurning()) << name;
        const int start = spinner->angle();
        // The 20000 ms is an upper limit for slow machines; the wait ends as soon as the angle
        // differs.
        EXPECT_TRUE(QTest::qWaitFor([&] { return spinner->angle() != start; }, 20000)) << name << ": the arc advances";
        hide(panel, *spinner);
        EXPECT_FALSE(spinner->isTurning()) << name;
        // Shown again, it turns again.
        panel.show();
        // Showing the panel does not bring back a child that was hidden explicitly, so the first
        // case needs this call too.
        spinner->show();
        EXPECT_TRUE(spinner->isTurning()) << name;
    }
}

} // namespace
} // namespace vesk
