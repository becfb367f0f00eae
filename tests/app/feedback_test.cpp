/*
 * Drives Feedback against a local test server that records each request and answers with the
 * status a test sets. Posting is asynchronous: a test starts a post, turns the event loop until
 * the callback has run, and only then reads the result. No problem means the record was accepted;
 * otherwise the problem equals one of the texts Feedback has for refused, unreachable or not
 * configured. The context object decides whether the callback may still run.
 */
#include "app/feedback.h"
#include "support/feedback_server.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <memory>

namespace vesk {
namespace {

// problem is empty both before the answer and after a success, so done has to be checked first.
struct Outcome {
    bool done = false;
    std::optional<QString> problem;
};

// The callback keeps its own reference to the outcome, so an answer that comes after the caller
// let go still writes to live memory.
std::shared_ptr<Outcome> post(const QUrl& url, const QString& text, const QString& contact, QObject* context)
{
    auto outcome = std::make_shared<Outcome>();
    Feedback::post(url, text, contact, context, [outcome](std::optional<QString> problem) {
        outcome->done = true;
        outcome->problem = std::move(problem);
    });
    return outcome;
}

TEST(Feedback, EndpointIsHttpsOrLoopbackOnly)
{
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"https://feedback.example.org/feedback", true},
        {"http://127.0.0.1:8080/feedback", true},
        {"http://localhost:9/feedback", true},
        {"http://[::1]:9/feedback", true},
        {"http://feedback.example.org/feedback", false},  // would travel in the clear
        {"http://10.0.0.1/feedback", false},
        {"ftp://example.org/feedback", false},
        {"feedback.example.org", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Feedback::endpointFrom(QString::fromUtf8(c.text)).has_value(), c.accepted) << c.text;
}

TEST(Feedback, PostsTheRecordAndAcceptsOnlyStatus200)
{
    test::FeedbackServer server;
    QObject context;
    const QString text = QStringLiteral("\n\nThe board is great.\n  ");

    auto ok = post(server.url(), text, QStringLiteral(""), &context);
    ASSERT_TRUE(test::waitFor([&] { return ok->done; }));
    EXPECT_FALSE(ok->problem);

    ASSERT_EQ(server.requests.size(), 1);
    const auto& request = server.requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/feedback");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // QJsonObject returns its keys sorted, so this comparison also proves that no further field is
    // sent.
    EXPECT_EQ(body.keys(), (QStringList{QStringLiteral("contact"), QStringLiteral("system"), QStringLiteral("text"), QStringLiteral("version")}));
    EXPECT_EQ(body.value(QStringLiteral("text")).toString(), text) << "sent exactly as typed";
    EXPECT_TRUE(body.value(QStringLiteral("contact")).isString()) << "an empty contact is sent, not left out";
    EXPECT_EQ(body.value(QStringLiteral("version")).toString(), QStringLiteral("dev (-)"));
    EXPECT_EQ(body.value(QStringLiteral("system")).toString(), Feedback::systemText());
    EXPECT_TRUE(Feedback::systemText().contains(QStringLiteral(" · ")));

    // 201 and 204 count as success in HTTP, yet here they are refusals like 404.
    for (int status : {201, 204, 301, 404, 500}) {
        server.status = status;
        auto refused = post(server.url(), QStringLiteral("x"), QStringLiteral("a@b.c"), &context);
        ASSERT_TRUE(test::waitFor([&] { return refused->done; })) << status;
        EXPECT_EQ(refused->problem, Feedback::refused()) << status;
    }
}

TEST(Feedback, TransportFailuresSayTheServiceWasNotReached)
{
    QObject context;
    // A server that hangs up without an answer.
    test::FeedbackServer server;
    server.status = 0;
    auto hungUp = post(server.url(), QStringLiteral("x"), QString(), &context);
    ASSERT_TRUE(test::waitFor([&] { return hungUp->done; }));
    EXPECT_EQ(hungUp->problem, Feedback::unreachable());

    // Nobody listens on the port.
    QTcpServer closed;
    // Port 0 lets the system choose a free port; closing the listener leaves a number where a
    // connection is turned away.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/feedback").arg(closed.serverPort()));
    closed.close();
    auto refused = post(url, QStringLiteral("x"), QString(), &context);
    ASSERT_TRUE(test::waitFor([&] { return refused->done; }));
    EXPECT_EQ(refused->problem, Feedback::unreachable());
}

TEST(Feedback, WithoutEndpointNothingIsSentAndAGoneCallerHearsNothing)
{
    qunsetenv("VESK_FEEDBACK_URL");
    EXPECT_FALSE(Feedback::endpoint());
    QObject context;
    bool done = false;
    std::optional<QString> problem;
    Feedback::post(QStringLiteral("x"), QString(), &context, [&](std::optional<QString> p) {
        done = true;
        problem = std::move(p);
    });
    ASSERT_TRUE(test::waitFor([&] { return done; }));
    EXPECT_EQ(problem, Feedback::notConfigured());

    test::FeedbackServer server;
    server.holdAnswer = true;
    auto gone = std::make_unique<QObject>();
    auto outcome = post(server.url(), QStringLiteral("x"), QString(), gone.get());
    // The request must have arrived before the context goes, so that the answer is what finds its
    // caller gone.
    ASSERT_TRUE(test::waitFor([&] { return server.requests.size() == 1; }));
    gone.reset();
    server.answer();
    // The condition never holds, so this just turns the event loop for 300 ms, time in which a
    // stray callback would show.
    test::waitFor([] { return false; }, 300);
    EXPECT_FALSE(outcome->done);
}

} // namespace
} // namespace vesk
