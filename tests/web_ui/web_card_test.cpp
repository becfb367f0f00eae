// The web card in a window of its own: browsing real pages from a local server with tabs, the
// device and zoom menu, the start page's port scan, and the wait for a starting dev server.
#include "web_fixture.h"

#include "web/local_servers.h"
#include "web/ui/start_page.h"
#include "web/ui/tool_button.h"
#include "web/ui/web_state.h"
#include "web/ui/web_tile_view.h"
#include "web/ui/web_view_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QWebEnginePage>

namespace vesk::test {
namespace {

using WebCard = WebFixture;

QString labelOf(QWidget* chip) { return chip->findChild<QLabel*>(QStringLiteral("tabLabel"))->text(); }

void runScript(WebTileView& card, const QString& script)
{
    ASSERT_TRUE(card.state()->view());
    card.state()->view()->page()->runJavaScript(script);
}

TEST_F(WebCard, BrowsesPagesInTabsAndStoresThemInTheTile)
{
    PageServer server(pages.path());
    ASSERT_GT(server.port, 0);
    WebTileView card(stored(), &orchestration.commands());
    card.resize(720, 486);
    card.show();
    EXPECT_TRUE(card.startPage()->isVisible());

    card.open(server.url());
    ASSERT_TRUE(waitFor([&] { return stored().title == QStringLiteral("Hello"); }));
    EXPECT_EQ(stored().url, server.url());
    EXPECT_EQ(stored().tabs, std::vector{server.url()});
    EXPECT_FALSE(card.startPage()->isVisible());
    EXPECT_TRUE(card.pageLive());
    EXPECT_EQ(labelOf(card.tabChips().at(0)), QStringLiteral("Hello"));
    EXPECT_EQ(card.closeButton(0), nullptr);  // one tab: no close button

    // A link followed inside the page becomes the tab's address.
    runScript(card, QStringLiteral("document.getElementById('next').click()"));
    ASSERT_TRUE(waitFor([&] { return stored().title == QStringLiteral("Two"); }));
    EXPECT_EQ(stored().url, server.url(QStringLiteral("/two.html")));
    EXPECT_EQ(card.addressField()->text(), server.url(QStringLiteral("/two.html")));
    EXPECT_TRUE(waitFor([&] { return card.state()->canGoBack(); }));

    // While the user types, the page's title still reaches the tile but not the field.
    QApplication::setActiveWindow(&card);
    card.addressField()->setFocus();
    ASSERT_TRUE(waitFor([&] { return card.addressField()->hasFocus(); }));
    card.addressField()->setText(QStringLiteral("typing"));
    runScript(card, QStringLiteral("document.title = 'Renamed'"));
    ASSERT_TRUE(waitFor([&] { return stored().title == QStringLiteral("Renamed"); }));
    EXPECT_EQ(card.addressField()->text(), QStringLiteral("typing"));
    card.setFocus();

    // A new tab is empty and shows the start page; both tabs can be closed.
    card.newTab();
    EXPECT_EQ(stored().tabs, (std::vector{server.url(QStringLiteral("/two.html")), QString()}));
    EXPECT_FALSE(stored().url);
    EXPECT_TRUE(card.startPage()->isVisible());
    EXPECT_FALSE(card.inspectorButton()->isEnabled());
    EXPECT_NE(card.closeButton(0), nullptr);
    EXPECT_NE(card.closeButton(1), nullptr);
    EXPECT_EQ(labelOf(card.tabChips().at(1)), QStringLiteral("New tab"));

    // Back on the first tab: its address loads afresh and its title is the tile's again.
    stored();
    doc->editTile(id, BoardDocument::Part::title, [](Tile& t) { t.title = QStringLiteral("elsewhere"); });
    QTest::mouseClick(card.tabChips().at(0), Qt::LeftButton);
    EXPECT_EQ(stored().title, QStringLiteral("Renamed"));
    EXPECT_EQ(stored().url, server.url(QStringLiteral("/two.html")));
    card.closeButton(1)->click();
    EXPECT_EQ(card.model().tabs.size(), 1u);
    EXPECT_EQ(stored().tabs, std::vector{server.url(QStringLiteral("/two.html"))});
}

TEST_F(WebCard, DeviceAndZoomMenuResizeTheTileAndThePage)
{
    std::vector<QList<QUuid>> framed;
    QObject observer;
    WebTileView card(stored(), &orchestration.commands());
    QObject::connect(&card, &WebTileView::frameRequested, &observer, [&](const QUuid& id) { framed.push_back({id}); });
    card.resize(720, 486);
    card.show();
    EXPECT_FALSE(card.sizeLabel()->isVisible());
    EXPECT_FALSE(card.rotateButton()->isVisible());

    QMenu* devices = card.cardMenu()->findChild<QMenu*>(QStringLiteral("deviceMenu"));
    ASSERT_TRUE(devices);
    QStringList rows, sections;
    for (QAction* a : devices->actions())
        (a->isSeparator() ? sections : rows).push_back(a->text());
    EXPECT_EQ(rows.size(), 25);
    EXPECT_EQ(rows.first(), QStringLiteral("Fit tile"));
    EXPECT_EQ(sections, (QStringList{QStringLiteral("Phones"), QStringLiteral("Tablets"), QStringLiteral("Laptops and monitors")}));
    for (QAction* a : devices->actions())
        if (a->text() == QStringLiteral("iPhone 15"))
            a->trigger();
    EXPECT_EQ(stored().device, QStringLiteral("iPhone15"));
    EXPECT_EQ(stored().frame, QRectF(100, 100, 425, 985));
    EXPECT_EQ(card.sizeLabel()->text(), QStringLiteral("393 \u00d7 852"));
    EXPECT_TRUE(card.rotateButton()->isVisible());
    ASSERT_TRUE(waitFor([&] { return !framed.empty(); }));
    EXPECT_EQ(framed.back(), QList<QUuid>{id});

    card.rotateButton()->click();
    EXPECT_EQ(stored().landscape, true);
    EXPECT_EQ(stored().frame.size(), QSizeF(884, 526));
    EXPECT_EQ(card.sizeLabel()->text(), QStringLiteral("852 \u00d7 393"));
    card.rotateButton()->click();
    EXPECT_FALSE(stored().landscape);
    // The pick and each turn frame the tile once.
    ASSERT_TRUE(waitFor([&] { return framed.size() == 3; }));

    framed.clear();
    card.setDevice(WebDevice::fit());
    EXPECT_FALSE(stored().device);
    EXPECT_EQ(stored().frame.size(), QSizeF(425, 985));
    EXPECT_FALSE(card.sizeLabel()->isVisible());
    // Fitting the tile frames nothing: a timer of the framing delay started after it fires after
    // any frame the fit would have asked for.
    bool waited = false;
    QTimer::singleShot(WebTiles::kFrameDelayMs, [&] { waited = true; });
    ASSERT_TRUE(waitFor([&] { return waited; }));
    EXPECT_TRUE(framed.empty());

    QMenu* zoom = card.cardMenu()->findChild<QMenu*>(QStringLiteral("zoomMenu"));
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->title(), QStringLiteral("Zoom: 100%"));
    QStringList steps;
    for (QAction* a : zoom->actions())
        steps.push_back(a->text());
    EXPECT_EQ(steps, QStringList({"50%", "75%", "100%", "125%", "150%", "175%", "200%", "225%", "250%"}));
    zoom->actions().at(4)->trigger();
    EXPECT_EQ(card.model().zoom, 1.5);
    EXPECT_EQ(zoom->title(), QStringLiteral("Zoom: 150%"));

    // An empty tab offers nothing to copy, open elsewhere or inspect.
    Q_EMIT card.cardMenu()->aboutToShow();
    for (QAction* a : card.cardMenu()->actions()) {
        if (a->text() == QStringLiteral("Copy URL") || a->text() == QStringLiteral("Open in Browser")) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    }
    EXPECT_FALSE(card.inspectorButton()->isEnabled());
    EXPECT_DOUBLE_EQ(card.inspectorButton()->opacity(), 0.35);
}

TEST_F(WebCard, StartPageLightsTheUsualPortsThatAnswer)
{
    const int port = freePort(LocalServers::ports());
    if (port == 0)
        GTEST_SKIP() << "every usual development port is taken on this machine";
    auto server = std::make_unique<PageServer>(pages.path(), port);
    ASSERT_EQ(server->port, port);

    WebTileView card(stored(), &orchestration.commands());
    card.resize(720, 486);
    card.show();  // showing the card starts a scan
    EXPECT_TRUE(card.scanning());
    EXPECT_EQ(card.startPage()->findButton()->text(), QStringLiteral("scanning\u2026"));
    EXPECT_FALSE(card.startPage()->findButton()->isEnabled());
    ASSERT_TRUE(waitFor([&] { return !card.scanning(); }));
    EXPECT_TRUE(card.up().contains(port));
    EXPECT_EQ(card.startPage()->findButton()->text(), QStringLiteral("find servers"));

    server.reset();
    card.startPage()->findButton()->click();
    ASSERT_TRUE(waitFor([&] { return !card.scanning(); }));
    EXPECT_FALSE(card.up().contains(port));

    // The grid: six sites, two to a row, in order.
    const auto& quick = card.startPage()->quickButtons();
    ASSERT_EQ(quick.size(), 6u);
    EXPECT_EQ(quick.front()->text(), QStringLiteral("Google"));
    EXPECT_EQ(quick[1]->text(), QStringLiteral("GitHub"));
    EXPECT_EQ(quick[0]->y(), quick[1]->y());
    EXPECT_LT(quick[0]->x(), quick[1]->x());
    EXPECT_GT(quick[2]->y(), quick[0]->y());
    EXPECT_EQ(quick.back()->text(), QStringLiteral("Hacker News"));

    // The port field: the arrow is off while it is empty; Return opens what was typed.
    QLineEdit* field = card.startPage()->portField();
    EXPECT_FALSE(card.startPage()->goButton()->isEnabled());
    field->setText(QStringLiteral("%1/admin ").arg(port));
    EXPECT_TRUE(card.startPage()->goButton()->isEnabled());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(card.model().tabs.at(0), QStringLiteral("http://localhost:%1/admin").arg(port));
    EXPECT_TRUE(field->text().isEmpty());
    // A scan while a page shows changes nothing.
    card.probe();
    EXPECT_FALSE(card.scanning());
}

TEST_F(WebCard, WaitsForADevServerThatIsStillStarting)
{
    const int port = freePort();
    CuedPageServer server(pages.path(), port);
    WebTileView card(stored(), &orchestration.commands());
    card.resize(720, 486);
    card.show();
    card.open(QString::number(port));
    const QString address = QStringLiteral("http://localhost:%1").arg(port);
    ASSERT_TRUE(waitFor([&] { return card.state()->message().has_value(); }));
    EXPECT_EQ(card.state()->message()->title, QStringLiteral("Waiting for the dev server\u2026"));
    EXPECT_EQ(card.state()->message()->detail, QStringLiteral("Attempt 1 of 10 \u00b7 ") + address);
    EXPECT_TRUE(card.notice()->isVisible());
    ASSERT_TRUE(waitFor([&] { return card.state()->retries() >= 2; }));

    // "Retry now" clears the notice at once and counts again from 0. The reload it makes takes
    // the place of the pending automatic one: attempts still come a second apart, so in t
    // seconds at most t + 1 are counted (two series side by side would count about 2t).
    card.notice()->findChild<QAbstractButton*>(QStringLiteral("retryNow"))->click();
    EXPECT_FALSE(card.state()->message());
    EXPECT_EQ(card.state()->retries(), 0);
    QElapsedTimer clock;
    clock.start();
    int most = 0;
    EXPECT_TRUE(waitFor([&] {
        most = std::max(most, card.state()->retries());
        return clock.elapsed() >= 2500 && most >= 1;
    }, 10000));
    EXPECT_LE(most, int(clock.elapsed() / 1000) + 1);

    // The server comes up: the next automatic reload finds it.
    ASSERT_TRUE(server.listen());
    ASSERT_TRUE(waitFor([&] { return !card.state()->loading() && stored().title == QStringLiteral("Hello"); }, 20000));
    EXPECT_FALSE(card.state()->message());
    EXPECT_EQ(card.state()->retries(), 0);
    EXPECT_FALSE(card.notice()->isVisible());
}

} // namespace
} // namespace vesk::test
