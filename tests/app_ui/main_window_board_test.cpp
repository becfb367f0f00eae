// The window over the open board: its menus, which keys reach a focused terminal or text
// field, Esc over studios, the note about failed saves, and grouping after a question.
#include "app/board_lifecycle.h"
#include "board/board_document.h"
#include "shell/overlays.h"
#include "app/ui/main_window.h"
#include "shell/overlay_host.h"
#include "support/alerts.h"
#include "board/board_store.h"
#include "orders/command_bar_model.h"
#include "orchestration/orchestration.h"
#include "support/board_owners.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "platform/terminal/ui/terminal_view.h"
#include "app/window_owners.h"
#include "support/test_env.h"
#include "studios/ui/code_editor.h"
#include "studios/ui/code_panel.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <filesystem>

namespace vesk {
namespace {

// Counts the Ctrl+K presses that reach the widgets it watches.
class KeyLog : public QObject {
public:
    // Only grows, so the tests compare it with the running total of presses sent.
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Qt asks with a ShortcutOverride event before it delivers a key press. Only the press is
        // counted, so a count shows that no shortcut took the key. The modifiers must be exactly
        // Ctrl, which leaves Ctrl+Shift+K out.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            if (key->key() == Qt::Key_K && key->modifiers() == Qt::ControlModifier)
                ++presses;
        }
        // False passes the event on, so watching does not change what the widget does.
        return false;
    }
};

// Gives each test a fresh store with one saved board of three note tiles, a started lifecycle and
// a visible window. The tiles lie in a row at x 12000, 12300 and 12600, each 280 wide, so they
// leave gaps of 20.
class WindowTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Boards left by an earlier test would otherwise be found by the start.
        std::filesystem::remove_all(BoardStore::dir().toStdString());
        Board b = Board::make();
        b.repo = folderUrl(QString::fromStdString(tmp.path()));
        for (int i = 0; i < 3; ++i)
            b.tiles.push_back(Tile{.kind = QStringLiteral("note"), .title = QStringLiteral("t%1").arg(i),
                                   .frame = QRectF(12000 + 300 * i, 12000, 280, 200)});
        ASSERT_TRUE(BoardStore::save(b));
        // Comes after the save, so the board is in the store when the lifecycle starts, and before
        // the window, which is handed the lifecycle.
        life.start();
        window = std::make_unique<MainWindow>(owners.state, owners.welcome, owners.feedback, orders.orders, &life,
                                              &owned.orchestration.connectMode(), &owned.consoles);
        window->show();
        // The tests send keys and move the focus, which needs a window that is really on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window goes first because it uses the lifecycle and the owners, which are still
        // needed for the last save.
        window.reset();
        // The start's first save may still be under way on the saver's thread: the folder goes
        // once the board is written, not while its file is.
        life.saver().saveNow();
        std::filesystem::remove_all(BoardStore::dir().toStdString());
    }

    // Finds an action by the exact texts of its menu and itself, and returns null when either is
    // missing. Tests on the result need an ASSERT before they use it.
    QAction* action(const QString& menu, const QString& title)
    {
        for (QAction* m : window->menuBar()->actions())
            if (m->text() == menu && m->menu())
                for (QAction* a : m->menu()->actions())
                    if (a->text() == title)
                        return a;
        return nullptr;
    }

    Overlays& overlays() { return owners.state.overlays; }

    // Members are destroyed in reverse order, so the window goes before everything it was given,
    // even if SetUp stopped halfway. The lifecycle takes its open board from `owned` and must stay
    // below it.
    test::TempDir tmp;
    test::BoardOwners owned;
    test::WindowOwners owners;
    // The orders owners the window reads, built before it.
    test::OrdersSet orders;
    BoardLifecycle life{owned.orchestration.openBoard()};
    std::unique_ptr<MainWindow> window;
};

TEST_F(WindowTest, MenusCarryTheCommandsWithControlForCommand)
{
    struct Item {
        const char* menu;
        const char* title;
        const char* key;
    };
    const Item items[] = {
        {"Board", "Group selected…", "Ctrl+G"},   {"Board", "Ungroup", "Ctrl+Shift+G"},
        {"Board", "New agent team…", "Ctrl+Shift+N"}, {"Board", "Loops…", "Ctrl+L"},
        {"Board", "Back to home", "Ctrl+Shift+L"}, {"Board", "Notes…", "Ctrl+Shift+O"},
        {"Board", "Project memory…", "Ctrl+Shift+Y"}, {"Board", "Mission Map", "Ctrl+Shift+M"},
        {"Board", "Git…", ""},                     {"View", "Command bar", "Ctrl+K"},
        {"View", "Zoom in", "Ctrl+="},             {"View", "Zoom out", "Ctrl+-"},
        {"View", "Actual size", "Ctrl+0"},         {"View", "Show all", "Ctrl+1"},
        {"View", "Arrange tiles", "Ctrl+Alt+A"},   {"Help", "Welcome to Vesk", ""},
        {"Help", "Send Feedback…", ""},            {"Vesk", "Live agent status (hooks)", ""},
    };
    for (const Item& i : items) {
        QAction* a = action(QString::fromUtf8(i.menu), QString::fromUtf8(i.title));
        ASSERT_TRUE(a) << i.title;
        // An empty key in the table means that the action must have no shortcut.
        EXPECT_EQ(a->shortcut().toString(), QString::fromUtf8(i.key)) << i.title;
        EXPECT_TRUE(a->isEnabled()) << i.title;
    }
    ASSERT_TRUE(action(QStringLiteral("Vesk"), QStringLiteral("Check for Updates…")));
    // Present but disabled, which is why it is checked apart from the table, where each entry must
    // be enabled.
    EXPECT_FALSE(action(QStringLiteral("Vesk"), QStringLiteral("Check for Updates…"))->isEnabled());

    // "Back to home" flips the flag; twice returns to the board.
    action(QStringLiteral("Board"), QStringLiteral("Back to home"))->trigger();
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::home));
    action(QStringLiteral("Board"), QStringLiteral("Back to home"))->trigger();
    EXPECT_FALSE(overlays().isOpen(Overlays::Studio::home));
}

TEST_F(WindowTest, ControlKeysReachAFocusedTerminalOrFieldAndControlShiftKeysReachTheWindow)
{
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    auto* field = new QLineEdit(QStringLiteral("hello world"));
    auto* terminal = new TerminalView;
    auto* plain = new QPushButton(QStringLiteral("plain"));
    column->addWidget(field);
    column->addWidget(terminal);
    column->addWidget(plain);
    // The three widgets take the place of the canvas, so each is inside the window and its
    // shortcuts could fire for all of them.
    window->setCanvas(area);
    ASSERT_EQ(window->canvasSlot(), area);
    area->show();
    QApplication::processEvents();

    KeyLog log;
    field->installEventFilter(&log);
    terminal->installEventFilter(&log);
    // focusRequest() is a counter, so the checks compare with this start value and not with zero.
    const int before = orders->commandBar().focusRequest();
    field->setFocus();
    QTest::keyClick(field, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(orders->commandBar().focusRequest(), before) << "Ctrl+K stays with the text field";
    EXPECT_EQ(log.presses, 1);

    terminal->setFocus();
    QTest::keyClick(terminal, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(orders->commandBar().focusRequest(), before) << "Ctrl+K stays with the terminal";
    EXPECT_EQ(log.presses, 2);
    // The same terminal that keeps Ctrl+K lets this one through, and the Back to home shortcut
    // opens the home screen.
    QTest::keyClick(terminal, Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(overlays().isOpen(Overlays::Studio::home)) << "Ctrl+Shift reaches the window";

    // A plain button has no use for the key, so the shortcut fires and the counter goes up by
    // exactly one.
    plain->setFocus();
    QTest::keyClick(plain, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(orders->commandBar().focusRequest(), before + 1) << "elsewhere Ctrl+K is the command bar";
}

TEST_F(WindowTest, SaveAndFindKeysReachTheCodeStudioFromItsFocusedEditor)
{
    // Written before the panel opens it, so that the later read of the file shows what Ctrl+S
    // changed.
    test::writeFile(tmp.file("notes.txt"), "one\n");
    auto* panel = new CodePanel(QString::fromStdString(tmp.path()), [] {});
    window->setCanvas(panel);
    panel->show();
    panel->open(QString::fromStdString(tmp.file("notes.txt")));
    ASSERT_TRUE(panel->editor());
    QPlainTextEdit* edit = panel->editor()->textEdit();
    edit->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), edit);

    // The cursor is at the start of the text, so typing "two " before "one" gives "two one".
    QTest::keyClicks(edit, "two ");
    ASSERT_TRUE(panel->hasUnsavedEdits());
    QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(panel->hasUnsavedEdits());
    // Read straight after the key, so the save has to be complete when the key press returns.
    EXPECT_EQ(test::readFile(tmp.file("notes.txt")), "two one\n");
    EXPECT_EQ(edit->toPlainText(), "two one\n") << "Ctrl+S is not typed into the text";

    // The editor keeps its own editing keys, and the window's shortcuts stay away from it.
    QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
    // One undo takes back all four typed characters, since QTextDocument merges typing in a row
    // into one step.
    EXPECT_EQ(edit->toPlainText(), "one\n");
    const int before = orders->commandBar().focusRequest();
    QTest::keyClick(edit, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(orders->commandBar().focusRequest(), before);

    QTest::keyClick(edit, Qt::Key_F, Qt::ControlModifier);
    // Taken from the focus and not searched for, so Ctrl+F has to open the bar and also move the
    // focus into its field.
    auto* findField = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(findField) << "Ctrl+F opens the find bar";
    EXPECT_EQ(findField->placeholderText(), "Find");
    EXPECT_TRUE(findField->isVisible());
}

TEST_F(WindowTest, EscClosesTheTopmostStudioInTheHost)
{
    auto* notes = new QLabel(QStringLiteral("notes"));
    auto* home = new QLabel(QStringLiteral("home"));
    window->overlayHost()->setView(Overlays::Studio::notes, notes);
    window->overlayHost()->setView(Overlays::Studio::home, home);
    // Having views is not enough: the host stays hidden until a studio is open.
    EXPECT_FALSE(window->overlayHost()->isVisible());

    overlays().setOpen(Overlays::Studio::notes, true);
    overlays().setOpen(Overlays::Studio::home, true);
    EXPECT_TRUE(window->overlayHost()->isVisible());
    EXPECT_TRUE(home->isVisible());
    window->setFocus();
    // One Esc closes one studio. Home goes first and notes stays visible, then the second Esc
    // closes notes and hides the host with it.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(home->isVisible());
    EXPECT_TRUE(notes->isVisible());
    QTest::keyClick(window.get(), Qt::Key_Escape);
    EXPECT_FALSE(notes->isVisible());
    EXPECT_FALSE(window->overlayHost()->isVisible());
}

// The note belongs to a run of failures. The first failure shows it, closing it keeps it away for
// the rest of that run, and a working save ends the run, so that the next failure shows it again.
TEST_F(WindowTest, FailingSavesShowANoteOnceUntilTheyWorkAgain)
{
    const auto edit = [&](double zoom) {
        life.document().edit([&](BoardDocument::Edit& e) { e.viewport().zoom = zoom; });
        // Saves at once, so the outcome is known when the next check looks at the note.
        life.saver().flush();
    };
    EXPECT_FALSE(window->saveNote()->isVisible());
    // A zoom that is not a number makes the save fail without touching the disk or its
    // permissions.
    edit(std::nan(""));
    ASSERT_TRUE(window->saveNote()->isVisible());
    EXPECT_TRUE(window->saveNoteText().contains(QStringLiteral("can't save")));
    window->saveNote()->findChild<QPushButton*>()->click();
    edit(std::nan(""));
    EXPECT_FALSE(window->saveNote()->isVisible()) << "seen once, not again for every failed save";
    edit(2);
    edit(std::nan(""));
    EXPECT_TRUE(window->saveNote()->isVisible()) << "a new run of failures after a working save";
    // A working save also takes down a note that nobody has closed.
    edit(1);
    EXPECT_FALSE(window->saveNote()->isVisible());
}

TEST_F(WindowTest, GroupingAsksThenEditsTheBoardAsItIsAfterTheAnswer)
{
    const auto& tiles = life.board().tiles;
    // The ids are copied out because the board is edited while the question is open.
    const QUuid a = tiles[0].id, b = tiles[1].id, c = tiles[2].id;
    // Selected in reverse, c before a, so that the order of the members below must come from the
    // board.
    life.selection().set({c, a});
    window->boardActions().group();
    VeskAlert* alert = test::awaitAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->messageText(), QStringLiteral("Group name"));
    auto* field = alert->accessoryView() ? alert->accessoryView()->findChild<QLineEdit*>() : nullptr;
    ASSERT_TRUE(field);
    // The question starts with a suggested name. The typed one has blanks and a tab around it,
    // which must be trimmed to Crew.
    EXPECT_EQ(field->text(), QStringLiteral("Team"));
    field->setText(QStringLiteral("  Crew\t"));
    // Meanwhile a tool moves a tile; the group must not undo that.
    life.document().editTile(a, BoardDocument::Part::frame, [](Tile& t) { t.frame.moveTo(500, 500); });
    QTest::mouseClick(alert->buttons().first(), Qt::LeftButton);
    // The group is made after the click has returned. `groups` is optional, so it is tested before
    // its content.
    ASSERT_TRUE(test::waitFor([&] { return life.board().groups && !life.board().groups->empty(); }));
    const Board& board = life.board();
    ASSERT_TRUE(board.groups);
    ASSERT_EQ(board.groups->size(), 1u);
    EXPECT_EQ(board.groups->front().name, QStringLiteral("Crew"));
    EXPECT_EQ(board.groups->front().members, (std::vector<QUuid>{a, c})) << "in board order";
    // The tile was moved while the question was open. A group made from a copy of the board taken
    // earlier would have put it back at 12000.
    EXPECT_EQ(board.tile(a)->frame.topLeft(), QPointF(500, 500));
    EXPECT_TRUE(life.selection().isEmpty());
    (void)b;

    // One tile selected: a beep, no question, no change.
    life.selection().set({b});
    // Checked without a wait: with fewer than two tiles selected no question is opened, so the one
    // group from before remains.
    window->boardActions().group();
    EXPECT_EQ(life.board().groups->size(), 1u);
}

} // namespace
} // namespace vesk
