// The rules of a web tile's page: where it may navigate, the wait for a starting development
// server, how a device size fits the page area, and page dialog texts.
#include "web/web_page_rules.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::WebPageRules;

TEST(WebPageRules, OnlyWebSchemesNavigateInThePage)
{
    const struct {
        const char* url;
        Navigation expected;
    } cases[] = {
        {"http://a.org", Navigation::allow},   {"HTTPS://a.org", Navigation::allow},
        {"about:blank", Navigation::allow},    {"data:text/html,x", Navigation::allow},
        {"blob:https://a.org/1", Navigation::allow}, {"mailto:me@a.org", Navigation::mailto},
        {"file:///etc/passwd", Navigation::cancel}, {"vesk-note:x", Navigation::cancel},
        {"javascript:alert(1)", Navigation::cancel}, {"", Navigation::cancel},
    };
    for (const auto& c : cases)
        EXPECT_EQ(navigation(QUrl(QString::fromUtf8(c.url))), c.expected) << c.url;
}

TEST(WebPageRules, ARefusedLocalServerIsWaitedForTenTimes)
{
    const QUrl local(QStringLiteral("http://localhost:5173"));
    const QString error = QStringLiteral("Connection refused");
    const auto first = failure(LoadError::refused, local, 0, error);
    EXPECT_EQ(first.action, Failure::Action::retry);
    EXPECT_EQ(first.retries, 1);
    EXPECT_EQ(first.message, (Message{QStringLiteral("Waiting for the dev server\u2026"),
                                      QStringLiteral("Attempt 1 of 10 \u00b7 http://localhost:5173")}));
    const auto tenth = failure(LoadError::refused, local, 9, error);
    EXPECT_EQ(tenth.action, Failure::Action::retry);
    EXPECT_EQ(tenth.message->detail, QStringLiteral("Attempt 10 of 10 \u00b7 http://localhost:5173"));
    const auto given = failure(LoadError::refused, local, 10, error);
    EXPECT_EQ(given.action, Failure::Action::fail);
    EXPECT_EQ(given.message, (Message{QStringLiteral("Couldn't load this page"), error}));

    EXPECT_EQ(failure(LoadError::refused, QUrl(QStringLiteral("http://[::1]:8000")), 0, error).action, Failure::Action::retry);
    EXPECT_EQ(failure(LoadError::refused, QUrl(QStringLiteral("http://127.0.0.1:8000")), 0, error).action, Failure::Action::retry);
    EXPECT_EQ(failure(LoadError::refused, QUrl(QStringLiteral("http://192.168.1.5:8000")), 0, error).action, Failure::Action::fail);
    EXPECT_EQ(failure(LoadError::other, local, 0, error).action, Failure::Action::fail);
    const auto cancelled = failure(LoadError::cancelled, local, 3, error);
    EXPECT_EQ(cancelled.action, Failure::Action::none);
    EXPECT_EQ(cancelled.retries, 3);
    EXPECT_FALSE(cancelled.message);
}

TEST(WebPageRules, ADeviceIsShownCentredAndScaledDownNeverUp)
{
    const QSizeF phone(390, 844);
    const struct {
        QSizeF host;
        double scale;
        QRectF shown;
    } cases[] = {
        {QSizeF(195, 422), 2, QRectF(0, 0, 195, 422)},
        {QSizeF(195, 300), 844.0 / 300, QRectF((195 - 390 * 300 / 844.0) / 2, 0, 390 * 300 / 844.0, 300)},
        {QSizeF(800, 1000), 1, QRectF(205, 78, 390, 844)},
    };
    for (const auto& c : cases) {
        const Fit f = fit(phone, c.host);
        EXPECT_DOUBLE_EQ(f.scale, c.scale);
        EXPECT_NEAR(f.shown.x(), c.shown.x(), 1e-9);
        EXPECT_NEAR(f.shown.y(), c.shown.y(), 1e-9);
        EXPECT_NEAR(f.shown.width(), c.shown.width(), 1e-9);
        EXPECT_NEAR(f.shown.height(), c.shown.height(), 1e-9);
        EXPECT_EQ(f.layout, phone);
    }
    const Fit fill = fit(std::nullopt, QSizeF(300, 200));
    EXPECT_EQ(fill.shown, QRectF(0, 0, 300, 200));
    EXPECT_EQ(fill.scale, 1);
}

TEST(WebPageRules, DialogTexts)
{
    EXPECT_EQ(dialogHeading(QUrl(QStringLiteral("http://localhost:5173"))), QStringLiteral("localhost"));
    EXPECT_EQ(dialogHeading(QUrl()), QStringLiteral("Page"));
    EXPECT_EQ(dialogText(QString(2500, u'x')).size(), 2000);
    EXPECT_EQ(dialogText(QStringLiteral("short")), QStringLiteral("short"));
}
