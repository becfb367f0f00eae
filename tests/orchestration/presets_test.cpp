// Saved presets: their JSON form, the presets file (save, read, delete, naming, a file that
// cannot be read, a hostile file), capturing a board and the values derived from a preset.
#include "orchestration/presets.h"

#include "board/board.h"
#include "common/std/json_parse.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;
using nlohmann::json;

namespace {

// Fields not set here keep Tile's defaults, including the id by which the capture test wires tiles
// together.
Tile tileAt(const QString& kind, const QString& title, QRectF frame)
{
    Tile t;
    t.kind = kind;
    t.title = title;
    t.frame = frame;
    return t;
}

Preset::Node node(const QString& kind, const QString& title, QPointF offset = {0, 40}, QSizeF size = {640, 420})
{
    Preset::Node n;
    n.kind = kind;
    n.title = title;
    n.offset = offset;
    n.size = size;
    return n;
}

// Directory iteration has no fixed order, so the names are sorted. "presets.json" then comes
// before any longer name that begins with it, which lets the tests take the set-aside file as
// entry 1.
std::vector<std::string> filesIn(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The frame lies away from the origin on purpose: a preset made from it shows whether positions
// were shifted to the preset's own origin.
Board oneTileBoard()
{
    Board b;
    b.tiles.push_back(tileAt("claude", "Claude 1", {500, 300, 640, 420}));
    return b;
}

} // namespace

TEST(PresetJson, WritesOnlyTheKeysThatHoldAValue)
{
    Preset p;
    p.name = "Team";
    p.nodes.push_back(node("claude", "Claude 1"));
    Preset::Node full = node("orchestrator", "O", {0, 40}, {360, 440});
    full.links = std::vector<QString>{"n0", "g0"};
    full.autopilot = false;
    full.lead = "n0";
    full.profile = QUuid::fromString(QStringLiteral("{0f0e0d0c-0b0a-4908-8706-050403020100}"));
    p.nodes.push_back(full);
    p.groups.push_back({"Crew", {0}, std::nullopt});
    p.groups.push_back({"Other", {1}, 3});

    const json j = PresetJson::toJson({p});
    const json& bare = j[0]["nodes"][0];
    // Comparing the whole object also proves that no further key was written, such as a null for
    // an unset prompt or link list.
    EXPECT_EQ(bare, json::parse(R"({"kind":"claude","title":"Claude 1","offset":[0,40],"size":[640,420]})"));
    const json& o = j[0]["nodes"][1];
    EXPECT_EQ(o["autopilot"], false) << "false is a value, only none leaves the key out";
    // The id was given in lower case above; the file form is upper case without braces.
    EXPECT_EQ(o["profile"], "0F0E0D0C-0B0A-4908-8706-050403020100");
    EXPECT_EQ(j[0]["groups"][0], json::parse(R"({"name":"Crew","members":[0]})"));
    EXPECT_EQ(j[0]["groups"][1]["color"], 3);
    EXPECT_EQ(j[0]["id"].get<std::string>(), p.id.toString(QUuid::WithoutBraces).toUpper().toStdString());

    // Reading back has to restore everything, ids included, and unset values must return as unset
    // rather than as false or empty.
    EXPECT_EQ(PresetJson::fromJson(j), std::vector<Preset>{p});
}

// Any fault anywhere refuses the whole file: a missing key, a wrong type, a number out of
// range, more entries than a file may hold.
TEST(PresetJson, RefusesAFileWithAnyFault)
{
    const std::string good = R"({"id":"0F0E0D0C-0B0A-4908-8706-050403020100","name":"A","nodes":[{"kind":"claude","title":"C","offset":[0,40],"size":[640,420]}],"groups":[]})";
    // The base text has to be accepted first. Otherwise every altered copy below could be refused
    // for a reason that has nothing to do with its alteration.
    ASSERT_NO_THROW(PresetJson::fromJson(json::parse("[" + good + "]")));

    // Puts an intact preset in front of the altered one, so a throw shows that one bad entry
    // refuses its good neighbour too. The text to replace must occur in the base: if it does not,
    // std::string::replace throws instead of passing the text unchanged.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string s = good;
        s.replace(s.find(from), from.size(), to);
        return "[" + good + "," + s + "]";
    };
    const std::string bad[] = {
        replaced(R"(,"groups":[])", ""),                             // no groups
        replaced(R"(,"size":[640,420])", ""),                        // a node without a size
        replaced(R"("size":[640,420])", R"("size":["640",420])"),    // a size of text
        replaced(R"("size":[640,420])", R"("size":[640,-1])"),       // a negative size
        replaced(R"("size":[640,420])", R"("size":[1e300,420])"),    // beyond any board
        replaced(R"("offset":[0,40])", R"("offset":[0])"),           // half a point
        replaced(R"("title":"C")", R"("title":7)"),                  // a number for a title
        replaced(R"("title":"C")", R"("title":"C","isolated":"yes")"),
        replaced(R"("title":"C")", R"("title":"C","links":"n0")"),
        replaced(R"("title":"C")", R"("title":"C","profile":"nobody")"),
        replaced(R"("groups":[])", R"("groups":[{"name":"G","members":[1.5]}])"),
        replaced(R"("groups":[])", R"("groups":[{"name":"G","members":[99999999999]}])"),
        replaced(R"("id":"0F0E0D0C-0B0A-4908-8706-050403020100")", R"("id":"x")"),
        "{}",
    };
    // Only std::runtime_error passes. The JSON library's own exceptions derive from std::exception
    // directly, so a type error that escaped fromJson unconverted would fail here, as would a case
    // that is not valid JSON.
    for (const std::string& text : bad)
        EXPECT_THROW(PresetJson::fromJson(json::parse(text)), std::runtime_error) << text;

    json many = json::array();
    // Counting up to and including the limit makes one preset more than is allowed.
    for (std::size_t i = 0; i <= PresetJson::kMaxPresets; ++i)
        many.push_back(json::parse(good));
    EXPECT_THROW(PresetJson::fromJson(many), std::runtime_error);
    json wide = json::parse(good);
    // The preset already has one node, so this ends two past the limit.
    for (std::size_t i = 0; i <= PresetJson::kMaxNodes; ++i)
        wide["nodes"].push_back(wide["nodes"][0]);
    EXPECT_THROW(PresetJson::fromJson(json::array({wide})), std::runtime_error);

    // Unknown keys are no fault.
    EXPECT_EQ(PresetJson::fromJson(json::parse(replaced(R"("name":"A")", R"("name":"A","later":{"x":1})"))).size(), 2u);
}

TEST(PresetStore, SavesNamesDeletesAndReadsBack)
{
    test::TempDir dir;
    // The folder "sub" does not exist yet, so the first write has to create it.
    const QString file = QString::fromStdString(dir.file("sub/presets.json"));
    {
        // The inner block destroys this store before the file is opened again, so the later checks
        // see only what reached the disk.
        PresetStore store(file);
        EXPECT_TRUE(store.saved().empty());
        EXPECT_FALSE(store.save(Board{})) << "an empty board makes no preset";
        EXPECT_FALSE(QFile::exists(file));

        ASSERT_TRUE(store.save(oneTileBoard()));
        const auto second = store.save(oneTileBoard());
        ASSERT_TRUE(second);
        EXPECT_EQ(store.saved().back().name, "Set 2");
        store.remove(second->id);
        // The number is free again once its preset is removed, because the next name is derived
        // from the presets still in the list.
        EXPECT_EQ(store.save(oneTileBoard())->name, "Set 2");
        store.remove(QUuid::createUuid());  // nobody's id: the list stays, the file is written
        EXPECT_EQ(store.saved().size(), 2u);
        EXPECT_FALSE(store.problem());
    }
    PresetStore again(file);
    ASSERT_EQ(again.saved().size(), 2u);
    EXPECT_EQ(again.saved()[0].name, "Set 1");
    EXPECT_EQ(again.saved()[1].name, "Set 2");
    // The tile stood at (500, 300). A preset stores places relative to its top-left corner, which
    // lies at (0, 40).
    EXPECT_EQ(again.saved()[0].nodes[0].offset, QPointF(0, 40));
}

TEST(PresetStore, NamesTheNextSetAfterTheLargestNumber)
{
    // Any name that ends in a number counts, whatever its words: "Team 7" leads to "Set 8". "My
    // team" has none and is passed over, and gaps are not filled: 1 and 3 give 4.
    const struct {
        std::vector<const char*> names;
        const char* next;
    } cases[] = {
        {{}, "Set 1"},
        {{"Set 1", "Set 3", "My team"}, "Set 4"},
        {{"Team 7"}, "Set 8"},
        {{"  Set   5  "}, "Set 6"},
        // A number at the limit of the integers is passed over, never wrapped round.
        {{"Set 9223372036854775807", "Set 2"}, "Set 3"},
        {{"Set 99999999999999999999"}, "Set 1"},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        std::vector<Preset> presets;
        for (const char* n : c.names) {
            Preset p;
            p.name = n;
            presets.push_back(p);
        }
        const std::string path = dir.file("presets.json");
        // The same file is rewritten for each case, and a fresh store reads it. The empty case
        // writes an empty list, not a missing file.
        test::writeFile(path, PresetJson::toJson(presets).dump());
        PresetStore store(QString::fromStdString(path));
        EXPECT_EQ(store.nextName(), c.next);
    }
}

// A file that cannot be read starts an empty list and is kept aside before the next write,
// never overwritten.
TEST(PresetStore, MovesAnUnreadableFileAsideBeforeWriting)
{
    test::TempDir dir;
    const std::string path = dir.file("presets.json");
    // This is valid JSON whose preset lacks "groups", so the refusal comes from the preset's form
    // and not from the parser.
    test::writeFile(path, R"([{"id":"0F0E0D0C-0B0A-4908-8706-050403020100","name":"A","nodes":[]}])");
    PresetStore store(QString::fromStdString(path));
    EXPECT_TRUE(store.saved().empty());
    // Only a write may move the file. Merely opening the store leaves the user's folder as it was.
    EXPECT_EQ(filesIn(dir.path()), std::vector<std::string>{"presets.json"}) << "reading moves nothing";
    // The user is told why the saved presets are missing and where they are.
    ASSERT_TRUE(store.notice());
    EXPECT_EQ(*store.notice(), "Saved presets cannot be read (a required key is missing). They stay in "
                                   + QString::fromStdString(path) + " and are set aside when a preset is next saved.");

    int told = 0;
    // Connected after the store was built, so the count covers only the change made by the save.
    QObject::connect(&store, &PresetStore::noticeChanged, &store, [&] { ++told; });
    ASSERT_TRUE(store.save(oneTileBoard()));
    const auto files = filesIn(dir.path());
    // Stops the test here if nothing was set aside, since the next lines read the second entry.
    ASSERT_EQ(files.size(), 2u);
    EXPECT_TRUE(files[1].starts_with("presets.json.bad-")) << files[1];
    EXPECT_EQ(told, 1);
    // The notice is replaced, not cleared, so the user learns the new place of the old presets.
    EXPECT_EQ(store.notice(), "Saved presets that could not be read were set aside as "
                                  + QString::fromStdString(dir.file(files[1])) + ".");
    EXPECT_EQ(test::readFile(dir.file(files[1])).find(R"("name":"A")") != std::string::npos, true);
    PresetStore reread(QString::fromStdString(path));
    // The new file holds just the preset saved now; nothing from the refused file is merged in.
    EXPECT_EQ(reread.saved().size(), 1u);

    // Once moved, later writes replace the good file as usual.
    ASSERT_TRUE(store.save(oneTileBoard()));
    // The file now on disk was written by this store, so a second save must not set it aside as
    // well.
    EXPECT_EQ(filesIn(dir.path()).size(), 2u);
}

// A file past the size bound is refused without being read, and set aside like any other.
TEST(PresetStore, RefusesAnOversizedFileUnread)
{
    test::TempDir dir;
    const std::string path = dir.file("presets.json");
    // Valid JSON (an empty list), only too large.
    test::writeFile(path, "[" + std::string(std::size_t(PresetJson::kMaxFileBytes), ' ') + "]");
    PresetStore store(QString::fromStdString(path));
    EXPECT_TRUE(store.saved().empty());
    ASSERT_TRUE(store.notice());
    EXPECT_TRUE(store.notice()->startsWith("Saved presets cannot be read (larger than 8 MB).")) << store.notice()->toStdString();

    ASSERT_TRUE(store.save(oneTileBoard()));
    EXPECT_EQ(filesIn(dir.path()).size(), 2u) << "kept aside, not overwritten";
    EXPECT_EQ(PresetStore(QString::fromStdString(path)).saved().size(), 1u);
}

TEST(PresetStore, AFailedWriteIsReported)
{
    test::TempDir dir;
    // A regular file stands where the parent folder would be, so neither the folder nor the
    // presets file can be created. Unlike permission bits, this also holds when the tests run as
    // root.
    test::writeFile(dir.file("blocker"), "a file where the folder should be");
    PresetStore store(QString::fromStdString(dir.file("blocker/presets.json")));
    QObject::connect(&store, &PresetStore::problemChanged, &store, [] {});
    // The save still returns the new preset. Its result says that the board could be captured; a
    // failed write is told through problem() alone.
    ASSERT_TRUE(store.save(oneTileBoard()));
    ASSERT_TRUE(store.problem());
    EXPECT_TRUE(store.problem()->startsWith("Presets not saved")) << store.problem()->toStdString();
}

TEST(PresetCapture, KeepsLayoutWiringAndAccountsOnly)
{
    Board b;
    EXPECT_FALSE(Preset::capture(b, "x"));

    // This tile has both the smallest x and the smallest y, so it sets the origin from which the
    // other offsets are measured.
    Tile orchestrator = tileAt("orchestrator", "Orchestrator 1", {100, 100, 360, 440});
    Tile console = tileAt("claude", "Claude 1", {900, 700, 640, 420});
    console.command = "claude";
    console.profile = QUuid::createUuid();
    console.sessionID = QUuid::createUuid();
    console.initialPrompt = "hello";
    console.worktree = "vesk/claude-1";
    Tile custom = tileAt("custom", "Runner", {100, 700, 640, 420});
    custom.command = "make watch";
    Tile note = tileAt("note", "Notes", {1600, 100, 520, 600});
    note.file = "notes/a.md";
    note.text = "content is not captured";
    // The unknown id between the two members has to vanish without disturbing the order of the
    // others.
    Board::Group g{QUuid::createUuid(), "Crew", {console.id, QUuid::createUuid(), custom.id}, 4};
    orchestrator.links = std::vector<QUuid>{console.id, g.id, QUuid::createUuid()};
    orchestrator.lead = console.id;
    orchestrator.autopilot = true;
    note.lead = QUuid::createUuid();  // a lead that is not on the board
    b.tiles = {orchestrator, console, custom, note};
    b.groups = std::vector<Board::Group>{g};

    const auto p = Preset::capture(b, "Mine");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Mine");
    ASSERT_EQ(p->nodes.size(), 4u);
    EXPECT_EQ(p->nodes[0].offset, QPointF(0, 40));
    // Measured from the corner at (100, 100) with 40 kept free above: 900 - 100 = 800 and 700 -
    // 100 + 40 = 640.
    EXPECT_EQ(p->nodes[1].offset, QPointF(800, 640));
    EXPECT_EQ(p->nodes[1].size, QSizeF(640, 420));
    // Ids become references by position: the console is tile 1, hence "n1", and the crew is the
    // first group, hence "g0".
    EXPECT_EQ(p->nodes[0].links, (std::vector<QString>{"n1", "g0"})) << "the stale id is gone";
    EXPECT_EQ(p->nodes[0].lead, "n1");
    EXPECT_EQ(p->nodes[0].autopilot, true);
    EXPECT_FALSE(p->nodes[1].command) << "an agent's command comes from the catalogue";
    EXPECT_EQ(p->nodes[1].profile, console.profile);
    // The tile's prompt, session and worktree belong to the running board. None of them carries
    // over, and having a worktree does not mark the node as isolated.
    EXPECT_FALSE(p->nodes[1].prompt);
    EXPECT_FALSE(p->nodes[1].isolated);
    // A custom tile has no catalogue entry to take its command from, so its own is kept.
    EXPECT_EQ(p->nodes[2].command, "make watch");
    EXPECT_EQ(p->nodes[3].file, "notes/a.md");
    EXPECT_FALSE(p->nodes[3].lead);
    ASSERT_EQ(p->groups.size(), 1u);
    EXPECT_EQ(p->groups[0], (Preset::Group{"Crew", {1, 2}, 4}));
}

TEST(PresetValues, CountsLanesAndMeasuresFromTheOrigin)
{
    Preset p;
    EXPECT_EQ(p.bounds(), QSizeF(0, 0));
    p.nodes = {node("orchestrator", "O", {0, 40}, {360, 440}), node("claude", "C", {440, 40}, {640, 420})};
    // Measured from (0, 0) and not from the first node, so the free 40 at the top counts: 40 + 440
    // = 480 high and 440 + 640 = 1080 wide.
    EXPECT_EQ(p.bounds(), QSizeF(1080, 480));
    EXPECT_EQ(p.agentCount(), 1);
    // Lanes are the indices of the agent nodes, not their number: the console is node 1. A shell
    // is no agent, so changing its kind below empties the list.
    EXPECT_EQ(p.lanes(), std::vector<int>{1});
    p.nodes[1].kind = "shell";
    EXPECT_EQ(p.agentCount(), 0);
    EXPECT_TRUE(p.lanes().empty());
}
