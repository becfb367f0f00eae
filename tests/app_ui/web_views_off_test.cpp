// Root, where the web engine never runs its sandbox and would end the whole process at its first
// page: the application as main() composes it keeps running with its web views off. A note card
// shows its text, a web card says why it shows no page, the drawing keys leave the board with
// the selection tool, the notes and document studios show text, and the window says once why web
// views are off and what to do.
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/content_layers.h"
#include "app/ui/left_rail.h"
#include "app/ui/main_window.h"
#include "app/ui/web_views_notice.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "ink/ink_state.h"
#include "ink/ui/ink_layer.h"
#include "files/ui/note_studio.h"
#include "shell/overlays.h"
#include "shell/window_state.h"
#include "studios/ui/document_panel.h"
#include "studios/ui/markdown_stand_in.h"
#include "orchestration/orchestration.h"
#include "support/real_display.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui_kit/rail_button.h"
#include "ui_kit/web_views.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <unistd.h>

namespace vesk {
namespace {

// Whether `widget` shows `text` in a visible label or text view of its own.
bool showsText(QWidget* widget, const QString& text)
{
    for (QLabel* label : widget->findChildren<QLabel*>())
        if (label->isVisible() && label->text().contains(text))
            return true;
    for (QTextEdit* edit : widget->findChildren<QTextEdit*>())
        if (edit->isVisible() && edit->toPlainText().contains(text))
            return true;
    return false;
}

int webViews()
{
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
        n += w->inherits("QWebEngineView") ? 1 : 0;
    return n;
}

TEST(WebViewsOff, AsRootTheApplicationKeepsRunningAndSaysWhy)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "only root is refused the web engine's sandbox";
    // On a real display, as a user starts it: without the sandbox opt-out the test runner sets.
    const QStringList optOuts{QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS")};
    if (!test::onRealDisplay() || std::any_of(optOuts.cbegin(), optOuts.cend(), [](const QString& v) {
            return qEnvironmentVariableIsSet(v.toLatin1().constData());
        }))
        // No leak count at the child's exit: the display's libraries keep what they keep.
        return test::runOnRealDisplay("WebViewsOff.AsRootTheApplicationKeepsRunningAndSaysWhy", 240000, false, optOuts);

    test::clearBoards();
    test::Folder repo(QStringLiteral("repo"));
    test::writeFile(QString(repo.path + QStringLiteral("/PLAN.md")).toStdString(), "# Plan\n\nShip the release on Friday.\n");
    Tile note = test::tile(QStringLiteral("note"));
    note.cwd = repo.path;
    note.file = QStringLiteral("PLAN.md");
    note.frame = QRectF(12100, 12100, 420, 320);
    Tile web = test::tile(QStringLiteral("web"));
    web.url = QStringLiteral("http://127.0.0.1:9/");
    web.frame = QRectF(12600, 12100, 620, 420);
    BoardStore::save(test::board(repo.url, QStringLiteral("Root"), {note, web}));

    Orchestration orchestration;
    auto app = std::make_unique<AppRoot>(orchestration);
    if (app->welcome().isOpen())
        app->welcome().close();
    app->show();
    MainWindow& window = app->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_FALSE(WebViews::available());

    // The window says why, once, until it is hidden.
    auto* notice = window.findChild<WebViewsNotice*>();
    ASSERT_TRUE(notice);
    ASSERT_TRUE(test::waitFor([&] { return notice->isVisible(); }));
    EXPECT_TRUE(notice->text().startsWith(QStringLiteral("Web views are off: Vesk runs as root"))) << notice->text().toStdString();
    EXPECT_TRUE(notice->text().contains(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX=1")));

    // The note card shows the note's text; the web card says why it shows no page.
    TileView* noteView = app->bridge().sync().tileView(note.id);
    TileView* webView = app->bridge().sync().tileView(web.id);
    ASSERT_TRUE(noteView && noteView->contentWidget() && webView && webView->contentWidget());
    EXPECT_TRUE(test::waitFor([&] { return showsText(noteView->contentWidget(), QStringLiteral("Ship the release")); }));
    EXPECT_TRUE(test::waitFor([&] { return showsText(webView->contentWidget(), QStringLiteral("Web views are off")); }));

    // A drawing key on the board: no editor, and the board keeps the selection tool.
    CanvasView& canvas = app->canvas();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    canvas.viewport()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return canvas.viewport()->hasFocus(); }));
    QTest::keyClick(canvas.viewport(), Qt::Key_R);
    // A click on the empty board between the cards, and the key again.
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, {}, canvas.viewport()->rect().bottomLeft() + QPoint(40, -40));
    QTest::keyClick(canvas.viewport(), Qt::Key_R);
    EXPECT_EQ(app->ink().tool(), QStringLiteral("selection"));
    // The pen in the left rail likewise.
    ASSERT_TRUE(window.layers() && window.layers()->leftRail());
    RailButton* pen = window.layers()->leftRail()->button(QStringLiteral("Pen (P)"));
    ASSERT_TRUE(pen);
    QTest::mouseClick(pen, Qt::LeftButton);
    EXPECT_EQ(app->ink().tool(), QStringLiteral("selection"));
    EXPECT_FALSE(window.findChild<InkLayer*>());
    EXPECT_EQ(webViews(), 0);

    // The notes studio (Ctrl+Shift+O) shows the note as text; the document studio opens.
    QTest::keyClick(&window, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(test::waitFor([&] { return app->windowState().overlays.isOpen(Overlays::Studio::notes); }));
    app->notes().setSelected(repo.path + QStringLiteral("/PLAN.md"));
    MarkdownStandIn* noteText = nullptr;
    ASSERT_TRUE(test::waitFor([&] {
        noteText = window.findChild<MarkdownStandIn*>();
        return noteText && noteText->isVisible() && noteText->toPlainText().contains(QStringLiteral("Ship the release"));
    }));
    app->windowState().overlays.setOpen(Overlays::Studio::notes, false);
    app->windowState().overlays.setOpen(Overlays::Studio::document, true);
    ASSERT_TRUE(test::waitFor([&] {
        auto* panel = window.findChild<DocumentPanel*>();
        return panel && panel->isVisible();
    }));
    EXPECT_EQ(webViews(), 0);
    app->windowState().overlays.setOpen(Overlays::Studio::document, false);

    // Hidden, it stays hidden.
    QTest::mouseClick(notice->hideButton(), Qt::LeftButton);
    EXPECT_FALSE(notice->isVisible());
    EXPECT_FALSE(notice->wanted());

    Startup::finish(app->lifecycle(), &app->consoles());
    app.reset();
    test::clearBoards();
}

} // namespace
} // namespace vesk
