// The page host against real pages: what may navigate inside the page, new windows, page
// dialogs and their suppression, and updates that must not reload.
#include "web_fixture.h"

#include "web/ui/web_state.h"
#include "web/ui/web_view_host.h"

#include <QTest>
#include <QWebEnginePage>
#include <QWidget>

namespace vesk::test {
namespace {

class WebViewHostTest : public WebFixture {
protected:
    void SetUp() override
    {
        WebFixture::SetUp();
        writeFile(pages.file("links.html"),
                  "<html><head><title>Links</title><style>a{position:fixed;left:0;width:100%;height:50%}</style></head><body>"
                  "<a id='mail' style='top:0' href='mailto:me@example.org'>mail</a>"
                  "<a id='blank' style='top:50%' target='_blank' href='/two.html'>blank</a></body></html>");
        server = std::make_unique<PageServer>(pages.path());
        ASSERT_GT(server->port, 0);
        savedPanel = WebViewHost::dialogPanel();
        savedOpen = WebViewHost::openExternal();
        WebViewHost::dialogPanel() = [this](const WebViewHost::Dialog& d) {
            dialogs.push_back(d);
            return answer;
        };
        WebViewHost::openExternal() = [this](const QUrl& url) { opened.push_back(url); };
        window.resize(600, 400);
        window.show();
        host = std::make_unique<WebViewHost>(&state, WebViewHost::Inputs{QUrl(server->url(QStringLiteral("/links.html")))},
                                             &window);
        host->onNavigate = [this](const QUrl& url, const std::optional<QString>& title) {
            navigations.push_back({url, title});
        };
        host->view()->setGeometry(window.rect());
        host->view()->show();
        connect();
        ASSERT_TRUE(waitFor([&] { return !navigations.empty(); }));
    }
    void TearDown() override
    {
        host.reset();
        WebViewHost::dialogPanel() = savedPanel;
        WebViewHost::openExternal() = savedOpen;
        WebFixture::TearDown();
    }
    void connect()
    {
        QObject::connect(host->view()->page(), &QWebEnginePage::loadStarted, &window, [this] { ++loads; });
    }
    // A real click into the page (links to other schemes need the user's gesture).
    void click(QPoint at)
    {
        QWidget* target = host->view()->focusProxy() ? host->view()->focusProxy() : host->view();
        QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
    }
    // Waits until a navigation that reported `title` has finished loading.
    bool settled(const QString& title)
    {
        return waitFor([&] {
            return navigations.back().second == title && !state.loading() && host->loaded() == host->view()->url();
        });
    }
    // Runs a script in the page and waits for its result.
    QVariant eval(const QString& script)
    {
        QVariant result;
        bool done = false;
        host->view()->page()->runJavaScript(script, [&](const QVariant& v) {
            result = v;
            done = true;
        });
        EXPECT_TRUE(waitFor([&] { return done; }));
        return result;
    }

    std::unique_ptr<PageServer> server;
    std::function<WebViewHost::Answer(const WebViewHost::Dialog&)> savedPanel;
    std::function<void(const QUrl&)> savedOpen;
    std::vector<WebViewHost::Dialog> dialogs;
    WebViewHost::Answer answer;
    std::vector<QUrl> opened;
    std::vector<std::pair<QUrl, std::optional<QString>>> navigations;
    int loads = 0;
    WebState state;
    QWidget window;
    std::unique_ptr<WebViewHost> host;
};

TEST_F(WebViewHostTest, OnlyWebAddressesNavigateAndMailGoesToTheDesktop)
{
    const QUrl page(server->url(QStringLiteral("/links.html")));
    EXPECT_EQ(navigations.back().first, page);
    EXPECT_EQ(navigations.back().second, QStringLiteral("Links"));
    EXPECT_EQ(state.view(), host->view());

    eval(QStringLiteral("location.href = 'file:///etc/hostname'; 1"));
    click(QPoint(300, 100));  // the mail link
    ASSERT_TRUE(waitFor([&] { return !opened.empty(); }));
    EXPECT_EQ(opened.back(), QUrl(QStringLiteral("mailto:me@example.org")));
    EXPECT_EQ(host->view()->url(), page);
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("Links"));

    // A window a script opens is not opened anywhere, and this page stays; a link with a blank
    // target opens here.
    eval(QStringLiteral("window.open('/two.html'); 1"));
    EXPECT_EQ(eval(QStringLiteral("location.pathname")).toString(), QStringLiteral("/links.html"));
    click(QPoint(300, 300));
    ASSERT_TRUE(settled(QStringLiteral("Two")));
    host->update({page, false, 1.0});
    ASSERT_TRUE(settled(QStringLiteral("Links")));

    // Zoom and user agent changes do not reload; a new address does; the page's own
    // navigation is not loaded a second time.
    const int before = loads;
    host->update({page, true, 1.5});
    host->update({page, false, 1.0});
    EXPECT_EQ(loads, before);
    EXPECT_EQ(host->view()->zoomFactor(), 1.0);
    eval(QStringLiteral("location.href = '/two.html'; 1"));
    ASSERT_TRUE(settled(QStringLiteral("Two")));
    const int afterLink = loads;
    host->update({QUrl(server->url(QStringLiteral("/two.html"))), false, 1.0});
    EXPECT_EQ(loads, afterLink);
    host->update({page, false, 1.0});
    EXPECT_TRUE(settled(QStringLiteral("Links")));

    // A title set by the page is reported with the address it has.
    eval(QStringLiteral("document.title = 'Scripted'; 1"));
    ASSERT_TRUE(waitFor([&] { return navigations.back().second == QStringLiteral("Scripted"); }));
    EXPECT_EQ(navigations.back().first, page);
}

TEST_F(WebViewHostTest, PageDialogsAreAskedUntilTheUserSilencesThem)
{
    answer = {true, QStringLiteral("typed"), false};
    EXPECT_EQ(eval(QStringLiteral("prompt('Name?', 'x')")).toString(), QStringLiteral("typed"));
    EXPECT_EQ(eval(QStringLiteral("confirm('Sure?')")).toBool(), true);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].kind, WebViewHost::Dialog::Kind::prompt);
    EXPECT_EQ(dialogs[0].heading, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(dialogs[0].defaultText, QStringLiteral("x"));
    EXPECT_EQ(dialogs[1].text, QStringLiteral("Sure?"));

    answer = {false, QString(), true};  // "Don't show dialogs from this page again"
    eval(QStringLiteral("alert('x'.repeat(2500)); 1"));
    ASSERT_EQ(dialogs.size(), 3u);
    EXPECT_EQ(dialogs[2].text.size(), 2000);
    EXPECT_TRUE(host->mutedDialogs());

    answer = {true, QStringLiteral("typed"), false};
    EXPECT_EQ(eval(QStringLiteral("confirm('Again?')")).toBool(), false);
    EXPECT_TRUE(eval(QStringLiteral("prompt('Again?')")).isNull());
    eval(QStringLiteral("location.href = '/two.html'; 1"));
    ASSERT_TRUE(settled(QStringLiteral("Two")));
    EXPECT_EQ(eval(QStringLiteral("confirm('Other page?')")).toBool(), false);
    EXPECT_EQ(dialogs.size(), 3u);
}

} // namespace
} // namespace vesk::test
