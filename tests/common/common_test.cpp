#include "common/event_bus.h"
#include "common/settings.h"
#include "common/std/atomic_file.h"
#include "common/std/json_writer.h"
#include "support/fifo_watch.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QObject>
#include <QThread>
#include <QVariantMap>
#include <cmath>
#include <limits>
#include <map>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace vesk;
using nlohmann::json;

TEST(JsonWriter, PrettySortedEscapedForm)
{
    json doc = {{"zoom", 1.0}, {"origin", {12000.0, 0.5}}, {"path", "/a b/ü"}, {"n", -3},
                {"empty", json::array()}, {"obj", json::object()}, {"flag", true}};
    const auto text = writeJson(doc);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              "{\n"
              "  \"empty\" : [],\n"
              "  \"flag\" : true,\n"
              "  \"n\" : -3,\n"
              "  \"obj\" : {},\n"
              "  \"origin\" : [\n"
              "    12000,\n"
              "    0.5\n"
              "  ],\n"
              "  \"path\" : \"\\/a b\\/\xC3\xBC\",\n"
              "  \"zoom\" : 1\n"
              "}");
    EXPECT_EQ(json::parse(*text), doc);
}

TEST(JsonWriter, NumbersAndControlCharacters)
{
    struct Case { json value; std::string text; };
    const Case cases[] = {
        {0.1, "0.1"}, {1e300, "1e+300"}, {-0.0, "-0"}, {12000.0, "12000"}, {3.25, "3.25"},
        {"a\"b\\c\n\t\x01", "\"a\\\"b\\\\c\\n\\t\\u0001\""}, {json(nullptr), "null"},
    };
    for (const auto& c : cases) {
        const auto text = writeJson(c.value, {.pretty = false});
        ASSERT_TRUE(text);
        EXPECT_EQ(*text, c.text);
    }
    EXPECT_EQ(*writeJson(json{{"u", "a/b"}}, {.pretty = false, .escapeSlash = false}), "{\"u\":\"a/b\"}");
}

TEST(JsonWriter, NonFiniteFailsTheWholeWrite)
{
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity()})
        EXPECT_FALSE(writeJson(json{{"a", {1, {{"b", bad}}}}}));
}

TEST(AtomicFile, ReplacesKeepsModeAndWritesThroughLinks)
{
    test::TempDir dir;
    const std::string target = dir.file("settings.json");
    std::string err;
    ASSERT_TRUE(writeFileAtomic(target, "one", &err, {.mode = 0600})) << err;
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    ::chmod(target.c_str(), 0640);
    ASSERT_TRUE(writeFileAtomic(target, "two", &err));
    ::stat(target.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(*readFile(target), "two");

    // The user's own file behind their own link is written through it.
    const std::string link = dir.file("link.json");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
    ASSERT_TRUE(writeFileAtomic(link, "three", &err, usersOwnFile()));
    struct stat lst {};
    ASSERT_EQ(::lstat(link.c_str(), &lst), 0);
    EXPECT_TRUE(S_ISLNK(lst.st_mode));
    EXPECT_EQ(*readFile(target), "three");
}

// Any other write replaces a link at its path: the file the link names (a regular file, a named
// pipe) stays as it was, and the path is a regular file afterwards.
TEST(AtomicFile, ALinkAtThePathIsReplacedNeverWrittenThrough)
{
    test::TempDir dir;
    test::TempDir elsewhere;
    const std::string target = elsewhere.file("precious");
    test::writeFile(target, "keep");
    test::FifoWatch pipe(elsewhere.file("pipe"));
    for (const AtomicWriteOptions& options : {AtomicWriteOptions{}, privateFile()}) {
        for (const std::string& to : {target, pipe.path()}) {
            SCOPED_TRACE(to);
            const std::string link = dir.file("link.json");
            ::unlink(link.c_str());
            ASSERT_EQ(::symlink(to.c_str(), link.c_str()), 0);
            std::string err;
            ASSERT_TRUE(writeFileAtomic(link, "mine", &err, options)) << err;
            struct stat st {};
            ASSERT_EQ(::lstat(link.c_str(), &st), 0);
            EXPECT_TRUE(S_ISREG(st.st_mode));
            EXPECT_EQ(*readFile(link), "mine");
        }
    }
    EXPECT_EQ(*readFile(target), "keep");
    EXPECT_FALSE(pipe.opened());
    EXPECT_TRUE(pipe.untouched());
}

TEST(AtomicFile, FailureLeavesOldFileAndNoTemporary)
{
    test::TempDir dir;
    const std::string target = dir.file("board.json");
    ASSERT_TRUE(writeFileAtomic(target, "old"));

    std::string err;
    bool written = true;
    {
        test::FileSizeLimit limit;
        ASSERT_TRUE(limit.active());
        written = writeFileAtomic(target, std::string(64, 'x'), &err);
    }

    EXPECT_FALSE(written);
    EXPECT_NE(err.find("cannot write"), std::string::npos) << err;
    EXPECT_EQ(*readFile(target), "old");
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 1u); // the temporary file is gone

    // A folder that does not exist fails cleanly too.
    EXPECT_FALSE(writeFileAtomic(dir.file("missing/board.json"), "x", &err));
}

TEST(AtomicFile, WithoutReplaceMakesANewFileButLeavesWhatStandsThere)
{
    test::TempDir dir;
    const std::string fresh = dir.file("fresh.png");
    std::string err;
    ASSERT_TRUE(writeFileAtomic(fresh, "new", &err, {.mode = 0600, .replace = false})) << err;
    EXPECT_EQ(*readFile(fresh), "new");
    struct stat st {};
    ASSERT_EQ(::stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A file, or a link (even one leading nowhere), at the path stays as it was.
    const std::string dangling = dir.file("dangling.png");
    ASSERT_EQ(::symlink(dir.file("nowhere").c_str(), dangling.c_str()), 0);
    for (const std::string& path : {fresh, dangling}) {
        EXPECT_FALSE(writeFileAtomic(path, "other", &err, {.replace = false})) << path;
        EXPECT_NE(err.find("cannot create"), std::string::npos) << err;
    }
    EXPECT_EQ(*readFile(fresh), "new");
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere")));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 2u); // no temporary file is left
}

TEST(AtomicFile, NeverOpensOrReplacesWhatIsNotARegularFile)
{
    test::TempDir dir;
    test::FifoWatch pipe(dir.file("pipe"));
    const std::string link = dir.file("link.json");
    ASSERT_EQ(::symlink(pipe.path().c_str(), link.c_str()), 0);
    const std::string folder = dir.file("folder");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    for (const std::string& path : {pipe.path(), link, folder, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(readFile(path));
        if (path == "/dev/null") continue; // never replaced, even by a regression
        std::string err;
        EXPECT_FALSE(writeFileAtomic(path, "x", &err, usersOwnFile()));
        EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    }
    EXPECT_FALSE(pipe.opened());
    EXPECT_TRUE(pipe.untouched());
    struct stat st {};
    ASSERT_EQ(::lstat(link.c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path()))
        ++entries;
    EXPECT_EQ(entries, 3u); // no temporary file left behind

    // A link that leads nowhere is replaced by the file, as before.
    const std::string dangling = dir.file("dangling.json");
    ASSERT_EQ(::symlink("nowhere", dangling.c_str()), 0);
    ASSERT_TRUE(writeFileAtomic(dangling, "new", nullptr, usersOwnFile()));
    EXPECT_EQ(*readFile(dangling), "new");
}

namespace {
// Events that only these tests post.
struct TestNumber {
    static constexpr char name[] = "VeskTestNumber";
    using Payload = int;
};
struct TestOther {
    static constexpr char name[] = "VeskTestOther";
    using Payload = int;
};
struct TestBare {
    static constexpr char name[] = "VeskTestBare";
    using Payload = void;
};

// Posting checks the payload against the event's declaration.
template <class E, class... P>
concept Postable = requires(EventBus& bus, P... payload) { bus.template post<E>(payload...); };
static_assert(Postable<Events::WirePulse, Events::WirePulse::Payload>);
static_assert(!Postable<Events::TileStatusChanged, QVariant>);
static_assert(!Postable<Events::WirePulse, QVariantMap>);
static_assert(Postable<Events::SpawnerChanged>);
static_assert(!Postable<Events::SpawnerChanged, QUuid>);
static_assert(!Postable<Events::LocalServer>);
} // namespace

TEST(EventBus, DeliversInOrderAndDropsDeadObservers)
{
    auto& bus = EventBus::shared();
    std::vector<int> seen;
    auto* ctx = new QObject;
    const int plain = bus.observe<TestNumber>(nullptr, [&](int v) { seen.push_back(v); });
    bus.observe<TestNumber>(ctx, [&](int v) { seen.push_back(v * 10); });
    const int bare = bus.observe<TestBare>(nullptr, [&] { seen.push_back(-1); });
    bus.post<TestNumber>(2);
    delete ctx;
    bus.post<TestNumber>(3);
    bus.post<TestOther>(5);
    bus.post<TestBare>();
    EXPECT_EQ(seen, (std::vector<int>{2, 20, 3, -1}));
    EXPECT_EQ(bus.observerCount<TestNumber>(), 1);
    bus.remove(plain);
    bus.remove(bare);
    bus.post<TestNumber>(4);
    EXPECT_EQ(seen.size(), 4u);
    EXPECT_EQ(bus.observerCount<TestNumber>(), 0);
}

// A post from a worker thread reaches the observers on the main thread, in posting order, with
// its payload intact after the worker is gone; the worker itself runs no observer.
TEST(EventBus, PostFromAWorkerIsDeliveredOnTheMainThread)
{
    auto& bus = EventBus::shared();
    QThread* const main = QThread::currentThread();
    std::vector<std::pair<Events::WirePulse::Payload, QThread*>> seen;
    QObject context;
    bus.observe<Events::WirePulse>(&context, [&](const Events::WirePulse::Payload& pulse) {
        seen.emplace_back(pulse, QThread::currentThread());
    });
    const QUuid from = QUuid::createUuid();
    const QUuid to = QUuid::createUuid();
    std::thread worker([&] {
        bus.post<Events::WirePulse>({from, to});
        bus.post<Events::WirePulse>({to, std::nullopt});
    });
    worker.join();
    EXPECT_TRUE(seen.empty());
    ASSERT_TRUE(test::waitFor([&] { return seen.size() == 2; }));
    EXPECT_EQ(seen[0].first, (Events::WirePulse::Payload{from, to}));
    EXPECT_EQ(seen[1].first, (Events::WirePulse::Payload{to, std::nullopt}));
    EXPECT_EQ(seen[0].second, main);
    EXPECT_EQ(seen[1].second, main);
}

// Posts from several workers in bursts, while the main thread turns no loop: each arrives once,
// on the main thread, in the order its worker posted it.
TEST(EventBus, BurstsFromSeveralWorkersArriveWholeAndInOrder)
{
    auto& bus = EventBus::shared();
    QThread* const main = QThread::currentThread();
    constexpr int kWorkers = 4, kPosts = 500;
    std::vector<QUuid> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.push_back(QUuid::createUuid());
    std::map<QUuid, std::vector<uint>> seen;
    int elsewhere = 0;
    QObject context;
    bus.observe<Events::WirePulse>(&context, [&](const Events::WirePulse::Payload& pulse) {
        if (QThread::currentThread() != main)
            ++elsewhere;
        seen[pulse.from].push_back(pulse.to ? pulse.to->data1 : ~0u);
    });
    std::vector<std::thread> threads;
    for (int w = 0; w < kWorkers; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kPosts; ++i) {
                bus.post<Events::WirePulse>({workers[w], QUuid(uint(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)});
                if (i % 100 == 99)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the next burst
            }
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE(test::waitFor([&] {
        std::size_t n = 0;
        for (const auto& [from, list] : seen)
            n += list.size();
        return n >= std::size_t(kWorkers * kPosts);
    }));
    QCoreApplication::processEvents();  // nothing more may come
    EXPECT_EQ(elsewhere, 0);
    ASSERT_EQ(seen.size(), std::size_t(kWorkers));
    std::vector<uint> expected(kPosts);
    for (int i = 0; i < kPosts; ++i)
        expected[i] = uint(i);
    for (const QUuid& w : workers)
        EXPECT_EQ(seen[w], expected);
}

TEST(Settings, ReplaceALinkPlantedAtTheirPathInsteadOfWritingThroughIt)
{
    // A link where the settings file belongs, to a file outside the data folder: it is neither
    // read nor written through; the first change puts a file of our own in its place.
    test::TempDir outside;
    const std::string target = outside.file("victim.ini");
    const std::string victim = "[General]\nkeep=me\n";
    test::writeFile(target, victim);
    const std::string path = test::dataRoot() + "/settings.ini";
    std::filesystem::remove(path);  // what a test before left there
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);

    auto& settings = Settings::shared();
    EXPECT_FALSE(settings.value("keep").isValid()) << "read through the link";
    settings.setValue("miniMap", true);
    QCoreApplication::processEvents();  // whatever a settings object defers to the loop

    EXPECT_EQ(test::readFile(target), victim);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode)) << "the link is still there";
    EXPECT_NE(test::readFile(path).find("miniMap=true"), std::string::npos) << test::readFile(path);
    EXPECT_TRUE(settings.boolValue("miniMap"));
}

TEST(Settings, ChangesReachTheFileAtOnceAndKeepAnotherProcesssChanges)
{
    const std::string path = test::dataRoot() + "/settings.ini";
    test::writeFile(path, "[General]\nliveStatus=true\n");
    auto& settings = Settings::shared();
    settings.setValue("miniMap", true);
    EXPECT_NE(test::readFile(path).find("miniMap=true"), std::string::npos);
    // Another process writes its own change; the next change here keeps it.
    const std::string other = test::readFile(path) + "hintsHidden=true\n";
    test::writeFile(path, other);
    settings.setValue("liveStatus", false);
    const std::string now = test::readFile(path);
    EXPECT_NE(now.find("hintsHidden=true"), std::string::npos) << now;
    EXPECT_NE(now.find("liveStatus=false"), std::string::npos) << now;
    EXPECT_NE(now.find("miniMap=true"), std::string::npos) << now;
    EXPECT_TRUE(settings.boolValue("hintsHidden"));
    // Another process turns a key off that was set on here; turned on here again, it is written.
    test::writeFile(path, "[General]\nminiMap=false\n");
    settings.setValue("miniMap", true);
    EXPECT_NE(test::readFile(path).find("miniMap=true"), std::string::npos) << test::readFile(path);
}

TEST(Settings, SignalsOnlyRealChangesAlsoForValuesReadFromTheFile)
{
    // The stored file keeps booleans as text; setting the same value again is no change.
    test::writeFile(test::dataRoot() + "/settings.ini", "[General]\nliveStatus=true\n");
    auto& settings = Settings::shared();
    std::vector<QString> changed;
    QObject receiver;  // the connection ends with the test
    QObject::connect(&settings, &Settings::changed, &receiver, [&](const QString& key) { changed.push_back(key); });
    settings.setValue("liveStatus", true);
    EXPECT_TRUE(changed.empty());
    settings.setValue("liveStatus", false);
    settings.setValue("liveStatus", false);
    settings.setValue("miniMap", true);
    EXPECT_EQ(changed, (std::vector<QString>{"liveStatus", "miniMap"}));
    EXPECT_FALSE(settings.boolValue("liveStatus", true));
}
