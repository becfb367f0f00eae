#include "consoles/usage_cache.h"
#include "consoles/usage_format.h"
#include "consoles/usage_index.h"
#include "consoles/usage_transcripts.h"
#include "consoles/usage_window.h"

#include "support/test_paths.h"
#include "support/test_env.h"
#include "support/qt_print.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <nlohmann/json.hpp>

namespace vesk {
void PrintTo(const Usage& x, std::ostream* os)
{
    *os << "{in " << x.input << ", out " << x.output << ", read " << x.cacheRead << ", write " << x.cacheWrite << "}";
}
} // namespace vesk

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// The rest of the last line of the session "bbbbbbbb" in the fixture, which stops in the middle.
constexpr const char* kRestOfLastLine =
    R"(tion_input_tokens":9000,"cache_read_input_tokens":9000,"output_tokens":9000,"service_tier":"standard"}},)"
    R"("requestId":"req_msg_B2","type":"assistant","uuid":"u-msg_B2","timestamp":"2025-03-08T02:00:00.000Z"})"
    "\n";

Usage u(int64_t input, int64_t output, int64_t cacheRead, int64_t cacheWrite)
{
    return Usage{input, output, cacheRead, cacheWrite};
}

// A usage line as the claude CLI writes it.
std::string line(const std::string& id, const std::string& timestamp, Usage x)
{
    const std::string idPart = id.empty() ? "" : R"("id":")" + id + R"(",)";
    return R"({"parentUuid":"p","sessionId":"s","message":{)" + idPart
        + R"("type":"message","role":"assistant","content":[{"type":"text","text":"ok"}],"usage":{"input_tokens":)"
        + std::to_string(x.input) + R"(,"cache_creation_input_tokens":)" + std::to_string(x.cacheWrite)
        + R"(,"cache_read_input_tokens":)" + std::to_string(x.cacheRead) + R"(,"output_tokens":)"
        + std::to_string(x.output) + R"(}},"type":"assistant","uuid":"u","timestamp":")" + timestamp + "\"}\n";
}

void appendBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

void setMtime(const std::string& path, time_t seconds)
{
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

QDateTime utc(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs); }

class ZoneScope {
public:
    explicit ZoneScope(const char* zone)
    {
        if (const char* old = std::getenv("TZ"))
            m_old = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope()
    {
        if (m_old)
            setenv("TZ", m_old->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> m_old;
};

// A configuration folder holding a copy of the fixture transcripts, and a fresh index (as in a
// new process, without a cache file).
class UsageTranscripts : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::copy(test::fixturePath(QStringLiteral("usage")).toStdString(), dir.path(), fs::copy_options::recursive);
        UsageIndex::detail::forget();
        fs::remove(cacheFile());
    }
    void TearDown() override
    {
        UsageIndex::detail::forget();
        fs::remove(cacheFile());
    }

    static std::string cacheFile() { return QFile::encodeName(UsageIndex::file()).toStdString(); }
    QString folder() const { return QString::fromStdString(dir.path()); }
    std::string sessionA() const { return dir.path() + "/projects/-home-me-repo/aaaaaaaa-1111-4111-8111-111111111111.jsonl"; }
    std::string sessionB() const { return dir.path() + "/projects/-home-me-other/bbbbbbbb-2222-4222-8222-222222222222.jsonl"; }
    std::string subagent() const
    {
        return dir.path() + "/projects/-home-me-other/bbbbbbbb-2222-4222-8222-222222222222/subagents/agent-5f3c.jsonl";
    }

    UsageDays days()
    {
        auto d = UsageIndex::days(folder());
        EXPECT_TRUE(d.has_value());
        return d.value_or(UsageDays{});
    }

    // What the fixture holds, by UTC day.
    static UsageDays expected()
    {
        return {{"2025-03-06", u(10, 20, 100, 5)},
                {"2025-03-07", u(1 + 100 + 10, 2 + 20, 3 + 100, 4 + 5)},
                {"2025-03-08", u(101, 201, 0, 1)}};
    }

    ZoneScope zone {"UTC"};
    test::TempDir dir;
};

} // namespace

// The fixture's lines cover what counts and what does not: a message id repeated within a
// file counts once but counts again in another file; lines without an id always count; a
// timestamp without fractional seconds, a usage object not written byte for byte as the CLI
// writes it, a fractional token count (as 0), a half-written last line and files that are not
// "*.jsonl" are left out; transcripts at any depth below "projects" count.
TEST_F(UsageTranscripts, PerDayTotalsOverSessionsAndSubagents)
{
    EXPECT_EQ(days(), expected());
    EXPECT_EQ(UsageIndex::detail::scan(sessionA()),
              (UsageDays{{"2025-03-06", u(10, 20, 100, 5)}, {"2025-03-07", u(101, 2, 3, 4)}}));
}

TEST_F(UsageTranscripts, GrownTranscriptIsReadFromWhereTheLastReadStopped)
{
    ASSERT_EQ(days(), expected());
    const std::string before = test::readFile(sessionB());
    const uint64_t resumeAt = before.rfind('\n') + 1; // the half-written line is read again

    // The half-written line is completed; a message already counted in this file comes again
    // (not counted), and a new one on a new day.
    appendBytes(sessionB(), kRestOfLastLine);
    appendBytes(sessionB(), line("msg_A1", "2025-03-08T03:00:00.000Z", u(10, 20, 100, 5)));
    appendBytes(sessionB(), line("msg_B3", "2025-03-09T00:00:01.000Z", u(5, 6, 7, 8)));
    const uint64_t read0 = UsageIndex::detail::bytesRead();
    UsageDays grown = expected();
    grown["2025-03-08"] += u(9000, 9000, 9000, 9000);
    grown["2025-03-09"] = u(5, 6, 7, 8);
    EXPECT_EQ(days(), grown);
    EXPECT_EQ(UsageIndex::detail::bytesRead() - read0, fs::file_size(sessionB()) - resumeAt);

    // The same totals as a new process that reads every transcript whole.
    UsageIndex::detail::forget();
    fs::remove(cacheFile());
    EXPECT_EQ(days(), grown);
}

TEST_F(UsageTranscripts, RewrittenTranscriptIsReadAgainFromItsStart)
{
    ASSERT_EQ(days(), expected());
    const UsageDays withoutA = {{"2025-03-07", u(10, 20, 100, 5)}, {"2025-03-08", u(101, 201, 0, 1)}};
    const struct {
        const char* what;
        std::string content;
        UsageDays expect;
    } cases[] = {
        {"shrank", line("msg_N1", "2025-03-06T12:00:00.000Z", u(1, 1, 1, 1)),
         [&] { auto d = withoutA; d["2025-03-06"] = u(1, 1, 1, 1); return d; }()},
        // Longer than before and the same bytes where the last read stopped, but another
        // start: not an append.
        {"grew with another start",
         line("msg_N9", "2025-03-06T12:00:00.000Z", u(2, 2, 2, 2)) + line("msg_N8", "2025-03-10T12:00:00.000Z", u(3, 3, 3, 3)),
         [&] { auto d = withoutA; d["2025-03-06"] = u(2, 2, 2, 2); d["2025-03-10"] = u(3, 3, 3, 3); return d; }()},
        {"replaced by a longer file",
         line("msg_N7", "2025-03-10T12:00:00.000Z", u(4, 4, 4, 4)) + test::readFile(sessionA()),
         [&] { auto d = expected(); d["2025-03-10"] = u(4, 4, 4, 4); return d; }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::writeFile(sessionA(), c.content); // in place: the same file, rewritten
        EXPECT_EQ(days(), c.expect);
    }
}

TEST_F(UsageTranscripts, CacheFileServesTheNextProcessAndFollowsTheFiles)
{
    ASSERT_EQ(days(), expected());

    // The file: absolute path to size, modification time and per-day counts.
    const auto cache = nlohmann::json::parse(test::readFile(cacheFile()));
    ASSERT_EQ(cache.size(), 3u);
    const auto& a = cache.at(sessionA());
    EXPECT_EQ(a.at("size").get<int64_t>(), int64_t(fs::file_size(sessionA())));
    struct stat st {};
    ASSERT_EQ(::stat(sessionA().c_str(), &st), 0);
    EXPECT_DOUBLE_EQ(a.at("mtime").get<double>(), double(st.st_mtim.tv_sec) - 978307200.0 + st.st_mtim.tv_nsec / 1e9);
    EXPECT_EQ(a.at("days"), nlohmann::json::parse(R"({"2025-03-06":{"input":10,"output":20,"cacheRead":100,"cacheWrite":5},
        "2025-03-07":{"input":101,"output":2,"cacheRead":3,"cacheWrite":4}})"));

    // A new process reads no transcript that did not change.
    UsageIndex::detail::forget();
    uint64_t read0 = UsageIndex::detail::bytesRead();
    EXPECT_EQ(days(), expected());
    EXPECT_EQ(UsageIndex::detail::bytesRead(), read0);

    // A transcript whose time changed is read again; only that one.
    setMtime(subagent(), st.st_mtim.tv_sec - 3600);
    EXPECT_EQ(days(), expected());
    EXPECT_EQ(UsageIndex::detail::bytesRead() - read0, fs::file_size(subagent()));

    // A deleted transcript leaves the result and the file.
    fs::remove(subagent());
    UsageDays less = expected();
    less["2025-03-08"] = u(100, 200, 0, 0);
    EXPECT_EQ(days(), less);
    EXPECT_FALSE(nlohmann::json::parse(test::readFile(cacheFile())).contains(subagent()));

    // A damaged file: everything is read again and the file written anew.
    test::writeFile(cacheFile(), "{\"" + sessionA() + "\":{\"size\":\"x\"}");
    UsageIndex::detail::forget();
    read0 = UsageIndex::detail::bytesRead();
    EXPECT_EQ(days(), less);
    EXPECT_EQ(UsageIndex::detail::bytesRead() - read0, fs::file_size(sessionA()) + fs::file_size(sessionB()));
    EXPECT_TRUE(UsageIndex::detail::decode(test::readFile(cacheFile())).has_value());
}

TEST_F(UsageTranscripts, DayKeysFollowTheZoneInForceWhenRead)
{
    {
        ZoneScope tokyo("JST-9");
        const UsageDays d = days();
        // 23:50 UTC on the 6th is the 7th in Tokyo; 2025-03-08T00:00Z and 01:00Z stay on the 8th.
        EXPECT_FALSE(d.count("2025-03-06"));
        EXPECT_EQ(d.at("2025-03-07"), u(10 + 111, 20 + 22, 100 + 103, 5 + 9));
        EXPECT_EQ(UsageIndex::dayKey(utc("2025-03-06T15:00:00.000Z")), "2025-03-07");
    }
    // Unchanged transcripts keep the keys they were read with.
    EXPECT_FALSE(days().count("2025-03-06"));
}

TEST_F(UsageTranscripts, NoProjectsFolder)
{
    fs::remove_all(dir.path() + "/projects");
    EXPECT_EQ(days(), UsageDays{});
    EXPECT_FALSE(UsageIndex::sessionReset(folder(), QDateTime::currentDateTimeUtc()));
}

TEST_F(UsageTranscripts, RequestsFromTheMainThreadShareOneScan)
{
    QObject owner;
    auto* gone = new QObject;
    std::vector<UsageDays> results;
    bool goneCalled = false;
    QEventLoop loop;
    const uint64_t read0 = UsageIndex::detail::bytesRead();
    for (int i = 0; i < 3; ++i)
        UsageIndex::daysAsync(folder(), &owner, [&](const UsageDays& d) {
            results.push_back(d);
            if (results.size() == 3)
                loop.quit();
        });
    UsageIndex::daysAsync(folder(), gone, [&](const UsageDays&) { goneCalled = true; });
    delete gone;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    QCoreApplication::processEvents();

    ASSERT_EQ(results.size(), 3u);
    for (const auto& r : results)
        EXPECT_EQ(r, expected());
    EXPECT_FALSE(goneCalled) << "a result for an object that is gone is dropped";
    const uint64_t all = fs::file_size(sessionA()) + fs::file_size(sessionB()) + fs::file_size(subagent());
    EXPECT_EQ(UsageIndex::detail::bytesRead() - read0, all) << "one scan served every request";
}

TEST(UsageTimestamps, OnlyInternetDateTimesWithFractionalSeconds)
{
    const struct {
        const char* text;
        std::optional<int64_t> ms;
    } cases[] = {
        {"2025-03-07T08:00:00.123Z", 1741334400123},
        {"2025-03-07T10:00:00.5+02:00", 1741334400500},
        {"2025-03-07T03:30:00.000123-04:30", 1741334400000},
        {"2024-02-29T00:00:00.000Z", 1709164800000},
        {"2025-03-07T08:00:00Z", std::nullopt},
        {"2025-03-07T08:00:00.Z", std::nullopt},
        {"2025-03-07 08:00:00.000Z", std::nullopt},
        {"2025-03-07T08:00:00.000", std::nullopt},
        {"2025-03-07T08:00:00.000+0200", std::nullopt},
        {"2025-02-29T08:00:00.000Z", std::nullopt},
        {"2025-03-07T24:00:00.000Z", std::nullopt},
        {"2025-03-07T08:00:00.000Zjunk", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageIndex::detail::parseTimestamp(c.text), c.ms) << c.text;
}

TEST(UsageBlocks, FiveHourBlocksStartAtTheLocalHour)
{
    const struct {
        const char* zone;
        std::vector<const char*> times;
        const char* now;
        const char* end; // nullptr: none
    } cases[] = {
        {"UTC", {"2025-03-07T15:05:00.000Z", "2025-03-07T09:10:00.000Z", "2025-03-07T14:20:00.000Z", "2025-03-07T11:40:00.000Z"},
         "2025-03-07T15:30:00.000Z", "2025-03-07T19:00:00.000Z"},
        {"UTC", {"2025-03-07T09:10:00.000Z", "2025-03-07T11:40:00.000Z", "2025-03-07T13:50:00.000Z"},
         "2025-03-07T15:30:00.000Z", nullptr},
        // A response exactly at a block's end opens the next block.
        {"UTC", {"2025-03-07T09:10:00.000Z", "2025-03-07T14:00:00.000Z"}, "2025-03-07T15:00:00.000Z",
         "2025-03-07T19:00:00.000Z"},
        // Clock hours of a zone half an hour off UTC.
        {"IST-5:30", {"2025-03-07T09:10:00.000Z"}, "2025-03-07T10:00:00.000Z", "2025-03-07T13:30:00.000Z"},
        {"UTC", {}, "2025-03-07T15:00:00.000Z", nullptr},
    };
    for (const auto& c : cases) {
        ZoneScope zone(c.zone);
        std::vector<QDateTime> times;
        for (const char* t : c.times)
            times.push_back(utc(t));
        const auto end = UsageIndex::blockEnd(times, utc(c.now));
        SCOPED_TRACE(c.now);
        if (c.end) {
            ASSERT_TRUE(end.has_value());
            EXPECT_EQ(end->toMSecsSinceEpoch(), utc(c.end).toMSecsSinceEpoch());
        } else {
            EXPECT_FALSE(end.has_value());
        }
    }
}

// The reset estimate reads transcripts changed in the last ten hours, each back to the first
// response older than that. The responses chain into different blocks depending on whether the
// one exactly ten hours old is used.
TEST(UsageBlocks, SessionResetReadsTheLastTenHours)
{
    ZoneScope zone("UTC");
    test::TempDir dir;
    const std::string projects = dir.path() + "/projects/-home-me-repo";
    fs::create_directories(projects);
    const QDateTime now = utc("2025-03-07T14:50:00.000Z");
    const time_t nowSeconds = now.toSecsSinceEpoch();

    const std::string recent = projects + "/recent.jsonl";
    std::string lines = line("m0", "2025-03-07T02:00:00.000Z", u(1, 1, 0, 0)) // older than ten hours
        + line("m1", "2025-03-07T04:50:00.000Z", u(1, 1, 0, 0));
    for (const char* t : {"2025-03-07T08:30:00.000Z", "2025-03-07T09:10:00.000Z", "2025-03-07T13:30:00.000Z"})
        lines += line("m", t, u(1, 1, 0, 0));
    // Without fractional seconds: not a response (it would open a block ending at midnight).
    lines += R"({"type":"assistant","timestamp":"2025-03-07T19:10:00Z","message":{"usage":{"input_tokens":1}}})" "\n";
    lines += line("m5", "2025-03-07T14:05:00.000Z", u(1, 1, 0, 0));
    test::writeFile(recent, lines);
    setMtime(recent, nowSeconds - 60);
    // With 04:50 the blocks are 04-09, 09-14, 14-19; without it 08-13, 13-18.
    EXPECT_EQ(UsageIndex::sessionReset(QString::fromStdString(dir.path()), now), utc("2025-03-07T19:00:00.000Z"));

    // A transcript last changed exactly ten hours ago is not read.
    test::writeFile(recent, line("m", "2025-03-07T14:30:00.000Z", u(1, 1, 0, 0)));
    setMtime(recent, nowSeconds - 36000);
    EXPECT_FALSE(UsageIndex::sessionReset(QString::fromStdString(dir.path()), now));
    setMtime(recent, nowSeconds - 35999);
    EXPECT_EQ(UsageIndex::sessionReset(QString::fromStdString(dir.path()), now), utc("2025-03-07T19:00:00.000Z"));
}

TEST(UsageFormat, ShortCounts)
{
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},         {999, "999"},         {-5, "-5"},         {1000, "1.0k"},    {1260, "1.3k"},
        {1500, "1.5k"},   {999949, "999.9k"},   {999999, "1.0M"},   {1000000, "1.0M"}, {2000000, "2.0M"},
        {1234567890, "1234.6M"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFormat::shortCount(c.value), QString::fromUtf8(c.text)) << c.value;
}

TEST(UsageFormat, Streaks)
{
    const std::set<QString> active = {"2025-03-01", "2025-03-02", "2025-03-03", "2025-03-05", "not a day"};
    const struct {
        QDate today;
        std::pair<int, int> expect;
    } cases[] = {
        {QDate(2025, 3, 6), {1, 3}}, // nothing yet today: counted from yesterday
        {QDate(2025, 3, 7), {0, 3}},
        {QDate(2025, 3, 4), {3, 3}},
        {QDate(2025, 3, 5), {1, 3}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(UsageFormat::streaks(active, c.today), c.expect) << c.today.toString().toStdString();
    // Across the end of a month and a year.
    EXPECT_EQ(UsageFormat::streaks({"2024-12-31", "2025-01-01", "2025-02-28", "2025-03-01"}, QDate(2025, 3, 1)),
              std::make_pair(2, 2));
    EXPECT_EQ(UsageFormat::streaks({}, QDate(2025, 3, 1)), std::make_pair(0, 0));
}

TEST(UsageFormat, PanelTexts)
{
    const QDate today(2025, 3, 7);
    const QString ellipsis = QString(QChar(0x2026));
    const struct {
        const char* what;
        std::optional<UsageDays> days;
        UsageFormat::Summary expect;
    } cases[] = {
        {"loading", std::nullopt, {ellipsis, "", ellipsis, ellipsis, ellipsis, ellipsis, ellipsis}},
        {"no transcripts", UsageDays{}, {"0", "+ 0 from cache", "0", "0", "—", "0 d (longest 0)", "0"}},
        {"only days without counted tokens", UsageDays{{"2025-03-05", u(0, 0, 500, 0)}},
         {"0", "+ 0 from cache", "0", "0", "0 · 2025-03-05", "0 d (longest 0)", "0"}},
        {"active days",
         UsageDays{{"2025-03-05", u(1000000, 200000, 0, 3000)},
                   {"2025-03-06", u(10, 0, 0, 0)},
                   {"2025-03-07", u(1200, 300, 1500000, 34)}},
         {"1.5k", "+ 1.5M from cache", "300", "1.2M", "1.2M · 2025-03-05", "3 d (longest 3)", "3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto s = UsageFormat::summary(c.days, today);
        EXPECT_EQ(s.today, c.expect.today);
        EXPECT_EQ(s.todaySub, c.expect.todaySub);
        EXPECT_EQ(s.outputToday, c.expect.outputToday);
        EXPECT_EQ(s.total, c.expect.total);
        EXPECT_EQ(s.peak, c.expect.peak);
        EXPECT_EQ(s.streak, c.expect.streak);
        EXPECT_EQ(s.activeDays, c.expect.activeDays);
    }
}

TEST(UsageFormat, HeatmapWeeksAndShades)
{
    // 2025-03-10 is a Monday, 2025-03-16 a Sunday.
    for (const auto& [today, lastColumn] : {std::pair{QDate(2025, 3, 10), 1}, std::pair{QDate(2025, 3, 16), 7}}) {
        const auto cells = UsageFormat::heatCells(today);
        ASSERT_EQ(cells.size(), size_t(52 * 7 + lastColumn));
        EXPECT_EQ(cells.front().column, 0);
        EXPECT_EQ(cells.front().row, 0);
        EXPECT_EQ(cells.front().key, "2024-03-11") << "the Monday 52 weeks before this week's";
        EXPECT_EQ(cells.back().column, 52);
        EXPECT_EQ(cells.back().row, lastColumn - 1);
        EXPECT_EQ(cells.back().key, UsageIndex::dayKey(QDateTime(today, QTime(12, 0))));
    }

    EXPECT_EQ(UsageFormat::heatScale({{"2025-03-01", 1}}), 1);
    EXPECT_EQ(UsageFormat::heatScale({{"2025-03-01", 1}, {"2025-03-02", 40}}), 40);
    EXPECT_DOUBLE_EQ(*UsageFormat::heatOpacity(1, 1), 1.0);
    EXPECT_DOUBLE_EQ(*UsageFormat::heatOpacity(10, 40), 0.625);
    EXPECT_FALSE(UsageFormat::heatOpacity(0, 40));
}
