/*
 * Follows a diagram from the request to the board: a request reserves a numbered file, the agent's
 * writes to it are picked up by check, sanitize reduces them to plain elements, and an insert
 * callback receives the result for the board that asked. Waiting is governed by the agent's
 * status, its console and the entry's age. The tests set file times themselves and pass check a
 * time counted from the entry's start, so nothing sleeps. Entries are keyed by path, so a test
 * must use the same path for the request, the write and the lookup.
 */
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "ink/agent_diagram.h"
#include "ink/ink_state.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/orders_set.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

namespace vesk::test {
namespace {

using namespace AgentDiagram;

// Creates missing parent folders and replaces the content, so a test can call it repeatedly on one
// path to imitate an agent's rewrites. The ASSERT macros need a void function and return from this
// helper only, not from the test that called it.
void write(const QString& path, const QByteArray& bytes, const QDateTime& at)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    // Closing flushes the buffered bytes now. If they went out after the time was set, the system
    // would stamp the file with the real clock again.
    f.close();
    // Distinct modification times, whatever the clock's resolution.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    // The file was reopened as ReadWrite because plain WriteOnly would truncate it and lose the
    // bytes just written.
    ASSERT_TRUE(f.setFileTime(at, QFileDevice::FileModificationTime));
}

// Unparsable JSON or a missing key gives an empty array rather than an error, so code that indexes
// the result relies on at least one element being there.
QJsonArray elementsOf(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object().value(QStringLiteral("elements")).toArray();
}

class AgentDiagramTest : public testing::Test {
protected:
    void SetUp() override { repo = dir.path(); }
    // Has to spell the path exactly as fileFor does, since the tests compare the two as strings.
    // For n = 2 it ends in /diagrams/diagram-2.excalidraw.
    QString diagram(int n) const { return repo + QStringLiteral("/diagrams/diagram-%1.excalidraw").arg(n); }
    // Gives the agent a console and sets its status. An empty status removes the entry, which is
    // different from AgentStatus::idle: it means nothing has been reported.
    void running(const QUuid& agent, std::optional<AgentStatus> status)
    {
        orders.table.insert(agent, &terminal);
        orders->consoles().editStatus([&](auto& s) {
            if (status)
                s.insert(agent, *status);
            else
                s.remove(agent);
        });
    }

    test::OrdersSet orders;
    Ink ink;
    TerminalSession terminal;
    QTemporaryDir dir;
    QString repo;
    const QUuid agent = QUuid::createUuid();
    // boardA makes every request in these tests; boardB only plays the other board that happens to
    // be on screen.
    const QUuid boardA = QUuid::createUuid();
    const QUuid boardB = QUuid::createUuid();
};

TEST_F(AgentDiagramTest, EachRequestNamesItsOwnFileFromTheFirstFreeNumber)
{
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    write(diagram(2), "{}", t0);
    // With no reservation predicate only files on disk count. Number 2 is taken, so the gap at 1
    // is used first; once 1 exists too, the answer is 3.
    EXPECT_EQ(fileFor(repo, {}), diagram(1));
    write(diagram(1), "{}", t0);
    EXPECT_EQ(fileFor(repo, {}), diagram(3));

    // Two requests before either agent wrote: two files, each watched for its own agent.
    const QUuid other = QUuid::createUuid();
    // Files 1 and 2 exist, so this request gets 3. The next one must get 4 although file 3 has not
    // been written, which works only if pending requests count as taken.
    const auto first = ink.diagrams().request(orders.orders, QStringLiteral("the modules"), agent, repo, boardA, QPointF(10, 20));
    const auto second = ink.diagrams().request(orders.orders, QStringLiteral("the tables"), other, repo, boardA, QPointF(30, 40));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, diagram(3));
    EXPECT_EQ(*second, diagram(4));
    const auto& drawings = ink.drawings();
    ASSERT_EQ(drawings.size(), 2);
    EXPECT_EQ(drawings.value(*first).agent, agent);
    EXPECT_EQ(drawings.value(*second).agent, other);
    EXPECT_EQ(drawings.value(*second).target, QPointF(30, 40));
    // Nothing has been written to the file yet, so there is no modification to remember.
    EXPECT_FALSE(drawings.value(*first).modified);

    // Nothing to draw, or no agent: no request.
    EXPECT_FALSE(ink.diagrams().request(orders.orders, QStringLiteral(" \t "), agent, repo, boardA, {}));
    EXPECT_FALSE(ink.diagrams().request(orders.orders, QStringLiteral("x"), std::nullopt, repo, boardA, {}));
    EXPECT_TRUE(canSend(QStringLiteral("  \n"), agent));
    EXPECT_EQ(drawings.size(), 2);
}

TEST_F(AgentDiagramTest, ThePromptCarriesTheTextAsTypedAndThePath)
{
    const QString p = prompt(QStringLiteral("  two\nlines"), QStringLiteral("/r/diagrams/diagram-1.excalidraw"));
    // Three spaces follow the colon: one belongs to the prompt and two to the typed text, which
    // shows that the text is not trimmed. Its line break survives as well.
    EXPECT_TRUE(p.startsWith(QStringLiteral("Draw a diagram:   two\nlines\nWrite it to the file /r/diagrams/diagram-1.excalidraw (overwrite")));
    EXPECT_TRUE(p.endsWith(QStringLiteral("Reply briefly when the file is written.")));
    // The dashed rectangle the agent is told to use for a zone is a style that sanitize lets
    // through, so the two have to stay in step.
    EXPECT_TRUE(p.contains(QStringLiteral("a zone \u2014 a rectangle with \"strokeStyle\":\"dashed\"")));
}

TEST_F(AgentDiagramTest, AnAgentsFileReachesTheEditorOnlyAsTheSimplifiedElements)
{
    // The raw string needs its J delimiter because the link value contains a closing parenthesis
    // followed by a quote, which would end a plain raw string there.
    const QByteArray file = R"J({"type":"excalidraw","version":2,"source":"x","elements":[
        {"type":"rectangle","id":"api","x":10,"y":-20,"width":180,"height":70,"label":{"text":"API","fontSize":99},
         "strokeStyle":"dashed","link":"javascript:alert(1)","customData":{"a":1},"strokeColor":"#fff"},
        {"type":"ellipse","id":"db","x":1e12,"y":"7","width":-5,"height":1e9},
        {"type":"diamond","strokeStyle":"wavy"},
        {"type":"arrow","start":{"id":"api"},"end":{"id":"db"},"label":{"text":"reads"},"points":[[0,0],[5,5]]},
        {"type":"arrow","start":{"id":"api"}},
        {"type":"text","x":0,"y":0,"text":"Title","fontSize":1000},
        {"type":"text","x":0,"y":0},
        {"type":"image","fileId":"f","x":0,"y":0},
        {"type":"embeddable","link":"https://example.com"},
        "loose", 12, null
    ]})J";
    const auto s = sanitize(file);
    ASSERT_TRUE(s);
    const QJsonObject top = QJsonDocument::fromJson(s->json.toUtf8()).object();
    // QJsonObject::keys returns sorted names, so the expected lists are alphabetical. The file's
    // "source" is gone.
    EXPECT_EQ(top.keys(), (QStringList{QStringLiteral("elements"), QStringLiteral("type"), QStringLiteral("version")}));
    const QJsonArray e = top.value(QStringLiteral("elements")).toArray();
    // Of twelve entries five stay: rectangle, ellipse, diamond, the arrow with both ends and the
    // text with content. The arrow without an end, the text without text, the image, the
    // embeddable and the three non-objects go. The checks below index by this order.
    ASSERT_EQ(s->elements, 5);
    ASSERT_EQ(e.size(), 5);
    const QJsonObject rect = e[0].toObject();
    // Only listed properties are copied: link, customData and strokeColor disappear, and the label
    // keeps its text but not its fontSize.
    EXPECT_EQ(rect.keys(), (QStringList{"height", "id", "label", "strokeStyle", "type", "width", "x", "y"}));
    EXPECT_EQ(rect.value("label").toObject().keys(), QStringList{"text"});
    const QJsonObject ellipse = e[1].toObject();
    // Numbers out of range are pulled to the nearest limit instead of costing the element: 1e12
    // becomes kMaxCoordinate, a width of -5 becomes 1 and a height of 1e9 becomes kMaxExtent.
    EXPECT_EQ(ellipse.value("x").toDouble(), kMaxCoordinate);
    EXPECT_EQ(ellipse.value("y").toDouble(), 0);  // not a number
    EXPECT_EQ(ellipse.value("width").toDouble(), 1);
    EXPECT_EQ(ellipse.value("height").toDouble(), kMaxExtent);
    // An unknown style such as "wavy" is left out while the diamond itself stays.
    EXPECT_FALSE(e[2].toObject().contains("strokeStyle"));
    // The arrow keeps the ids it connects and loses its points.
    EXPECT_EQ(e[3].toObject().keys(), (QStringList{"end", "label", "start", "type"}));
    EXPECT_EQ(e[4].toObject().value("fontSize").toDouble(), 200);

    // Texts are cut; lists are bounded.
    const QString longText(kMaxTextLength + 50, QLatin1Char('w'));
    QJsonArray many;
    many.append(QJsonObject{{"type", "text"}, {"text", longText}});
    // Together with the long text the list has kMaxElements + 11 entries, so the last 11 must be
    // dropped. The long text comes first and therefore survives to be measured.
    for (int i = 0; i < kMaxElements + 10; ++i)
        many.append(QJsonObject{{"type", "text"}, {"text", "t"}});
    const auto big = sanitize(QJsonDocument(QJsonObject{{"elements", many}}).toJson());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->elements, kMaxElements);
    EXPECT_EQ(elementsOf(big->json)[0].toObject().value("text").toString().size(), kMaxTextLength);

    // What is no diagram at all.
    for (const QByteArray& bad : {QByteArray(R"({"type":"excalidraw","elements":[)"), QByteArray("[1,2]"),
                                  QByteArray(R"({"elements":{}})"), QByteArray("{}"), QByteArray()})
        EXPECT_FALSE(sanitize(bad)) << bad.constData();
    EXPECT_FALSE(sanitize(QByteArray(kMaxFileBytes + 1, ' ')));
}

TEST_F(AgentDiagramTest, AnInvalidThenAValidWriteIsInsertedOnceIntoTheBoardItWasAskedFor)
{
    const QString path = diagram(1);
    // Unlike request, requestAt takes the path from the caller, so the test knows it beforehand.
    ink.diagrams().requestAt(orders.orders, QStringLiteral("the modules"), agent, path, boardA, QPointF(500, 600));
    running(agent, AgentStatus::working);
    // Every later time is an offset from this one, which keeps file times and check times on the
    // same scale.
    const QDateTime started = ink.drawings().value(path).started;
    struct Insertion {
        QString diagram;
        QString path;
        QPointF at;
    };
    std::vector<Insertion> inserted;
    const auto insert = [&](const QString& d, const QString& p, QPointF at) { inserted.push_back({d, p, at}); };

    // Nothing yet; then half a file: not inserted, tried again.
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(1));
    write(path, R"({"type":"excalidraw","version":2,"elements":[{"type":"rect)", started.addSecs(2));
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(2));
    EXPECT_TRUE(inserted.empty());
    // A file that could not be read must not be recorded as seen, otherwise its content would not
    // be tried again.
    EXPECT_FALSE(ink.drawings().value(path).modified);

    // The whole file: one insertion at the reserved place; the next passes change nothing.
    write(path, R"({"type":"excalidraw","version":2,"elements":[{"type":"rectangle","id":"a","x":0,"y":0,"width":180,"height":70}]})",
          started.addSecs(3));
    // The first check inserts; the second finds the same modification time and must do nothing.
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(3));
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(4));
    ASSERT_EQ(inserted.size(), 1u);
    EXPECT_EQ(inserted[0].path, path);
    EXPECT_EQ(inserted[0].at, QPointF(500, 600));
    EXPECT_EQ(elementsOf(inserted[0].diagram).size(), 1);

    // Rewritten while the agent still works: inserted again.
    write(path, R"({"elements":[{"type":"text","text":"v2"}]})", started.addSecs(5));
    // The newer file time is what marks this as another version. The entry is still there because
    // the agent is working.
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(5));
    EXPECT_EQ(inserted.size(), 2u);
    EXPECT_TRUE(ink.drawings().contains(path));

    // Another board on screen never gets it.
    write(path, R"({"elements":[{"type":"text","text":"v3"}]})", started.addSecs(6));
    // The v3 write must not be marked as done here, or boardA would never receive it when it comes
    // back.
    ink.diagrams().check(orders.orders, boardB, insert, started.addSecs(6));
    EXPECT_EQ(inserted.size(), 2u);
    // Its board back on screen: it goes in there, once.
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(7));
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(8));
    ASSERT_EQ(inserted.size(), 3u);
    EXPECT_EQ(elementsOf(inserted[2].diagram)[0].toObject().value("text").toString(), QStringLiteral("v3"));
}

TEST_F(AgentDiagramTest, ADiagramFinishedWhileAnotherBoardShowsWaitsForItsBoardAfterTheAgentIsDone)
{
    const QString path = diagram(1);
    ink.diagrams().requestAt(orders.orders, QStringLiteral("x"), agent, path, boardA, QPointF(1, 2));
    running(agent, AgentStatus::ready);
    const QDateTime started = ink.drawings().value(path).started;
    int inserted = 0;
    const auto insert = [&](const QString&, const QString&, QPointF) { ++inserted; };
    write(path, R"({"elements":[{"type":"text","text":"t"}]})", started.addSecs(2));
    // At 20 seconds with status ready the watch ends, but the diagram could not be delivered
    // because boardB is showing. Awaiting and reserving are therefore two separate states.
    ink.diagrams().check(orders.orders, boardB, insert, started.addSecs(20));
    // The agent is done: no longer awaited (the chip goes), but kept for its board and its
    // number stays taken.
    EXPECT_FALSE(ink.drawings().contains(path));
    EXPECT_TRUE(ink.diagrams().reserved(path));
    // Passing reserved as the predicate makes fileFor skip paths that are still held as well as
    // files that exist.
    EXPECT_EQ(fileFor(repo, [this](const QString& p) { return ink.diagrams().reserved(p); }), diagram(2));
    ink.diagrams().check(orders.orders, boardA, insert, started.addSecs(30));
    EXPECT_EQ(inserted, 1);
    // Delivery to its own board ends the reservation.
    EXPECT_FALSE(ink.diagrams().reserved(path));
}

TEST_F(AgentDiagramTest, AnAwaitedDiagramIsWatchedWhileItsAgentWorks)
{
    // One call of keepWatching: age in seconds, the reported status if there is one, whether the
    // console runs, and the expected answer.
    struct Row {
        double age;
        std::optional<AgentStatus> status;
        bool running;
        bool kept;
    };
    // Past 15 seconds a running console is kept only while working, needing the user or having no
    // status. A missing console ends the watch even if the last status was working, and so does an
    // age of 1201 seconds.
    const Row rows[] = {
        {10, AgentStatus::ready, true, true},      // at least 15 s
        {16, AgentStatus::ready, true, false},     // the turn ended
        {16, AgentStatus::error, true, false},
        {16, AgentStatus::idle, true, false},
        {16, AgentStatus::working, true, true},
        {16, AgentStatus::needsYou, true, true},
        {1199, AgentStatus::working, true, true},
        {1201, AgentStatus::working, true, false}, // twenty minutes at most
        {16, std::nullopt, true, true},
        {16, std::nullopt, false, false},          // its console is gone
        {16, AgentStatus::working, false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(keepWatching(r.age, r.status, r.running), r.kept) << r.age << " " << r.running;

    // The chip's lifetime follows the entry: an agent that answers without writing goes after
    // 15 s; one whose console is not running likewise.
    const QString path = diagram(1);
    ink.diagrams().requestAt(orders.orders, QStringLiteral("x"), agent, path, boardA, {});
    running(agent, AgentStatus::ready);
    const QDateTime started = ink.drawings().value(path).started;
    // An empty callback will do because no file is ever written in this test, so there is nothing
    // to insert.
    ink.diagrams().check(orders.orders, boardA, {}, started.addSecs(10));
    EXPECT_TRUE(ink.drawings().contains(path));
    ink.diagrams().check(orders.orders, boardA, {}, started.addSecs(16));
    EXPECT_TRUE(ink.drawings().isEmpty());
    // In contrast to a finished diagram waiting for its board, a request that produced no file
    // gives its number back.
    EXPECT_FALSE(ink.diagrams().reserved(path));
}

} // namespace
} // namespace vesk::test
