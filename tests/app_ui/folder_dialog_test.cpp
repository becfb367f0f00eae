// The folder dialogs that lead onto a board, "Open a project folder…" on the welcome card and
// "Add a repo…" on the home screen, open in the user's home, wherever Vesk was started from.
#include "app/board_lifecycle.h"
#include "app/home_fixture.h"
#include "app/ui/home_screen.h"
#include "app/ui/main_window.h"
#include "app/ui/welcome_screen.h"
#include "shell/overlays.h"
#include "support/board_owners.h"
#include "support/orders_set.h"
#include "support/wait.h"
#include "ui_kit/vesk_button_style.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QTest>

#include <functional>
#include <memory>

namespace vesk {
namespace {

// Returns the first visible file dialog, or null when none is up, so the same call serves to wait
// for a dialog to appear and for it to be gone.
QFileDialog* shownFolderDialog()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible())
            return dialog;
    return nullptr;
}

TEST(FolderDialogs, OpenInTheHomeFolderNotWhereVeskWasStarted)
{
    test::clearBoards();
    // Started from a folder of its own, as from a terminal in some checkout.
    test::TempDir startedIn;
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(startedIn.path())));
    // A shared_ptr runs its deleter even for a null pointer, so the old directory comes back also
    // when an ASSERT returns early. Declared after startedIn, it does so before that folder's
    // owner is destroyed.
    const std::shared_ptr<void> back(nullptr, [before](void*) { QDir::setCurrent(before); });
    // Were both the same folder, the test could not tell which one the dialog chose.
    ASSERT_NE(QDir::homePath(), QDir::currentPath());

    test::BoardOwners owned;
    test::WindowOwners owners;
    test::OrdersSet orders;
    BoardLifecycle life(owned.orchestration.openBoard());
    life.start();
    // Declared after the objects it is given, the window is destroyed before them.
    MainWindow window(owners.state, owners.welcome, owners.feedback, orders.orders, &life,
                      &owned.orchestration.connectMode(), &owned.consoles);
    window.resize(1200, 800);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    const struct {
        const char* name;
        // A function, not a pointer, because each case first has to open the screen that holds its
        // button. Null means the screen is missing and fails the assert in the loop.
        std::function<QAbstractButton*()> button;
    } cases[] = {
        {"Open a project folder…",
         [&]() -> QAbstractButton* {
             owners.welcome.setOpen(true);
             auto* card = window.findChild<WelcomeScreen*>();
             return card ? card->openButton() : nullptr;
         }},
        {"Add a repo…",
         [&]() -> QAbstractButton* {
             owners.state.overlays.setOpen(Overlays::Studio::home, true);
             return window.homeScreen() ? window.homeScreen()->addButton() : nullptr;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QAbstractButton* button = c.button();
        ASSERT_TRUE(button);
        ASSERT_TRUE(test::waitFor([&] { return button->isVisible(); }));
        // The case name doubles as the expected label; fromUtf8 keeps its "…" intact.
        ASSERT_EQ(button->text(), QString::fromUtf8(c.name));
        QTest::mouseClick(button, Qt::LeftButton);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(test::waitFor([&] { return (dialog = shownFolderDialog()) != nullptr; })) << "no dialog opened";
        EXPECT_EQ(dialog->directory().absolutePath(), QDir(QDir::homePath()).absolutePath());
        // Dismissed and waited for before the next case, which would otherwise find this dialog
        // and pass without opening its own.
        dialog->reject();
        ASSERT_TRUE(test::waitFor([] { return shownFolderDialog() == nullptr; }));
    }
}

} // namespace
} // namespace vesk
