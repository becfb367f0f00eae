/*
 * Arms a spawner with one tile after another and reads what the chip shows for each. The chip is
 * never told directly: it follows the spawner it was built with, and its text, icon and visibility
 * are checked right after setArmed(), with no event loop turn between. Disarming must hide it and
 * empty its text.
 */
#include "board/agent.h"
#include "shell/spawner.h"
#include "shell/spawn_chip.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(SpawnChip, TellsWhatIsArmedWithTheRightIcon)
{
    Spawner spawner;
    QWidget window;
    auto* chip = new SpawnChip(spawner, &window);
    // A child widget counts as visible only while its window is shown, so without this the later
    // visibility checks would fail.
    window.show();
    EXPECT_FALSE(chip->isVisible()) << "nothing armed: nothing shown";

    const auto place = [](BoardDocument&, std::optional<QPointF>) {};
    // The fields are agent, profile, title, command, size and place. The custom command has no
    // icon of its own and gets the terminal one.
    const struct {
        Spawner::Armed armed;
        QString icon;
    } cases[] = {
        {{Agent::catalog()[0], std::nullopt, QStringLiteral("Claude"), std::nullopt, QSizeF(640, 420), {}}, QStringLiteral("claude")},
        {{Agent::catalog()[0], QUuid::createUuid(), QStringLiteral("Claude · Work"), std::nullopt, QSizeF(640, 420), {}},
         QStringLiteral("claude")},
        {{Agent::shell(), std::nullopt, QStringLiteral("Shell"), std::nullopt, QSizeF(640, 420), {}}, QStringLiteral("terminal")},
        {{Agent{QStringLiteral("custom"), QStringLiteral("Custom"), QString()}, std::nullopt, QStringLiteral("make watch"),
          QStringLiteral("make watch"), QSizeF(640, 420), {}},
         QStringLiteral("terminal")},
        {{Agent{QStringLiteral("web"), QStringLiteral("Web"), QString()}, std::nullopt, QStringLiteral("Web"), std::nullopt,
          QSizeF(720, 520), place},
         QStringLiteral("globe")},
    };
    for (const auto& c : cases) {
        spawner.setArmed(c.armed);
        EXPECT_TRUE(chip->isVisible());
        EXPECT_EQ(chip->text(), QStringLiteral("Click the board to drop: ") + c.armed.title);
        EXPECT_EQ(chip->hint(), QStringLiteral("↩ — any free spot · Esc — cancel"));
        EXPECT_EQ(chip->iconName(), c.icon) << c.armed.title.toStdString();
    }

    // The canvas's own kind symbols replace the chip's table.
    chip->setKindSymbol([](const QString& kind) { return kind == QLatin1String("web") ? QStringLiteral("safari") : QString(); });
    // Index 4 is the web row, the one kind the new function answers for; globe becomes safari.
    spawner.setArmed(cases[4].armed);
    EXPECT_EQ(chip->iconName(), QStringLiteral("safari"));

    spawner.setArmed(std::nullopt);
    EXPECT_FALSE(chip->isVisible());
    EXPECT_TRUE(chip->text().isEmpty());
}

} // namespace
} // namespace vesk
