// A modal question runs a nested event loop; tool calls arriving on the socket meanwhile are
// carried out in it. The code that asked must edit the live board afterwards, looking the tile
// up again, so the tool's edit is kept.
#include "records/checklist.h"
#include "tools_fixture.h"

#include "common/std/unix_socket.h"
#include "planning/card_access.h"
#include "support/test_env.h"

#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <future>

namespace vesk {
namespace {

using nlohmann::json;
using test::checklistOf;
using test::ToolBoard;

std::string lineRoundTrip(const std::string& path, const std::string& bytes)
{
    const int fd = UnixSocket::connect(path);
    if (fd < 0)
        return "(no connection)";
    UnixSocket::sendAll(fd, bytes);
    const auto line = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::milliseconds(10000)});
    ::close(fd);
    return line.text;
}

TEST(NestedLoop, AToolEditDuringAQuestionLandsInTheLiveBoardAndStays)
{
    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Ship", false}}));
    test::TempDir dir;
    ToolServer server(b.handler());
    ASSERT_TRUE(server.listen(dir.file("tools.sock")));

    // The question: a nested loop, left when the agent's answer has come back.
    const std::string request = R"({"tile":")" + me.toString(QUuid::WithoutBraces).toStdString()
        + R"(","tool":"checklist_add","args":{"items":"Write the notes"}})" "\n";
    auto call = std::async(std::launch::async, [&] { return lineRoundTrip(dir.file("tools.sock"), request); });
    QEventLoop question;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &question, [&] {
        if (call.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            question.quit();
    });
    poll.start(5);
    QTimer::singleShot(20000, &question, &QEventLoop::quit);
    question.exec();
    ASSERT_EQ(json::parse(call.get())["ok"], true);

    // The answer: tick the first item. Read after the wait, written in the same step.
    ChecklistCard::set(b.doc, [&] {
        Checklist list = ChecklistCard::current(b.tile(card));
        list.items[0].done = true;
        return list;
    }(), card);

    const auto& items = b.tile(card).checklist->items;
    ASSERT_EQ(items.size(), 2u) << "the tool's item survived the answer";
    EXPECT_TRUE(items[0].done);
    EXPECT_EQ(items[1].text, "Write the notes");
}

} // namespace
} // namespace vesk
