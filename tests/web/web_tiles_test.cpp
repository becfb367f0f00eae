// Web tiles without a display: placing a new tile, the device presets, the address rules, and
// the card's state (tabs, saving, resizing for a device).
#include "board/board_document.h"
#include "board/board_ops.h"
#include "web/web_address.h"
#include "web/web_device.h"
#include "web/web_tile_state.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace vesk;

namespace {

Tile webTile(std::optional<std::vector<QString>> tabs, std::optional<QString> url)
{
    Tile t;
    t.kind = QStringLiteral("web");
    t.title = QStringLiteral("Web");
    t.frame = QRectF(0, 0, 720, 520);
    t.tabs = std::move(tabs);
    t.url = std::move(url);
    return t;
}

} // namespace

TEST(WebTiles, PlacedBesideItsConsoleElseAtThePointElseAtAFreePlace)
{
    Board board;
    board.repo = folderUrl(QStringLiteral("/home/me/app"));
    Tile console;
    console.kind = QStringLiteral("claude");
    console.frame = QRectF(1000, 1000, 640, 420);
    board.tiles.push_back(console);
    const BoardOps::Placement placement;
    const QUuid missing = QUuid::createUuid();
    const QPointF far(3000, 3000);

    const struct {
        const char* name;
        std::optional<QUuid> near;
        std::optional<QPointF> at;
        bool blockBeside;
        std::optional<QPointF> origin;  // none: any free place other than `at`
    } cases[] = {
        {"free point", std::nullopt, far, false, far},
        {"point within 20 of the console", std::nullopt, QPointF(1655, 1000), false, std::nullopt},
        {"beside the console wins over a free point", console.id, far, false, QPointF(1680, 1000)},
        {"beside taken: the point", console.id, far, true, far},
        {"missing console: the point", missing, far, false, far},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = board;
        if (c.blockBeside) {
            Tile other;
            other.kind = QStringLiteral("note");
            other.frame = QRectF(1700, 1100, 300, 200);
            b.tiles.push_back(other);
        }
        const auto tile = WebTiles::make(b, placement, QStringLiteral("http://localhost:5173"), c.near, c.at);
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->frame.size(), QSizeF(720, 520));
        if (c.origin) {
            EXPECT_EQ(tile->frame.topLeft(), *c.origin);
        } else {
            EXPECT_NE(tile->frame.topLeft(), *c.at);
            for (const QRectF& r : BoardOps::occupied(b))
                EXPECT_FALSE(r.adjusted(-20, -20, 20, 20).intersects(tile->frame));
        }
        EXPECT_EQ(tile->links, c.near ? std::optional(std::vector<QUuid>{*c.near}) : std::nullopt);
    }

    BoardDocument doc(board);
    const auto id = WebTiles::addWeb(doc, std::nullopt, std::nullopt, far);
    ASSERT_TRUE(id);
    const Tile& added = doc.board().tiles.back();
    EXPECT_EQ(added.id, *id);
    EXPECT_EQ(added.kind, QStringLiteral("web"));
    EXPECT_EQ(added.title, QStringLiteral("Web"));
    EXPECT_EQ(added.cwd, QStringLiteral("/home/me/app"));
    EXPECT_TRUE(added.command.isEmpty());
    EXPECT_FALSE(added.url || added.tabs || added.device || added.landscape || added.links);

    // No repository folder: no tile, no change; an address the tile would not keep is left out.
    Board bare;
    BoardDocument none(bare);
    EXPECT_FALSE(WebTiles::addWeb(none, std::nullopt, std::nullopt, far));
    EXPECT_EQ(none.revision(), 0);
    EXPECT_FALSE(WebTiles::make(board, placement, QStringLiteral("file:///etc/passwd"), std::nullopt, far)->url);
}

TEST(WebTiles, DevicePresetsByStoredName)
{
    ASSERT_EQ(WebDevice::all().size(), 24u);
    EXPECT_EQ(WebDevice::all().front().rawValue, QStringLiteral("iPhoneSE"));
    EXPECT_EQ(WebDevice::all().back().title, QStringLiteral("27\u2033 \u00b7 2560\u00d71440"));
    const auto pro = WebDevice::fromRaw(QStringLiteral("iPhone14Pro"));
    ASSERT_TRUE(pro);
    EXPECT_EQ(pro->title, QStringLiteral("iPhone 15 Pro"));
    EXPECT_EQ(pro->size, QSizeF(393, 852));
    EXPECT_TRUE(pro->isPhone());
    EXPECT_EQ(WebDevice::fromRaw(QStringLiteral("fit")), WebDevice::fit());
    EXPECT_FALSE(WebDevice::fromRaw(QStringLiteral("nokia3310")));
    // Kinds come in order: phones, then tablets, then laptops and monitors.
    EXPECT_TRUE(std::is_sorted(WebDevice::all().begin(), WebDevice::all().end(),
                               [](const WebDevice& a, const WebDevice& b) { return a.kind < b.kind; }));
    EXPECT_NE(WebDevice::all()[2], WebDevice::all()[3]);  // same size, different names
}

TEST(WebTiles, TypedTextBecomesAnAddress)
{
    const struct {
        const char* typed;
        const char* address;  // "" = refused
    } cases[] = {
        {"5173", "http://localhost:5173"},
        {" +5173\t", "http://localhost:5173"},
        {"05173", "http://localhost:5173"},
        {"5173\n", ""},  // a line break is not trimmed: no port rule, and no valid host
        {"123456", ""},  // more than five digits is no port
        {"localhost:3000/app", "http://localhost:3000/app"},
        {"127.0.0.1:8000", "http://127.0.0.1:8000"},
        {"example.com/docs?q=1", "https://example.com/docs?q=1"},
        {"http://example.com", "http://example.com"},
        {"HTTPS://Example.com/", "https://example.com/"},
        {"ftp://example.com", ""},
        {"file:///etc/passwd", ""},
        {"javascript:alert(1)", ""},
        {"   ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const auto url = WebAddress::fromTyped(QString::fromUtf8(c.typed));
        if (*c.address)
            EXPECT_EQ(url ? url->toString(QUrl::FullyEncoded) : QString(), QString::fromUtf8(c.address));
        else
            EXPECT_FALSE(url);
    }
    EXPECT_EQ(WebAddress::portText(QStringLiteral(":5173 ")), QStringLiteral("localhost:5173"));
    EXPECT_EQ(WebAddress::portText(QStringLiteral("8080/admin")), QStringLiteral("localhost:8080/admin"));
    EXPECT_EQ(WebAddress::portText(QString()), QStringLiteral("localhost:"));

    for (const char* kept : {"", "http://a.org", "https://a.org/x", "about:blank"})
        EXPECT_TRUE(WebAddress::isKept(QString::fromUtf8(kept))) << kept;
    for (const char* dropped : {"file:///etc/passwd", "javascript:alert(1)", "data:text/html,x", "vesk-note:x"})
        EXPECT_FALSE(WebAddress::isKept(QString::fromUtf8(dropped))) << dropped;

    EXPECT_EQ(WebAddress::tabLabel(QStringLiteral("http://localhost:5173/app")), QStringLiteral("localhost:5173"));
    EXPECT_EQ(WebAddress::tabLabel(QStringLiteral("https://github.com/x")), QStringLiteral("github.com"));
    EXPECT_EQ(WebAddress::tabLabel(QString()), QStringLiteral("New tab"));
    EXPECT_EQ(WebAddress::tabLabel(QStringLiteral("about:blank")), QStringLiteral("New tab"));
}

TEST(WebTiles, CardStateFromTheStoredTile)
{
    const QString a = QStringLiteral("https://a.org/"), b = QStringLiteral("https://b.org/"),
                  c = QStringLiteral("https://c.org/");
    const struct {
        const char* name;
        Tile tile;
        std::vector<QString> tabs;
        int active;
    } cases[] = {
        {"url is the second tab", webTile(std::vector{a, b, c}, b), {a, b, c}, 1},
        {"url in no tab", webTile(std::vector{a, b}, c), {a, b}, 0},
        {"stored empty list", webTile(std::vector<QString>{}, std::nullopt), {QString()}, 0},
        {"no list, an url", webTile(std::nullopt, a), {a}, 0},
        {"no url: the first empty tab", webTile(std::vector{a, QString()}, std::nullopt), {a, QString()}, 1},
        {"addresses not kept become empty tabs", webTile(std::vector{QStringLiteral("file:///x"), b}, b), {QString(), b}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const WebTileState s(c.tile);
        EXPECT_EQ(s.tabs, c.tabs);
        EXPECT_EQ(s.active, c.active);
        EXPECT_EQ(s.tabIDs.size(), s.tabs.size());
        EXPECT_EQ(s.zoom, 1.0);
    }

    Tile t = webTile(std::nullopt, std::nullopt);
    t.device = QStringLiteral("iPhone14Pro");
    t.landscape = true;
    const WebTileState phone(t);
    EXPECT_EQ(phone.device.title, QStringLiteral("iPhone 15 Pro"));
    EXPECT_EQ(phone.viewport(), QSizeF(852, 393));
    EXPECT_FALSE(phone.current());
    t.device = QStringLiteral("bogus");
    EXPECT_EQ(WebTileState(t).device, WebDevice::fit());
    EXPECT_FALSE(WebTileState(t).viewport());
}

TEST(WebTiles, TabsCloseKeepingTheActivePageAndTitlesFollowTheirTabs)
{
    const QString a = QStringLiteral("https://a.org/"), b = QStringLiteral("https://b.org/"),
                  c = QStringLiteral("https://c.org/");
    WebTileState s(webTile(std::vector{a, b, c}, c));
    s.titles = {{0, QStringLiteral("A")}, {2, QStringLiteral("C")}};
    auto closed = s.closeTab(0);
    ASSERT_TRUE(closed);
    EXPECT_EQ(s.tabs, (std::vector{b, c}));
    EXPECT_EQ(s.active, 1);
    EXPECT_EQ(s.titles, (QHash<int, QString>{{1, QStringLiteral("C")}}));
    EXPECT_EQ(closed->title, QStringLiteral("C"));
    EXPECT_EQ(s.tabTitle(0), QStringLiteral("b.org"));
    s.closeTab(1);
    EXPECT_EQ(s.tabs, std::vector{b});
    EXPECT_EQ(s.active, 0);
    EXPECT_EQ(s.address, b);
    EXPECT_FALSE(s.closeTab(0));  // the last tab stays

    WebTileState first(webTile(std::vector{a, b, c}, a));
    const QUuid keptID = first.tabIDs[1];
    first.closeTab(0);
    EXPECT_EQ(first.active, 0);
    EXPECT_EQ(first.current()->toString(), b);
    EXPECT_EQ(first.activeID(), keptID);

    const auto added = first.newTab();
    EXPECT_TRUE(added.probe);
    EXPECT_EQ(first.active, 2);
    EXPECT_FALSE(first.current());
    EXPECT_EQ(first.tabTitle(2), QStringLiteral("New tab"));
}

TEST(WebTiles, SavingAndReshapingWriteOnlyTheirFields)
{
    WebTileState s(webTile(std::nullopt, std::nullopt));
    Tile stored = webTile(std::nullopt, std::nullopt);
    stored.title = QStringLiteral("Old");

    // An empty tab: tabs stored, url absent, title kept without a usable one.
    s.saveEdit(QString())(stored);
    EXPECT_EQ(stored.tabs, std::vector{QString()});
    EXPECT_FALSE(stored.url);
    EXPECT_EQ(stored.title, QStringLiteral("Old"));

    const auto opened = s.open(QStringLiteral("5173"));
    ASSERT_TRUE(opened);
    EXPECT_FALSE(opened->same);
    EXPECT_TRUE(s.open(QStringLiteral("localhost:5173"))->same);  // loads the page again
    s.saveEdit(std::nullopt)(stored);
    EXPECT_EQ(stored.url, QStringLiteral("http://localhost:5173"));
    EXPECT_EQ(stored.title, QStringLiteral("Old"));  // until the page reports its own
    s.navigated(QUrl(QStringLiteral("http://localhost:5173/app")), QStringLiteral("App"), true);
    EXPECT_EQ(s.address, QStringLiteral("http://localhost:5173"));  // the user is typing
    s.saveEdit(s.titles.value(s.active))(stored);
    EXPECT_EQ(stored.url, QStringLiteral("http://localhost:5173/app"));
    EXPECT_EQ(stored.title, QStringLiteral("App"));

    // Refused text changes nothing.
    s.port = QStringLiteral("99");
    EXPECT_FALSE(s.open(QStringLiteral("ftp://x.org")));
    EXPECT_EQ(s.port, QStringLiteral("99"));
    s.open(QStringLiteral("example.com"));
    EXPECT_TRUE(s.port.isEmpty());
    EXPECT_FALSE(s.titles.contains(s.active));

    const QSizeF fitSize = stored.frame.size();
    s.device = *WebDevice::fromRaw(QStringLiteral("iPhone15"));
    s.reshapeEdit()(stored);
    EXPECT_EQ(stored.device, QStringLiteral("iPhone15"));
    EXPECT_FALSE(stored.landscape);
    EXPECT_EQ(stored.frame.size(), QSizeF(425, 985));
    s.landscape = true;
    s.reshapeEdit()(stored);
    EXPECT_EQ(stored.landscape, true);
    EXPECT_EQ(stored.frame.size(), QSizeF(884, 526));
    s.landscape = false;
    s.reshapeEdit()(stored);
    EXPECT_FALSE(stored.landscape);  // absent, not false
    s.device = WebDevice::fit();
    s.reshapeEdit()(stored);
    EXPECT_FALSE(stored.device);
    EXPECT_EQ(stored.frame.size(), QSizeF(425, 985));  // the device size stays
    EXPECT_NE(stored.frame.size(), fitSize);
    EXPECT_EQ(stored.frame.topLeft(), QPointF(0, 0));
}
