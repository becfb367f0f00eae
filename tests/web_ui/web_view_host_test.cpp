// The page host against real pages: what may navigate inside the page, new windows, page
// dialogs and their suppression, and updates that must not reload.
#include "web_fixture.h"

#include "web/ui/web_state.h"
#include "web/ui/web_view_host.h"
#include "support/scripted_prompts.h"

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
        window.resize(600, 400);
        window.show();
        host = std::make_unique<WebViewHost>(&state, WebViewHost::Inputs{QUrl(server->url(QStringLiteral("/links.html")))},
                                             &window, &prompts, [this](const QUrl& url) { opened.push_back(url); });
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
    // Clicks at `at` until `done` holds: on a busy machine the page's renderer may not take the
    // first click yet (it has no frame to hit-test against).
    template <class Done> bool clickUntil(QPoint at, Done done)
    {
        for (int i = 0; i < 15; ++i) {
            click(at);
            if (waitFor(done, 2000))
                return true;
        }
        return false;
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
    ScriptedPrompts prompts;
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
    ASSERT_TRUE(clickUntil(QPoint(300, 100), [&] { return !opened.empty(); }));  // the mail link
    EXPECT_EQ(opened.back(), QUrl(QStringLiteral("mailto:me@example.org")));
    EXPECT_EQ(host->view()->url(), page);
    EXPECT_EQ(eval(QStringLiteral("document.title")).toString(), QStringLiteral("Links"));

    // A window a script opens is not opened anywhere, and this page stays; a link with a blank
    // target opens here.
    eval(QStringLiteral("window.open('/two.html'); 1"));
    EXPECT_EQ(eval(QStringLiteral("location.pathname")).toString(), QStringLiteral("/links.html"));
    ASSERT_TRUE(clickUntil(QPoint(300, 300), [&] { return navigations.back().second == QStringLiteral("Two"); }));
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
    const QStringList okCancel{"OK", "Cancel"};
    prompts.answer(0, QStringLiteral("typed"));
    prompts.answer(0);
    EXPECT_EQ(eval(QStringLiteral("prompt('Name?', 'x')")).toString(), QStringLiteral("typed"));
    EXPECT_EQ(eval(QStringLiteral("confirm('Sure?')")).toBool(), true);
    const auto& asked = prompts.asked;
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].message, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(asked[0].informative, QStringLiteral("Name?"));
    EXPECT_EQ(asked[0].field, std::optional<QString>(QStringLiteral("x")));
    EXPECT_EQ(asked[0].buttons, okCancel);
    EXPECT_EQ(asked[0].check, std::optional<QString>(QStringLiteral("Don't show dialogs from this page again")));
    EXPECT_EQ(asked[1].informative, QStringLiteral("Sure?"));
    EXPECT_FALSE(asked[1].field);
    EXPECT_EQ(asked[1].buttons, okCancel);

    // "Don't show dialogs from this page again"
    prompts.script.push_back(Answer{Answer::cancelled, QString(), true});
    eval(QStringLiteral("alert('x'.repeat(2500)); 1"));
    ASSERT_EQ(asked.size(), 3u);
    EXPECT_EQ(asked[2].informative.size(), 2000);
    EXPECT_EQ(asked[2].buttons, QStringList{"OK"});
    EXPECT_TRUE(host->mutedDialogs());

    prompts.answer(0, QStringLiteral("typed"));
    prompts.answer(0, QStringLiteral("typed"));
    EXPECT_EQ(eval(QStringLiteral("confirm('Again?')")).toBool(), false);
    EXPECT_TRUE(eval(QStringLiteral("prompt('Again?')")).isNull());
    eval(QStringLiteral("location.href = '/two.html'; 1"));
    ASSERT_TRUE(settled(QStringLiteral("Two")));
    EXPECT_EQ(eval(QStringLiteral("confirm('Other page?')")).toBool(), false);
    EXPECT_EQ(asked.size(), 3u);
}

} // namespace
} // namespace vesk::test
