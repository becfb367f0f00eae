// The window as main() builds it draws without the GPU while its board shows no web page: a
// frame then hands only what changed to the display. It is composed on the GPU before the first
// web page shows: from its first frame when the board it opens on holds a card that shows one,
// else when such a card comes (added, or on a board put in its place), before the card makes its
// view; once composed it stays so.
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "board/board_document.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "files/temp_repo.h"
#include "ink/ui/board_surface.h"
#include "ink/ui/ink_layer.h"
#include "ink/ui/ink_scheme_handler.h"
#include "orchestration/orchestration.h"
#include "shell/overlay_host.h"
#include "shell/overlays.h"
#include "studios/ui/markdown_view.h"
#include "support/real_display.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui_kit/studio_frame.h"
#include "ui_kit/web_composition.h"
#include "web/ui/web_tile_view.h"
#include "web/ui/web_view_host.h"
#include "web_ui/web_fixture.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// The drawing editor's scheme, known before the application object exists (as main() does).
const bool kSchemeRegistered = (InkSchemeHandler::registerScheme(), true);

// The stills of a window shown over it while its native window is made again; `onScreen`: only
// those the display shows already.
int stills(bool onScreen = false)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w->isVisible() && w->objectName() == QLatin1String("vesk-web-composition-still")
                && (!onScreen || (w->windowHandle() && w->windowHandle()->isExposed()))
            ? 1
            : 0;
    return n;
}

// Counts the native windows the window gets after it was shown: each is one made again.
struct NativeWindowRemakes : QObject {
    explicit NativeWindowRemakes(QWidget& watched) : window(watched) { window.installEventFilter(this); }
    ~NativeWindowRemakes() override { window.removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::WinIdChange && window.internalWinId() != 0) {
            ++count;
            viewsThen = int(window.findChildren<QWebEngineView*>().size());
            stillsThen = stills(true);
        }
        return false;
    }
    QWidget& window;
    int count = 0;
    // Web views in the window, and stills of it on screen, when it was last made again.
    int viewsThen = -1;
    int stillsThen = -1;
};

// Every key pressed in the application, with the widget it reached.
struct KeysPressed : QObject {
    KeysPressed() { qApp->installEventFilter(this); }
    ~KeysPressed() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::KeyPress)
            if (auto* w = qobject_cast<QWidget*>(watched))
                reached.emplace_back(static_cast<QKeyEvent*>(e)->key(), w);
        return false;
    }
    // Whether `key` reached `widget` or a widget inside it.
    bool reachedIn(int key, const QWidget* widget) const
    {
        return widget && std::any_of(reached.cbegin(), reached.cend(), [&](const auto& r) {
                   return r.first == key && r.second && (r.second == widget || widget->isAncestorOf(r.second));
               });
    }
    std::vector<std::pair<int, QPointer<QWidget>>> reached;
};

class WindowComposition : public testing::Test {
protected:
    // The application started on a saved board of `kinds` (a note card names a note of the
    // repository, a web card a page of a local server).
    void start(const QStringList& kinds)
    {
        test::clearBoards();
        repo.write(QStringLiteral("a.md"), QStringLiteral("# A note\n\nWith some text.\n"));
        repo.write(QStringLiteral("a.html"), QStringLiteral("<!doctype html><p>A page</p>"));
        std::vector<Tile> tiles;
        for (const QString& kind : kinds)
            tiles.push_back(card(kind, int(tiles.size())));
        BoardStore::save(test::board(QUrl::fromLocalFile(repo.root), QStringLiteral("Cards"), tiles));
        app = std::make_unique<AppRoot>(orchestration);
        if (app->welcome().isOpen())
            app->welcome().close();
    }
    // A card of `kind`, the `n`th of a row in view.
    Tile card(const QString& kind, int n) const
    {
        Tile t = repo.tile(kind, kind == QLatin1String("note") ? std::optional<QString>(QStringLiteral("a.md")) : std::nullopt);
        if (kind == QLatin1String("web"))
            t.url = pages.url(QStringLiteral("/a.html"));
        t.id = QUuid::createUuid();
        t.title = kind;
        t.frame = QRectF(12040 + n * 460, 12040, 420, 360);
        return t;
    }
    void show()
    {
        app->window().resize(1400, 900);
        app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&app->window()));
    }
    void TearDown() override
    {
        if (!app)
            return;
        Startup::finish(app->lifecycle(), &app->consoles());
        app.reset();
        QCoreApplication::processEvents();
    }

    bool composed() { return WebComposition::prepared(app->window()); }
    int webViews() { return int(app->window().findChildren<QWebEngineView*>().size()); }
    // The panel of `studio` once it is made.
    QWidget* studioPanel(Overlays::Studio studio)
    {
        auto* host = app->window().findChild<OverlayHost*>();
        auto* frame = host ? qobject_cast<StudioFrame*>(host->view(studio)) : nullptr;
        return frame ? frame->panel() : nullptr;
    }
    // The web card of tile `id` shows its live page.
    bool webLive(const QUuid& id)
    {
        TileView* view = app->bridge().sync().tileView(id);
        auto* web = view ? qobject_cast<WebTileView*>(view->contentWidget()) : nullptr;
        return web && web->pageLive();
    }

    test::TempRepo repo;
    test::PageServer pages{repo.root.toStdString()};
    Orchestration orchestration;
    std::unique_ptr<AppRoot> app;
};

TEST_F(WindowComposition, TheBoardOpenedOnDecidesBeforeTheFirstFrame)
{
    const struct {
        QStringList kinds;
        bool composed;
    } cases[] = {
        {{}, false},
        {{"checklist", "kanban", "code", "file"}, false},
        {{"checklist", "note"}, false},  // note and document cards draw their pages themselves
        {{"document"}, false},
        {{"web"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kinds.join(QLatin1Char(',')).toStdString());
        start(c.kinds);
        EXPECT_EQ(composed(), c.composed) << "before the window is first shown";
        show();
        EXPECT_EQ(composed(), c.composed);
        TearDown();
    }
}

// A card added at run time (as a menu, an agent or an undo adds it): the window is composed as
// the tile comes, before the card makes its view; removing the last keeps it composed.
TEST_F(WindowComposition, TheFirstWebCardAddedComposesTheWindowBeforeItsView)
{
    start({QStringLiteral("checklist")});
    show();
    ASSERT_FALSE(composed());
    // Cards that draw with widgets only leave it as it is.
    app->lifecycle().document().edit([&](BoardDocument::Edit& e) { e.insert(card(QStringLiteral("kanban"), 1)); });
    EXPECT_FALSE(composed());

    app->lifecycle().document().edit([&](BoardDocument::Edit& e) { e.insert(card(QStringLiteral("note"), 3)); });
    EXPECT_FALSE(composed());

    const Tile web = card(QStringLiteral("web"), 2);
    app->lifecycle().document().edit([&](BoardDocument::Edit& e) { e.insert(web); });
    EXPECT_TRUE(composed());
    EXPECT_EQ(webViews(), 0) << "composed only once the view was there";
    ASSERT_TRUE(test::waitFor([&] { return webLive(web.id); }, 120000)) << "the web card shows no live page";

    app->lifecycle().document().edit([&](BoardDocument::Edit& e) { e.remove(web.id); });
    EXPECT_TRUE(composed());
}

// The workspace tab switch puts another board in the place of the one on screen.
TEST_F(WindowComposition, ABoardWithWebCardsPutInPlaceComposesTheWindow)
{
    start({QStringLiteral("checklist")});
    show();
    const Board plain = test::board(QUrl::fromLocalFile(repo.root), QStringLiteral("Plain"), {card(QStringLiteral("inbox"), 0)});
    ASSERT_TRUE(app->lifecycle().open(plain));
    EXPECT_FALSE(composed());
    const Board pages = test::board(QUrl::fromLocalFile(repo.root), QStringLiteral("Pages"), {card(QStringLiteral("web"), 0)});
    ASSERT_TRUE(app->lifecycle().open(pages));
    EXPECT_TRUE(composed());
    ASSERT_TRUE(app->lifecycle().open(plain));
    EXPECT_TRUE(composed());
}

// Whatever makes a web view composes its window first, so that no view ever turns the window at
// a moment of its own (a studio's reading view, a card of a kind not known to show pages).
TEST(WebViewMakers, EachComposesItsWindowBeforeItsView)
{
    const struct {
        const char* maker;
        std::function<void(QWidget*)> make;
    } cases[] = {
        {"markdown view", [](QWidget* parent) { new MarkdownView(parent); }},
        {"web page host",
         [](QWidget* parent) {
             auto* host = new WebViewHost(nullptr, WebViewHost::Inputs{}, parent);
             QObject::connect(parent, &QObject::destroyed, [host] { delete host; });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maker);
        QWidget window;
        auto* inner = new QWidget(&window);
        ASSERT_FALSE(WebComposition::prepared(*inner));
        c.make(inner);
        EXPECT_TRUE(WebComposition::prepared(window));
        EXPECT_TRUE(WebComposition::prepared(*inner));
    }
}

// On the windowing system: the native window is made again once, as the first web card comes,
// before the card's view, with a still of the window over it, and not again as its page shows; a
// window opened on a board of web cards never is. (A web card makes its view as it is made, so
// the window may be made again before the still is on screen.)
TEST_F(WindowComposition, OnTheDisplayTheNativeWindowIsMadeAgainOnlyOnceBeforeThePage)
{
    if (!test::onRealDisplay())
        return test::runOnRealDisplay("WindowComposition.OnTheDisplayTheNativeWindowIsMadeAgainOnlyOnceBeforeThePage", 240000, false);
    const auto run = [this](bool pagesAtStart) {
        SCOPED_TRACE(pagesAtStart ? "opened on a web card" : "a web card added");
        start(pagesAtStart ? QStringList{QStringLiteral("web")} : QStringList{QStringLiteral("checklist")});
        show();
        const auto surface = [&] { return app->window().windowHandle()->surfaceType(); };
        EXPECT_EQ(surface(), pagesAtStart ? QSurface::OpenGLSurface : QSurface::RasterSurface);
        const WId before = app->window().internalWinId();
        NativeWindowRemakes remade(app->window());

        QUuid web = app->lifecycle().board().tiles.front().id;
        if (!pagesAtStart) {
            const Tile added = card(QStringLiteral("web"), 1);
            web = added.id;
            app->lifecycle().document().edit([&](BoardDocument::Edit& e) { e.insert(added); });
            EXPECT_EQ(stills(), 1) << "the window is not covered with a still of itself while it is made again";
        }
        ASSERT_TRUE(test::waitFor([&] { return webLive(web); }, 120000)) << "the web card shows no live page";
        EXPECT_TRUE(test::waitFor([&] { return stills() == 0; }, 20000)) << "the still stays over the window";
        EXPECT_EQ(surface(), QSurface::OpenGLSurface);
        EXPECT_EQ(remade.count, pagesAtStart ? 0 : 1);
        EXPECT_EQ(app->window().internalWinId() == before, pagesAtStart);
        if (!pagesAtStart) {
            EXPECT_EQ(remade.viewsThen, 0) << "the window was made again after a web view was made";
        }
    };
    for (const bool pagesAtStart : {false, true}) {
        run(pagesAtStart);
        TearDown();
    }
}

// On the windowing system: a drawing tool picked, or a studio that shows pages opened, on a board
// without web pages composes the window under a still of itself that is on screen already, and
// only then makes the tool's or the studio's web view: the user never sees the window black.
// What was asked is done, and a key typed at once reaches the studio.
TEST_F(WindowComposition, OnTheDisplayAToolOrAStudioComposesTheWindowUnderAStillBeforeItsView)
{
    if (!test::onRealDisplay())
        return test::runOnRealDisplay("WindowComposition.OnTheDisplayAToolOrAStudioComposesTheWindowUnderAStillBeforeItsView",
                                      240000, false);
    const auto drawing = [this] {
        auto* surface = app->window().findChild<BoardSurface*>();
        return surface && surface->ink() && surface->ink()->tool == QLatin1String("freedraw");
    };
    const struct {
        const char* asked;
        std::optional<Overlays::Studio> studio;
    } cases[] = {
        {"a drawing tool", std::nullopt},
        {"the notes studio", Overlays::Studio::notes},
        {"the documents studio", Overlays::Studio::document},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asked);
        start({QStringLiteral("checklist")});
        show();
        ASSERT_FALSE(composed());
        {
            NativeWindowRemakes remade(app->window());
            KeysPressed keys;
            if (c.studio) {
                app->windowState().overlays.setOpen(*c.studio, true);
                QTest::keyClick(app->window().windowHandle(), Qt::Key_Tab);
            } else {
                app->windowState().drawingTool.choose(QStringLiteral("freedraw"));
            }
            ASSERT_TRUE(test::waitFor([&] { return c.studio ? studioPanel(*c.studio) != nullptr : drawing(); }, 60000))
                << "what was asked was not done";
            EXPECT_GE(webViews(), 1);
            EXPECT_TRUE(test::waitFor([&] { return stills() == 0; }, 20000)) << "the still stays over the window";
            EXPECT_TRUE(composed());
            EXPECT_EQ(remade.count, 1);
            EXPECT_EQ(remade.viewsThen, 0) << "the window was made again after a web view was made";
            EXPECT_EQ(remade.stillsThen, 1) << "the window was made again with no still of it on screen";
            if (c.studio) {
                EXPECT_TRUE(keys.reachedIn(Qt::Key_Tab, studioPanel(*c.studio))) << "the key typed at once was lost";
            }
        }
        TearDown();
    }
}

} // namespace
} // namespace vesk
