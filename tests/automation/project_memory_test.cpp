// The project-memory store: repository keys, the memory files (read once, written through,
// an unreadable file moved aside, a failed write reported) and the briefing text.
#include "automation/project_memory.h"
#include "support/test_env.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

using namespace vesk;

namespace {

Fact fact(Fact::Kind kind, const QString& text) { return Fact{QUuid::createUuid(), kind, text}; }

QStringList asideFiles(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.bad-*")}, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
}

} // namespace

TEST(MemoryKey, RepositoryPathsToKeys)
{
    EXPECT_EQ(MemoryStore::key(std::nullopt), "all");
    // The digest of the path without the folder URL's trailing "/".
    EXPECT_EQ(MemoryStore::key(QUrl(QStringLiteral("file:///home/me/my%20repo/"))), "6db886d6f51345ddf1d199b1");
    EXPECT_EQ(MemoryStore::key(QUrl::fromLocalFile(QStringLiteral("/home/me/my repo"))), "6db886d6f51345ddf1d199b1");
    const QString key = MemoryStore::key(QUrl::fromLocalFile(QStringLiteral("/srv/x/")));
    EXPECT_EQ(key.size(), 24);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(key).hasMatch()) << key.toStdString();

    // "." and ".." are resolved by text; links are not followed.
    EXPECT_EQ(MemoryStore::key(QUrl::fromLocalFile(QStringLiteral("/home/me/x/../my repo/./"))),
              "6db886d6f51345ddf1d199b1");
    test::TempDir tmp;
    const QString real = QString::fromStdString(tmp.file("real"));
    const QString link = QString::fromStdString(tmp.file("link"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_EQ(::symlink(real.toLocal8Bit().constData(), link.toLocal8Bit().constData()), 0);
    EXPECT_NE(MemoryStore::key(QUrl::fromLocalFile(real)), MemoryStore::key(QUrl::fromLocalFile(link)));
}

// Facts written are read back in order, by this store and by a later run; the file is one
// array of {"id", "kind", "text"} objects; every set raises the version by one.
TEST(MemoryStoreFiles, WriteAndReadBack)
{
    test::TempDir tmp;
    const QString dir = QString::fromStdString(tmp.file("Memory"));
    MemoryStore store(dir);
    EXPECT_TRUE(store.facts("0123456789abcdef01234567").empty());

    const std::vector<Fact> facts = {fact(Fact::Kind::gotchas, "Never edit \"gen/\"."),
                                     fact(Fact::Kind::architecture, "One process, one event loop."),
                                     fact(Fact::Kind::commands, "scripts/build -j2 \u2014 then ctest")};
    QSignalSpy spy(&store, &MemoryStore::changed);
    EXPECT_TRUE(store.set(facts, "0123456789abcdef01234567"));
    EXPECT_EQ(store.version(), 1);
    EXPECT_EQ(store.facts("0123456789abcdef01234567"), facts);
    EXPECT_TRUE(store.set(facts, "0123456789abcdef01234567"));
    EXPECT_EQ(store.version(), 2) << "unchanged lists count too";
    EXPECT_EQ(spy.count(), 2);

    const std::string bytes = test::readFile(store.file("0123456789abcdef01234567").toStdString());
    const auto json = nlohmann::json::parse(bytes);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(bytes.find('\n'), std::string::npos) << "not pretty-printed";
    EXPECT_EQ(bytes.rfind("[{\"id\":\"" + facts[0].id.toString(QUuid::WithoutBraces).toUpper().toStdString() +
                              "\",\"kind\":\"gotchas\",\"text\":",
                          0),
              0u)
        << bytes;
    EXPECT_EQ(json[2]["kind"], "commands");

    // Another run reads the file; lower-case ids are read too.
    MemoryStore later(dir);
    EXPECT_EQ(later.facts("0123456789abcdef01234567"), facts);
    std::string lower = bytes;
    std::transform(lower.begin(), lower.begin() + 46, lower.begin(), ::tolower);
    test::writeFile(store.file("all").toStdString(), lower);
    EXPECT_EQ(MemoryStore(dir).facts("all"), facts);
}

// A file that is not a list of valid facts reads as empty (as a whole), is kept as it was
// until the next write, and that write moves it aside instead of overwriting it.
TEST(MemoryStoreFiles, UnreadableFilesAreMovedAsideBeforeTheNextWrite)
{
    const std::string good = R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"context","text":"ok"})";
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"unknown kind", "[" + good + R"(,{"id":"7F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"lore","text":"x"}])"},
        {"missing text", R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"context"}])"},
        {"bad id", R"([{"id":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","kind":"context","text":"x"}])"},
        {"text not a string", R"([{"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","kind":"context","text":1}])"},
        {"object", "{}"},
        {"cut short", "[" + good},
        {"not UTF-8 JSON", "\xff\xfe[]"},
    };
    for (const auto& c : cases) {
        test::TempDir tmp;
        const QString dir = QString::fromStdString(tmp.path());
        MemoryStore store(dir);
        test::writeFile(store.file("all").toStdString(), c.bytes);
        EXPECT_TRUE(store.facts("all").empty()) << c.name;
        EXPECT_TRUE(asideFiles(dir).isEmpty()) << c.name << ": reading leaves the file alone";

        const std::vector<Fact> fresh = {fact(Fact::Kind::context, "fresh")};
        ASSERT_TRUE(store.set(fresh, "all")) << c.name;
        const QStringList aside = asideFiles(dir);
        ASSERT_EQ(aside.size(), 1) << c.name;
        EXPECT_TRUE(aside[0].startsWith("all.json.bad-")) << aside[0].toStdString();
        EXPECT_EQ(test::readFile(tmp.file(aside[0].toStdString())), c.bytes) << c.name;
        EXPECT_EQ(MemoryStore(dir).facts("all"), fresh) << c.name;

        // Only once: the next write replaces the good file.
        ASSERT_TRUE(store.set({}, "all"));
        EXPECT_EQ(asideFiles(dir).size(), 1) << c.name;
    }

    // A folder in the file's place cannot be read either; it is moved aside whole.
    test::TempDir tmp;
    MemoryStore store(QString::fromStdString(tmp.path()));
    ASSERT_TRUE(QDir().mkpath(store.file("all") + "/inside"));
    EXPECT_TRUE(store.facts("all").empty());
    EXPECT_TRUE(store.set({fact(Fact::Kind::context, "x")}, "all"));
    EXPECT_TRUE(QFileInfo(store.file("all")).isFile());
    EXPECT_EQ(asideFiles(QString::fromStdString(tmp.path())).size(), 1);
}

// A write that fails is reported (and not presented as saved) until a write succeeds; the
// list stays in memory for the run.
TEST(MemoryStoreFiles, FailedWritesAreReported)
{
    test::TempDir tmp;
    const std::string blocker = tmp.file("Memory");
    test::writeFile(blocker, "a file where the folder should be");
    MemoryStore store(QString::fromStdString(blocker));
    const std::vector<Fact> facts = {fact(Fact::Kind::structure, "Sources live in src/.")};

    QSignalSpy spy(&store, &MemoryStore::changed);
    EXPECT_FALSE(store.set(facts, "all"));
    ASSERT_TRUE(store.saveError("all").has_value());
    EXPECT_FALSE(store.saveError("all")->isEmpty());
    EXPECT_FALSE(store.saveError("other").has_value());
    EXPECT_EQ(store.facts("all"), facts);
    EXPECT_EQ(store.version(), 1);
    EXPECT_TRUE(spy.contains(QVariantList{QVariant::fromValue(MemoryStore::Field::saveError)}));

    ASSERT_EQ(::unlink(blocker.c_str()), 0);
    EXPECT_TRUE(store.set(facts, "all"));
    EXPECT_FALSE(store.saveError("all").has_value());
    EXPECT_EQ(MemoryStore(QString::fromStdString(blocker)).facts("all"), facts);
}

TEST(MemoryBriefing, HeaderLinesAndBudget)
{
    const QString header = "Background context about the shop project \u2014 not a task. Keep it in mind and reply only \"OK\".\n";
    EXPECT_EQ(header.size(), 89 + 4) << "the em dash is one character";
    EXPECT_EQ(MemoryStore::briefing({}, "shop", 3400), header);

    const std::vector<Fact> facts = {fact(Fact::Kind::commands, "make test"), fact(Fact::Kind::context, "B")};
    EXPECT_EQ(MemoryStore::briefing(facts, "shop", 3400), header + "- [commands] make test\n- [context] B\n");

    // The budget: header + lines + 60 within the limit; the two lines are 23 and 14 characters.
    const int exact = 93 + 23 + 14 + 60;
    EXPECT_EQ(MemoryStore::briefing(facts, "shop", exact), header + "- [commands] make test\n- [context] B\n");
    EXPECT_EQ(MemoryStore::briefing(facts, "shop", exact - 1),
              header + "- [commands] make test\n(1 more facts omitted for length)");

    // A fact too long for the budget is counted; a shorter one after it still goes in.
    // Characters count as the user sees them: a flag or a toned thumb is one.
    const std::vector<Fact> mixed = {fact(Fact::Kind::gotchas, QString(3300, 'x')),
                                     fact(Fact::Kind::context, "\U0001F44D\U0001F3FD ok"),
                                     fact(Fact::Kind::architecture, QString(3300, 'y'))};
    EXPECT_EQ(MemoryStore::briefing(mixed, "shop", 3400),
              header + "- [context] \U0001F44D\U0001F3FD ok\n(2 more facts omitted for length)");
    const int tight = 93 + 17 + 60;  // "- [context] 👍🏽 ok\n" is 17 characters
    EXPECT_TRUE(MemoryStore::briefing({mixed[1]}, "shop", tight).endsWith("ok\n"));
    EXPECT_TRUE(MemoryStore::briefing({mixed[1]}, "shop", tight - 1).endsWith("(1 more facts omitted for length)"));
}
