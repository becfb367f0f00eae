/*
 * Checks that a menu item runs its closure exactly once per activation, by each of three routes,
 * and that it carries an icon just when its symbol name resolves. Both tests count runs in a local
 * that the closure captures by reference.
 */
#include "ui_kit/closure_menu_item.h"

#include <gtest/gtest.h>

#include <QMenu>

namespace vesk {
namespace {

TEST(ClosureMenuItem, RunsItsActionOncePerChoice)
{
    int runs = 0;
    QMenu menu;
    QMenu other;
    // The first menu is the item's parent and deletes it; the second merely lists it.
    auto* item = new ClosureMenuItem(QStringLiteral("Rename…"), QStringLiteral("pencil"), [&] { ++runs; }, &menu);
    // An item shown in two menus is still one item.
    menu.addAction(item);
    other.addAction(item);
    item->trigger();
    EXPECT_EQ(runs, 1);
    // Two more activations take the count from 1 to 3, so neither runs the closure twice.
    item->activate(QAction::Trigger);
    item->trigger();
    EXPECT_EQ(runs, 3);
    item->fire();
    EXPECT_EQ(runs, 4);
}

TEST(ClosureMenuItem, ImageOnlyForAKnownSymbol)
{
    const struct {
        const char* what;
        std::optional<QString> symbol;
        bool hasIcon;
    } cases[] = {
        {"known", QStringLiteral("xmark"), true},
        {"unknown", QStringLiteral("no.such.symbol"), false},
        {"none", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int runs = 0;
        ClosureMenuItem item(QStringLiteral("Close"), c.symbol, [&] { ++runs; });
        EXPECT_EQ(!item.icon().isNull(), c.hasIcon);
        EXPECT_EQ(item.text(), QStringLiteral("Close"));
        EXPECT_TRUE(item.shortcut().isEmpty());
        item.trigger();
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
} // namespace vesk
