/*
 * Checks how a board turns into JSON text and back, and what a reader refuses, repairs or cuts on
 * the way. The builders make boards in memory, and exampleWorkspace() is the twin of
 * boards/workspace.json, so the two have to change together. exampleWith() goes the other way: it
 * parses that same file, changes the JSON and hands it on to be decoded. Encoding and decoding are
 * each held against the fixed files as well as against each other, so an error made alike in both
 * directions still shows. The later tests cover number bounds, repository URLs and size limits.
 */
#include "board/agent.h"
#include "board/board.h"
#include "board/board_json.h"
#include "board/board_limits.h"
#include "board/board_ops.h"
#include "common/std/json_writer.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "support/test_env.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace vesk;
using nlohmann::json;

namespace {

// QUuid::fromString gives a null id for malformed text instead of failing, so a mistyped literal
// shows up later as a comparison that does not hold.
QUuid uuid(const char* text) { return QUuid::fromString(QLatin1String(text)); }

// The example workspace: one claude console, a name, a repository with a space in its path.
Board exampleWorkspace()
{
    Board b;
    // The letter case of these literals has no effect, because QUuid holds the value and not the
    // text. The encoder writes ids in upper case, as the "lower-case ids" row below checks.
    b.id = uuid("8e4f0c2a-1b3d-4e5f-9a6b-7c8d9e0f1a2b");
    b.name = QStringLiteral("Workspace 2");
    // folderUrl() ends the folder with "/", so this URL names "/home/me/my app/" while the tile's
    // cwd below is plain text without the slash. Board equality tells the two URL spellings apart.
    b.repo = folderUrl(QStringLiteral("/home/me/my app"));
    Tile t;
    t.id = uuid("0B9A7C3E-5D21-4F60-8E4A-2C1B3D5E7F90");
    t.kind = QStringLiteral("claude");
    t.title = QStringLiteral("Claude 1");
    t.command = QStringLiteral("claude");
    t.cwd = QStringLiteral("/home/me/my app");
    // Position first, then size. In the file this rectangle is two pairs, [[11800, 11700], [640,
    // 420]].
    t.frame = QRectF(11800, 11700, 640, 420);
    t.sessionID = uuid("F1E2D3C4-B5A6-4978-8A9B-0C1D2E3F4A5B");
    b.tiles.push_back(t);
    return b;
}

// A board with every optional field of every record set, payloads included.
Board everyField()
{
    // Several ids here come from createUuid(), so two calls give different boards. A test has to
    // keep the one it built and compare with that; a golden file needs cardsWorkspace() instead.
    Board b = exampleWorkspace();
    b.version = 7;
    b.archived = false;
    // The reader bounds the viewport, so these values have to lie inside its range to come back
    // equal: 0.35 is between the zoom limits 0.1 and 2, and 3e-7 is a small coordinate that must
    // not be rounded to zero.
    b.viewport = {QPointF(-10.25, 3e-7), 0.35};
    // One group has a member and a colour, the other has neither, so both the set and the absent
    // form of the colour are written. The groups have to exist before the second tile, whose links
    // take the first group's id.
    b.groups = std::vector<Board::Group>{
        {QUuid::createUuid(), QStringLiteral("Team / A"), {b.tiles[0].id}, 4},
        {QUuid::createUuid(), QStringLiteral("Empty"), {}, std::nullopt},
    };
    Tile t;
    t.kind = QStringLiteral("web");
    t.title = QStringLiteral("Ünïcode \"quoted\"\n\ttext");
    // The width sits exactly on the largest side, which the reader keeps, and the height of zero
    // is kept too. One point more in width would be brought back to kMaxTileSide and break the
    // round trip.
    t.frame = QRectF(0.1, -0.5, kMaxTileSide, 0);
    // The optional is set but its string is empty. It has to be written as "" and not dropped as
    // if it were absent.
    t.initialPrompt = QString();
    t.profile = QUuid::createUuid();
    t.file = QStringLiteral("docs/a.md");
    // Links hold ids of tiles and of groups in one list, so one of each is used.
    t.links = std::vector<QUuid>{b.tiles[0].id, (*b.groups)[0].id};
    t.lead = b.tiles[0].id;
    t.autopilot = true;
    t.worktree = QStringLiteral("vesk/claude-1");
    Checklist checklist;
    // The last member of an item is optional. The first item has it set to false and the second
    // leaves it out, two states that must stay distinct after a read.
    checklist.items = {{QUuid::createUuid(), QStringLiteral("ship"), true, false},
                       {QUuid::createUuid(), QStringLiteral("test"), false, std::nullopt}};
    t.checklist = checklist;
    Kanban kanban;
    kanban.columns[1].cards.push_back({QUuid::createUuid(), QStringLiteral("card"), QString(), Date{123.5}, 3,
                                       false, QUuid::createUuid(), true});
    t.kanban = kanban;
    CalendarEvent event;
    event.title = QStringLiteral("standup");
    event.day = Date{7e8};
    event.minutes = 570;
    event.color = 5;
    event.order = QStringLiteral("run the tests");
    event.repeats = CalendarEvent::Repeat::weekdays;
    event.firedAt = Date{7.0000001e8};
    event.pendingApproval = false;
    event.missed = Date{-1.25};
    event.byAgent = true;
    t.events = std::vector<CalendarEvent>{event};
    AgentQuestion q;
    q.from = b.tiles[0].id;
    q.fromTitle = QStringLiteral("Claude 1");
    q.text = QStringLiteral("which?");
    q.options = std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")};
    q.asked = Date{1.5};
    q.answer = QStringLiteral("a");
    q.answeredAt = Date{2};
    t.questions = std::vector<AgentQuestion>{q};
    // An empty list that is present, written as [] and read back as present; leaving the line out
    // would remove the key altogether.
    t.systemCalendars = std::vector<QString>{};
    t.writeCalendar = QStringLiteral("cal-1");
    t.url = QStringLiteral("http://localhost:3000/a?b=c");
    t.tabs = std::vector<QString>{QStringLiteral("https://example.org/")};
    t.device = QStringLiteral("iphone");
    t.landscape = false;
    t.text = QStringLiteral("int main() {}\n");
    b.tiles.push_back(t);
    return b;
}

// A board of the four card payloads with fixed ids, for the golden card file.
Board cardsWorkspace()
{
    // The ids of the records added here are written out, those of the event and the question
    // included, because the result is compared byte for byte with a stored file and a generated id
    // would differ on each run.
    Board b = exampleWorkspace();
    Tile t;
    t.id = uuid("6A1C2E3F-4B5D-4E6F-8A7B-9C0D1E2F3A4B");
    t.kind = QStringLiteral("kanban");
    t.title = QStringLiteral("Plan");
    t.frame = QRectF(12500, 11700, 520, 380);
    Kanban kanban({{uuid("A0000000-0000-4000-8000-000000000001"), QStringLiteral("To do"), 1, {}},
                   {uuid("A0000000-0000-4000-8000-000000000002"), QStringLiteral("Done"), 3, {}}});
    // The second id in this card is that of the claude tile from exampleWorkspace(), so the two
    // literals have to stay the same. The title's quotes and the slash and accented letter in the
    // notes put string escaping into the golden bytes.
    kanban.columns[0].cards.push_back({uuid("B0000000-0000-4000-8000-000000000001"), QStringLiteral("Write \"docs\""),
                                       QStringLiteral("ü / é"), Date{8.25e8}, 2, false,
                                       uuid("0B9A7C3E-5D21-4F60-8E4A-2C1B3D5E7F90"), true});
    t.kanban = kanban;
    Checklist checklist;
    checklist.items = {{uuid("C0000000-0000-4000-8000-000000000001"), QStringLiteral("ship"), true, true},
                       {uuid("C0000000-0000-4000-8000-000000000002"), QStringLiteral("test"), false, std::nullopt}};
    t.checklist = checklist;
    CalendarEvent event;
    event.id = uuid("D0000000-0000-4000-8000-000000000001");
    event.title = QStringLiteral("standup");
    event.day = Date{8.2e8};
    event.minutes = 570;
    event.color = 2;
    event.order = QStringLiteral("run the tests");
    event.repeats = CalendarEvent::Repeat::weekly;
    event.firedAt = Date{8.2000001e8};
    t.events = std::vector<CalendarEvent>{event};
    AgentQuestion q;
    q.id = uuid("E0000000-0000-4000-8000-000000000001");
    q.from = b.tiles[0].id;
    q.fromTitle = QStringLiteral("Claude 1");
    q.text = QStringLiteral("which?");
    q.options = std::vector<QString>{QStringLiteral("a"), QStringLiteral("b")};
    q.asked = Date{1.5};
    t.questions = std::vector<AgentQuestion>{q};
    b.tiles.push_back(t);
    return b;
}

// The example workspace's JSON with one change applied.
json exampleWith(const std::function<void(json&)>& change)
{
    // The file is read and parsed again on each call, so a change made for one case cannot leak
    // into the next.
    json doc = json::parse(test::readFile(test::fixturePath(QStringLiteral("boards/workspace.json")).toStdString()));
    change(doc);
    return doc;
}

} // namespace

TEST(BoardFile, ExampleWorkspaceMatchesTheGoldenFileByteForByte)
{
    const std::string golden = test::readFile(test::fixturePath(QStringLiteral("boards/workspace.json")).toStdString());
    const auto bytes = encodeBoard(exampleWorkspace());
    ASSERT_TRUE(bytes);
    // The whole text is compared, so spacing, key order, number format and escaping are all part
    // of the file format here. A change to any of them fails even if the data still reads back the
    // same.
    EXPECT_EQ(*bytes, golden);
    const auto read = decodeBoard(golden);
    ASSERT_TRUE(read);
    // Decodes the stored text and not the bytes just written, which ties the reader to the file on
    // its own account.
    EXPECT_EQ(*read, exampleWorkspace());
    EXPECT_EQ(read->repo->toLocalFile(), QStringLiteral("/home/me/my app/"));
}

// Card payloads are written exactly as before they were shared between board copies: the
// golden file was written by that earlier form of the records.
TEST(BoardFile, CardPayloadsMatchTheGoldenFileByteForByte)
{
    const std::string golden = test::readFile(test::fixturePath(QStringLiteral("boards/cards.json")).toStdString());
    const Board board = cardsWorkspace();
    const auto bytes = encodeBoard(board);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, golden);
    const auto read = decodeBoard(golden);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, board);
    // Writing what was read gives the same bytes again, so opening and saving this board leaves
    // its file unchanged.
    EXPECT_EQ(encodeBoard(*read), bytes);
}

TEST(BoardFile, EveryFieldSurvivesAWriteAndARead)
{
    const Board board = everyField();
    const auto bytes = encodeBoard(board);
    ASSERT_TRUE(bytes);
    const auto read = decodeBoard(*bytes);
    ASSERT_TRUE(read);
    // This holds only while everyField() stays within the reader's bounds and limits, since a
    // value that is clamped or cut on reading would come back different.
    EXPECT_EQ(*read, board);
    // Nothing was rounded on the way: a second write gives the same bytes.
    EXPECT_EQ(encodeBoard(*read), bytes);
    // The records are written in the canonical form: every object's keys in ascending order,
    // exactly as the document writer lays out the same document.
    EXPECT_EQ(*bytes, *writeJson(json::parse(*bytes)));
    // Tile keys come out sorted, and present-but-empty values stay.
    const json tile = json::parse(*bytes)["tiles"][1];
    // A parsed json object iterates in key order whatever the order in the text, so this list pins
    // down which keys are present. The order in the written text is what the comparison with
    // writeJson() above checks.
    std::vector<std::string> keys;
    for (auto it = tile.begin(); it != tile.end(); ++it) keys.push_back(it.key());
    // command and cwd are listed although the second tile never sets them, because they are
    // required keys. sessionID is optional and unset on this tile, so it is not there.
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "autopilot", "checklist", "command", "cwd", "device", "events", "file", "frame", "id",
                        "initialPrompt", "kanban", "kind", "landscape", "lead", "links", "profile",
                        "questions", "systemCalendars", "tabs", "text", "title", "url", "worktree",
                        "writeCalendar"}));
    EXPECT_EQ(tile["initialPrompt"], "");
    EXPECT_EQ(tile["systemCalendars"], json::array());
    // Searched in the raw bytes because parsing would undo what is checked: each "/" is written as
    // "\/", and the colon after a key has a space on both sides.
    EXPECT_NE(bytes->find("\"url\" : \"http:\\/\\/localhost:3000\\/a?b=c\""), std::string::npos);
}

TEST(BoardFile, ReadingCases)
{
    // Each row changes the example's JSON and says whether the result can still be read. A row
    // without a check leaves the function empty, which the loop tests before calling it.
    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool readable;
        std::function<void(const Board&)> check = {};
    };
    // Both helpers return a function that removes one key, from the board or from its first tile.
    // They keep just the pointer to the key, which is fine for string literals because those last
    // for the whole run.
    auto erase = [](const char* key) { return [key](json& d) { d.erase(key); }; };
    auto eraseTile = [](const char* key) { return [key](json& d) { d["tiles"][0].erase(key); }; };
    const Case cases[] = {
        {"missing version", erase("version"), false},
        {"missing id", erase("id"), false},
        {"missing tiles", erase("tiles"), false},
        {"missing viewport", erase("viewport"), false},
        {"missing zoom", [](json& d) { d["viewport"].erase("zoom"); }, false},
        {"tile without id", eraseTile("id"), false},
        {"tile without kind", eraseTile("kind"), false},
        {"tile without title", eraseTile("title"), false},
        {"tile without command", eraseTile("command"), false},
        {"tile without cwd", eraseTile("cwd"), false},
        {"tile without frame", eraseTile("frame"), false},
        {"not an object", [](json& d) { d = json::array(); }, false},
        {"version as text", [](json& d) { d["version"] = "1"; }, false},
        {"version as a fraction", [](json& d) { d["version"] = 1.5; }, false},
        {"zoom as text", [](json& d) { d["viewport"]["zoom"] = "1"; }, false},
        {"archived as a number", [](json& d) { d["archived"] = 1; }, false},
        {"frame of three numbers", [](json& d) { d["tiles"][0]["frame"] = {{1, 2}, {3}}; }, false},
        {"id in braces", [](json& d) { d["id"] = "{8E4F0C2A-1B3D-4E5F-9A6B-7C8D9E0F1A2B}"; }, false},
        {"id one digit short", [](json& d) { d["id"] = "8E4F0C2A-1B3D-4E5F-9A6B-7C8D9E0F1A2"; }, false},
        {"id with a non-hex digit", [](json& d) { d["id"] = "8E4F0C2A-1B3D-4E5F-9A6B-7C8D9E0F1A2G"; }, false},
        {"session id not a UUID", [](json& d) { d["tiles"][0]["sessionID"] = "abc"; }, false},
        {"repo empty", [](json& d) { d["repo"] = ""; }, false},
        {"repo not a URL", [](json& d) { d["repo"] = "http://[bad"; }, false},
        {"link not a UUID", [](json& d) { d["tiles"][0]["links"] = {"x"}; }, false},
        {"group without members", [](json& d) { d["groups"] = {{{"id", d["id"]}, {"name", "g"}}}; }, false},
        {"malformed payload", [](json& d) { d["tiles"][0]["kanban"] = {{"columns", {{{"id", d["id"]}}}}}; }, false},
        {"bad repeat rule in an event",
         [](json& d) {
             d["tiles"][0]["events"] = {{{"id", d["id"]}, {"title", "t"}, {"day", 0}, {"notes", ""},
                                         {"color", 0}, {"repeats", "Daily"}}};
         },
         false},
        {"optional fields absent", [](json& d) { d.erase("name"); d.erase("repo"); }, true,
         [](const Board& b) {
             EXPECT_FALSE(b.name);
             EXPECT_FALSE(b.repo);
             EXPECT_FALSE(b.archived);
             EXPECT_FALSE(b.groups);
             // An absent field must stay absent when the board is saved, and not come back as null
             // or as an empty value.
             const json back = json::parse(*encodeBoard(b));
             for (const char* key : {"name", "repo", "archived", "groups"})
                 EXPECT_FALSE(back.contains(key)) << key;
         }},
        {"optional fields null",
         [](json& d) {
             // For an optional field null means the same as a missing key. Saving then drops the
             // key, which is why the written text must not contain "null" anywhere.
             d["name"] = nullptr;
             d["groups"] = nullptr;
             d["tiles"][0]["sessionID"] = nullptr;
             d["tiles"][0]["kanban"] = nullptr;
         },
         true,
         [](const Board& b) {
             EXPECT_FALSE(b.name);
             EXPECT_FALSE(b.groups);
             EXPECT_FALSE(b.tiles[0].sessionID);
             EXPECT_FALSE(b.tiles[0].kanban);
             EXPECT_EQ(encodeBoard(b)->find("null"), std::string::npos);
         }},
        {"a giant tile keeps to the largest side", [](json& d) { d["tiles"][0]["frame"] = {{10, 20}, {25000, 25000}}; }, true,
         [](const Board& b) { EXPECT_EQ(b.tiles[0].frame, QRectF(10, 20, kMaxTileSide, kMaxTileSide)); }},
        {"empty groups stay present", [](json& d) { d["groups"] = json::array(); }, true,
         [](const Board& b) {
             // Reading the optional below needs a value, so this one is an ASSERT. Inside a lambda
             // it returns from the lambda alone, and the loop goes on with the next row.
             ASSERT_TRUE(b.groups);
             EXPECT_TRUE(b.groups->empty());
             EXPECT_NE(encodeBoard(b)->find("\"groups\" : []"), std::string::npos);
         }},
        {"lower-case ids", [](json& d) { d["id"] = "8e4f0c2a-1b3d-4e5f-9a6b-7c8d9e0f1a2b"; }, true,
         [](const Board& b) {
             EXPECT_EQ(b.id, exampleWorkspace().id);
             EXPECT_NE(encodeBoard(b)->find("\"id\" : \"8E4F0C2A-1B3D-4E5F-9A6B-7C8D9E0F1A2B\""),
                       std::string::npos);
         }},
        {"unknown keys", [](json& d) { d["future"] = {1, 2}; d["tiles"][0]["colour"] = "red"; }, true,
         [](const Board& b) {
             // Unknown keys do not make a file unreadable, but they are not kept either: the board
             // equals the plain example, and saving it writes neither key.
             EXPECT_EQ(b, exampleWorkspace());
             const auto bytes = *encodeBoard(b);
             EXPECT_EQ(bytes.find("future"), std::string::npos);
             EXPECT_EQ(bytes.find("colour"), std::string::npos);
         }},
        {"any integer version, written back as read", [](json& d) { d["version"] = 42; }, true,
         [](const Board& b) {
             // Reading does not check the version against a known list or raise it to a current
             // one, so a file marked 42 is still marked 42 after a save.
             EXPECT_EQ(b.version, 42);
             EXPECT_EQ(json::parse(*encodeBoard(b))["version"], 42);
         }},
        {"numbers in other forms", [](json& d) {
             // A whole number may be written with a fraction part: 1.0 is accepted as the version,
             // while 1.5 in the row above is refused. In the frame 1.18e4 is 11800 and 4.2E2 is
             // 420, the example's own numbers, so the boards must be equal.
             d["version"] = 1.0;
             d["tiles"][0]["frame"] = json::parse("[[1.18e4, 11700.0], [640, 4.2E2]]");
             d["viewport"]["zoom"] = 1;
         },
         true, [](const Board& b) { EXPECT_EQ(b, exampleWorkspace()); }},
        {"group colour", [](json& d) { d["groups"] = {{{"id", d["id"]}, {"name", "g"}, {"members", json::array()}, {"color", -3}}}; },
         true, [](const Board& b) { EXPECT_EQ((*b.groups)[0].color, -3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = json(exampleWith(c.change)).dump(1);
        std::string error;
        const auto board = decodeBoard(text, &error);
        // The decoder's message is printed on a mismatch, which tells why a row expected to be
        // readable was refused.
        EXPECT_EQ(board.has_value(), c.readable) << error;
        // EXPECT does not stop the test, so the board has to be tested again before it is
        // dereferenced.
        if (board && c.check) c.check(*board);
    }
}

// JSON has no form for NaN or infinity. One such number anywhere, even deep inside a card payload,
// makes encodeBoard() return nothing and set the error, so no partial text can reach a file.
TEST(BoardFile, NonFiniteNumbersFailTheWholeWrite)
{
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const std::function<void(Board&)> changes[] = {
        [&](Board& b) { b.tiles[0].frame.setX(nan); },
        [&](Board& b) { b.viewport.zoom = inf; },
        [&](Board& b) { b.viewport.origin.setY(-inf); },
        [&](Board& b) { (*b.tiles[1].events)[0].day = Date{nan}; },
    };
    for (const auto& change : changes) {
        // Starts from everyField() because the last change needs a second tile with an event. A
        // fresh board per round leaves one bad number at a time to cause the failure.
        Board b = everyField();
        change(b);
        std::string error;
        EXPECT_FALSE(encodeBoard(b, &error));
        EXPECT_FALSE(error.empty());
    }
    EXPECT_FALSE(decodeBoard("{\"version\" : 1,"));  // truncated text
}

TEST(BoardFile, TerminalKindsAndEquality)
{
    auto terminal = [](const char* kind) {
        Tile t;
        t.kind = QString::fromLatin1(kind);
        return t.isTerminal();
    };
    // The kind is matched exactly, letter case included: "claude" is a terminal and "Claude" is
    // not. An empty kind is no terminal either.
    for (const char* kind : {"claude", "codex", "gemini", "shell", "custom"})
        EXPECT_TRUE(terminal(kind)) << kind;
    for (const char* kind : {"Claude", "note", "web", "orchestrator", ""})
        EXPECT_FALSE(terminal(kind)) << kind;

    const Board a = exampleWorkspace();
    Board b = a;
    EXPECT_EQ(a, b);
    // Equality is exact, with no tolerance for close numbers, so even a tiny change of zoom makes
    // a different board.
    b.viewport.zoom = 1.0000001;
    EXPECT_NE(a, b);
    // Puts the zoom back first, so that the repository is the one difference in the next
    // comparison.
    b = a;
    b.repo = QUrl(QStringLiteral("file:///home/me/my%20app"));  // no trailing "/"
    EXPECT_NE(a, b);

    const Board fresh = Board::make();
    EXPECT_EQ(fresh.version, 1);
    EXPECT_FALSE(fresh.id.isNull());
    // Each call to make() draws its own id, so two fresh boards never count as the same one.
    EXPECT_NE(fresh.id, Board::make().id);
    EXPECT_EQ(fresh.viewport, (Board::Viewport{QPointF(12000, 12000), 1}));
    EXPECT_TRUE(fresh.tiles.empty());
    // Each optional counts as true when it holds a value, whatever that value is, so an archived
    // flag set to false would fail here too.
    EXPECT_FALSE(fresh.name || fresh.archived || fresh.repo || fresh.groups);
}

TEST(BoardFile, NestingPastTheBoundMakesTheFileUnreadable)
{
    // Nesting inside a key the board does not know, which a reader would otherwise skip.
    const std::string golden = test::readFile(test::fixturePath(QStringLiteral("boards/workspace.json")).toStdString());
    auto withNesting = [&](std::size_t depth) {
        // substr(1) drops the golden text's opening brace, which puts the new key first in the
        // same object. With a depth of 2 the text starts {"deep" : [[]], and the board's own keys
        // follow.
        return "{\"deep\" : " + std::string(depth, '[') + std::string(depth, ']') + "," + golden.substr(1);
    };
    // A depth of 100 has to be read and a million has to be refused with an error. The exact bound
    // lies somewhere between and is not fixed by this test.
    EXPECT_TRUE(decodeBoard(withNesting(100)));
    std::string error;
    EXPECT_FALSE(decodeBoard(withNesting(1'000'000), &error));
    EXPECT_FALSE(error.empty());
}

TEST(BoardFile, ViewportAndFramesAreBoundedOnReading)
{
    struct Case {
        const char* zoom;  // as written in the file
        double read;
    };
    // A positive zoom is clamped to the range 0.1 to 2, so 0.01 reads as 0.1 and 50 as 2. Zero,
    // negative numbers and ones as tiny as 1e-310 are not clamped to the nearest end but replaced
    // by 1.
    const Case zooms[] = {
        {"1", 1},       {"0.35", 0.35}, {"0.1", 0.1},     {"2", 2},   {"0.01", 0.1}, {"50", 2},
        {"1e-310", 1},  {"-1e-310", 1}, {"0", 1},         {"-0.0", 1}, {"-1", 1},    {"1e308", 2},
    };
    const std::string golden = test::readFile(test::fixturePath(QStringLiteral("boards/workspace.json")).toStdString());
    const std::string zoomKey = "\"zoom\" : 1";
    // The search depends on the exact spacing of the golden file. If the key were not found,
    // replace() below would throw, so the test stops here with a clear failure.
    ASSERT_NE(golden.find(zoomKey), std::string::npos);
    for (const Case& c : zooms) {
        SCOPED_TRACE(c.zoom);
        std::string text = golden;
        // The number is put into the text itself and not set through a json value, so the decoder
        // meets -0.0 or 1e-310 just as the table spells it.
        text.replace(text.find(zoomKey), zoomKey.size(), std::string("\"zoom\" : ") + c.zoom);
        const auto board = decodeBoard(text);
        ASSERT_TRUE(board);
        EXPECT_EQ(board->viewport.zoom, c.read);
    }

    // Coordinates far beyond the board are brought within a billion points of it, so sums of
    // them stay finite, and sizes within the largest side; ordinary values, tiny ones
    // included, are kept exactly.
    const Board read = *decodeBoard(exampleWith([](json& d) {
        // Two coordinates of 1.7e308 add up to infinity, which encodeBoard() refuses to write.
        // Here 1.7e308 becomes 1e9 and -1e12 becomes -1e9, while the tiny 3e-320 is kept as it is,
        // unlike a zoom of that size.
        d["viewport"]["origin"] = {1.7e308, -1e12};
        d["tiles"][0]["frame"] = {{-1.7e308, 3e-320}, {1e300, 640.5}};
    }).dump());
    EXPECT_EQ(read.viewport.origin, QPointF(1e9, -1e9));
    EXPECT_EQ(read.tiles[0].frame, QRectF(-1e9, 3e-320, kMaxTileSide, 640.5));
}

TEST(BoardFile, RepositoryIsAnAbsoluteLocalFolderThatReadsBackEqual)
{
    // Folders whose URLs need care: each must survive a write and a read unchanged.
    const QString folders[] = {
        QStringLiteral("/home/me/a#b/"),           QStringLiteral("/home/me/x") + QChar(0xFFFF) + "/",
        QStringLiteral("/home/me/my app/"),        QStringLiteral("/home/me/100% done/"),
        QStringLiteral("/home/me/%41%zz/"),        QStringLiteral("/home/me/?q=1;x/"),
        QStringLiteral("/home/me/\u00e9\U0001F600/"), QStringLiteral("/home/me/plain"),
    };
    for (const QString& folder : folders) {
        SCOPED_TRACE(folder.toStdString());
        Board b = exampleWorkspace();
        // Built with fromLocalFile() and not folderUrl(), so the folder keeps its spelling:
        // "/home/me/plain" has no final "/" and must come back without one. In "%41%zz" the
        // percent signs belong to the name, so reading must not turn %41 into "A".
        b.repo = QUrl::fromLocalFile(folder);
        const auto bytes = encodeBoard(b);
        ASSERT_TRUE(bytes);
        const auto read = decodeBoard(*bytes);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, b);
        EXPECT_EQ(read->repo->toLocalFile(), folder);
        EXPECT_EQ(encodeBoard(*read), bytes);
    }

    // Every accepted stored form reads as its folder and survives a write and a read
    // unchanged; a run of leading "/" is one (a URL written from "//x" would name a host).
    const struct {
        // The folder is what the URL means once decoded: %2F becomes a real "/", and %FF, which is
        // not valid UTF-8, becomes U+FFFD. Only the leading run of slashes is joined; the double
        // one inside "/home/u//repo/" stays.
        const char* stored;
        QString folder;
    } accepted[] = {
        {"file:////home/u/repo/", QStringLiteral("/home/u/repo/")},
        {"file://///home/u/repo", QStringLiteral("/home/u/repo")},
        {"file:////", QStringLiteral("/")},
        {"file:/home/u/repo/", QStringLiteral("/home/u/repo/")},
        {"file:///home/u//repo/", QStringLiteral("/home/u//repo/")},
        {"file:///home/u/a%2Fb/", QStringLiteral("/home/u/a/b/")},
        {"file:///home/u/%FF/", QStringLiteral("/home/u/\uFFFD/")},
        {"file:///home/u/%EF%BF%BF/", QStringLiteral("/home/u/") + QChar(0xFFFF) + "/"},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.stored);
        const auto first = decodeBoard(exampleWith([&](json& d) { d["repo"] = c.stored; }).dump());
        ASSERT_TRUE(first && first->repo);
        EXPECT_EQ(first->repo->toLocalFile(), c.folder);
        const auto bytes = encodeBoard(*first);
        ASSERT_TRUE(bytes);
        const auto second = decodeBoard(*bytes);
        ASSERT_TRUE(second);
        // The first read may change the spelling, so it is compared with the second read and not
        // with the stored text. What matters is that the form settles after one read and does not
        // drift with each save.
        EXPECT_EQ(*second, *first);
    }
    // folderUrl() joins the leading slashes in the same way as the reader, and adds the final "/"
    // as well.
    EXPECT_EQ(folderUrl(QStringLiteral("//home/u/repo")), QUrl::fromLocalFile(QStringLiteral("/home/u/repo/")));

    // Anything that does not name a folder of this machine makes the board unreadable, and
    // a board holding such a URL in memory gets no console, note or worktree there.
    const char* notFolders[] = {
        "my/app/",                 "file:my/app/",         "http://example.org/app/",
        "file://server/share/app/", "file://localhost/app/", "file:///app/?query",
        "file:///app/#fragment",   "file:///app%00/evil/",  "ssh://host/app/",
    };
    for (const char* text : notFolders) {
        SCOPED_TRACE(text);
        // The host is refused even when it is localhost, and so are a relative path, a query, a
        // fragment and an encoded zero byte.
        EXPECT_FALSE(decodeBoard(exampleWith([&](json& d) { d["repo"] = text; }).dump()));

        // The same URL is now set directly on a board, which bypasses the decoder. The board
        // operations therefore have to do their own check, and an empty repoPath() is the sign
        // that there is no usable folder.
        Board b = exampleWorkspace();
        b.repo = QUrl(QString::fromUtf8(text));
        EXPECT_EQ(BoardOps::repoPath(*b.repo), QString());
        // Copied after the bad URL is set, so the comparison at the end shows that the three
        // refused operations left nothing half done, such as a tile without a folder.
        const Board before = b;
        EXPECT_FALSE(BoardOps::add(b, {}, Agent::catalog().at(0)));
        BoardOps::addNote(b, {}, QStringLiteral("plan.md"), QStringLiteral("Plan"));
        EXPECT_EQ(BoardOps::isolate(b, {b.tiles[0].id}), 0);
        EXPECT_EQ(b, before);
    }
    // For a good folder repoPath() leaves out the final "/" that the URL carries.
    EXPECT_EQ(BoardOps::repoPath(QUrl::fromLocalFile(QStringLiteral("/home/me/my app/"))),
              QStringLiteral("/home/me/my app"));
}

TEST(BoardFile, ReadingCutsABoardToItsLimitsAndCountsWhatWasCut)
{
    using namespace BoardLimits;
    const QString emoji = QStringLiteral("\U0001F600");  // two UTF-16 units
    // fill puts data into the example's tile, cuts is the count the reader must report, and check
    // looks at what was kept. An empty cuts means nothing was cut.
    struct Case {
        const char* name;
        std::function<void(Tile&)> fill;
        BoardCuts cuts;
        std::function<void(const Tile&)> check;
    };
    const Case cases[] = {
        {"everything at its limit", [](Tile& t) {
             // A length equal to the limit is still allowed; cutting starts one character later.
             t.title = QString(kTitleChars, u't');
             t.text = QString(kTextChars, u'x');
             t.checklist = Checklist{{{QUuid::createUuid(), QString(kItemChars, u'i'), false, std::nullopt}}};
         }, {}, [](const Tile& t) {
             EXPECT_EQ(t.title.size(), kTitleChars);
             EXPECT_EQ(t.text->size(), kTextChars);
             EXPECT_EQ(t.checklist->items[0].text.size(), kItemChars);
         }},
        {"a text past its limit", [](Tile& t) { t.text = QString(kTextChars + 5, u'x'); },
         {.texts = 1}, [](const Tile& t) { EXPECT_EQ(*t.text, QString(kTextChars, u'x')); }},
        {"a title past its limit, a pair at the cut", [&](Tile& t) { t.title = QString(kTitleChars - 1, u't') + emoji; },
         {.titles = 1}, [](const Tile& t) { EXPECT_EQ(t.title, QString(kTitleChars - 1, u't')); }},
        {"checklist items", [](Tile& t) {
             // Counts the items that were cut, not the characters removed: the first is one over,
             // the third is three times the limit and the short one between is untouched, which
             // makes 2.
             t.checklist = Checklist{{{QUuid::createUuid(), QString(kItemChars + 1, u'a'), false, std::nullopt},
                                      {QUuid::createUuid(), QStringLiteral("short"), true, std::nullopt},
                                      {QUuid::createUuid(), QString(3 * kItemChars, u'b'), false, std::nullopt}}};
         }, {.items = 2}, [](const Tile& t) {
             EXPECT_EQ(t.checklist->items[0].text, QString(kItemChars, u'a'));
             EXPECT_EQ(t.checklist->items[1].text, QStringLiteral("short"));
             EXPECT_EQ(t.checklist->items[2].text, QString(kItemChars, u'b'));
         }},
        {"a kanban card's title and notes", [](Tile& t) {
             Kanban kanban;
             // A card's title falls under the title limit and its notes under the item limit, so
             // this one card adds one to each count.
             kanban.columns[2].cards.push_back({.title = QString(kTitleChars + 7, u'k'), .notes = QString(kItemChars + 7, u'n')});
             t.kanban = kanban;
         }, {.titles = 1, .items = 1}, [](const Tile& t) {
             EXPECT_EQ(t.kanban->columns[2].cards[0].title.size(), kTitleChars);
             EXPECT_EQ(t.kanban->columns[2].cards[0].notes.size(), kItemChars);
         }},
        {"a calendar event's title", [](Tile& t) {
             CalendarEvent event;
             event.title = QString(kTitleChars * 2, u'e');
             event.day = Date{7e8};
             t.events = std::vector<CalendarEvent>{event};
         }, {.titles = 1}, [](const Tile& t) { EXPECT_EQ((*t.events)[0].title.size(), kTitleChars); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Board b = exampleWorkspace();
        c.fill(b.tiles[0]);
        // Starts with a wrong count on purpose. The row where nothing is cut passes only if
        // decodeBoard() resets the counts instead of adding to them or leaving them alone.
        BoardCuts cuts{.tiles = 99};
        // The encoder writes overlong values in full, so the cutting seen here happens on reading.
        const auto read = decodeBoard(*encodeBoard(b), nullptr, &cuts);
        ASSERT_TRUE(read);
        EXPECT_EQ(cuts, c.cuts);
        c.check(read->tiles[0]);
        // What was cut reads back as it is: a second read cuts nothing.
        BoardCuts again{.tiles = 99};
        // Cutting has to settle in one pass. If a cut value still counted as too long, each
        // opening of the board would report a cut again.
        EXPECT_EQ(decodeBoard(*encodeBoard(*read), nullptr, &again), read);
        EXPECT_FALSE(again.any());
    }

    // Tiles past the number a board holds are left out, whatever they hold; those kept stay in
    // their order.
    Board many = exampleWorkspace();
    many.tiles.clear();
    // The titles are the tiles' positions, so the last title after the read shows both how many
    // were kept and that they came from the front: with a limit of 10000 it is "9999".
    for (std::size_t i = 0; i < kTiles + 3; ++i)
        many.tiles.push_back(Tile{.kind = QStringLiteral("note"), .title = QString::number(i), .frame = QRectF(0, 0, 10, 10)});
    json doc = json::parse(*encodeBoard(many));
    // The last tile lies past the limit, so its content must not be judged. It still counts as one
    // of the 3 left out, and the board stays readable.
    doc["tiles"].back() = "not a tile";
    BoardCuts cuts;
    const auto read = decodeBoard(doc.dump(), nullptr, &cuts);
    ASSERT_TRUE(read);
    EXPECT_EQ(cuts, BoardCuts{.tiles = 3});
    ASSERT_EQ(read->tiles.size(), kTiles);
    EXPECT_EQ(read->tiles.back().title, QString::number(kTiles - 1));

    // The note for the user names the board and everything that was cut.
    EXPECT_EQ(cutNote(many, {.tiles = 3, .texts = 1, .titles = 2, .items = 1}),
              QStringLiteral("The board \u00ABWorkspace 2\u00BB held more than a board keeps and was cut as it was "
                             "read: 3 tiles past the first 10000 left out, the text of 1 tile cut to 1000000 "
                             "characters, 2 titles cut to 1000 characters, 1 item cut to 10000 characters. Its file "
                             "holds the cut board from its next save."));
}
