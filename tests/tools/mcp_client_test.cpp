// A real MCP client (the official TypeScript SDK, run by node) starts vesk-mcp over standard
// streams, lists the tools and calls them; the calls reach this process's tool socket and
// change a checklist on the board.
#include "tools_fixture.h"

#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using nlohmann::json;
using test::checklistOf;
using test::ToolBoard;

// The test plays two parts: it is the parent that waits for the client, and it owns the tool
// server that the client's calls reach. What the script saw comes back as one JSON object on its
// standard output and is checked first, then the board itself. A missing node or SDK skips the
// test, but a missing vesk-mcp fails it.
TEST(McpClient, OfficialClientListsAndCallsToolsThroughVeskMcp)
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        GTEST_SKIP() << "node is not installed";
    const QString clientDir = test::sourcePath(QStringLiteral("tests/mcp-client"));
    if (!QFileInfo::exists(clientDir + "/node_modules/@modelcontextprotocol/sdk"))
        GTEST_SKIP() << "run npm ci in tests/mcp-client first";
    const QString mcp = test::binPath(QStringLiteral("vesk-mcp"));
    ASSERT_TRUE(QFileInfo(mcp).isExecutable());

    ToolBoard b;
    const QUuid me = b.add("claude", "Claude 1");
    const QUuid card = b.add("checklist", "Sprint", {}, {me}, checklistOf({{"Write tests", false}}));
    test::TempDir dir;
    const std::string sock = dir.file("tools.sock");
    ToolServer server(b.handler());
    // The socket has to be listening before the client starts, because its path is handed over in
    // the environment below.
    ASSERT_TRUE(server.listen(sock));

    // The order counts: the read comes third, so its text shows the tick and the added item
    // together. "write tests" in lower case must still find "Write tests".
    const json calls = json::array({
        {{"name", "checklist_check"}, {"arguments", {{"item", "write tests"}}}},
        {{"name", "checklist_add"}, {"arguments", {{"items", {"Ship it"}}}}},
        {{"name", "checklist_read"}, {"arguments", json::object()}},
        {{"name", "no_such_tool"}, {"arguments", json::object()}},
    });
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("VESK_MCP", mcp);
    // The id goes over in upper case, so the calls find the linked checklist only if letter case
    // in the id does not matter.
    env.insert("VESK_TILE_ID", me.toString(QUuid::WithoutBraces).toUpper());
    env.insert("VESK_TOOLS_SOCKET", QString::fromStdString(sock));
    env.insert("VESK_CALLS", QString::fromStdString(calls.dump()));
    client.setProcessEnvironment(env);
    client.setWorkingDirectory(clientDir);
    client.start(node, {clientDir + "/call_tools.mjs"});
    ASSERT_TRUE(client.waitForStarted());
    // Tool handlers run on this thread: keep the loop turning while the client works.
    ASSERT_TRUE(test::waitFor([&] { return client.state() == QProcess::NotRunning; }, 60000))
        << "client did not finish";
    // Checked before the parse, so a failed run shows the client's error text instead of a JSON
    // exception.
    ASSERT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
    const json out = json::parse(client.readAllStandardOutput().toStdString());

    EXPECT_EQ(out["server"], json({{"name", "vesk"}, {"version", "1.0"}}));
    EXPECT_TRUE(out["capabilities"].contains("tools"));
    EXPECT_TRUE(out["instructions"].get<std::string>().starts_with("Vesk checklists linked to this console"));
    // A hard stop, because index 16 below is valid only with 17 tools.
    ASSERT_EQ(out["tools"].size(), 17u);
    EXPECT_EQ(out["tools"][0]["name"], "checklist_read");
    EXPECT_EQ(out["tools"][16]["name"], "calendar_remove");
    EXPECT_EQ(out["tools"][1]["inputSchema"]["required"], json({"item"}));
    EXPECT_EQ(out["tools"][1]["inputSchema"]["properties"]["done"]["default"], true);

    const auto& results = out["calls"];
    ASSERT_EQ(results.size(), 4u);
    auto text = [&](int i) { return results[i]["content"][0]["text"].get<std::string>(); };
    // This answer was made before the second call added an item, hence 1/1 here and 1/2 in the
    // read.
    EXPECT_EQ(text(0), "Checked \u00ABWrite tests\u00BB \u2014 1/1 done.");
    EXPECT_EQ(results[0]["isError"], false);
    EXPECT_EQ(text(1), "Added 1 item(s) to \u00ABSprint\u00BB.");
    EXPECT_EQ(text(2), "Checklist \u00ABSprint\u00BB (1/2 done):\n1. [x] Write tests\n2. [ ] Ship it");
    EXPECT_EQ(text(3), "Unknown tool no_such_tool.");
    // An unknown tool comes back as an ordinary result marked as an error, so the script still
    // reports four results.
    EXPECT_EQ(results[3]["isError"], true);
    // This is a field of the script's JSON, not the error stream of the client process.
    EXPECT_EQ(out["stderr"], "");

    // The calls changed the open board.
    const auto& items = b.tile(card).checklist->items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_TRUE(items[0].done);
    EXPECT_EQ(items[1].text, "Ship it");
    EXPECT_EQ(items[1].byAgent, true);
}

} // namespace
} // namespace vesk
