/*
 * Checks the token usage panel and the chip that opens it against transcripts written to disk for
 * the test. The fixture points CLAUDE_CONFIG_DIR at a temporary folder holding two usage lines,
 * then reloads the shared profiles, so views must be built after SetUp. Results arrive through the
 * event loop: a test reads the placeholder texts first, waits for the loaded signal, then compares
 * the labels found by object name. The later tests cover switching accounts, overlapping requests,
 * the chip's label and where its panel opens.
 */
#include "consoles/ui/usage_view.h"

#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"
#include "consoles/profiles.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace vesk;
namespace fs = std::filesystem;

namespace {

// Builds one JSONL transcript line. The parameters put cacheRead before cacheWrite while the JSON
// has cache creation first, so swapping two arguments compiles and silently changes the expected
// figures.
std::string usageLine(const QDateTime& at, const std::string& id, int input, int output, int cacheRead, int cacheWrite)
{
    // The UTC conversion makes the ISO text end in Z, so the reader needs no knowledge of the
    // local zone.
    const std::string ts = at.toUTC().toString(Qt::ISODateWithMs).toStdString();
    return R"({"type":"assistant","message":{"id":")" + id + R"(","role":"assistant","usage":{"input_tokens":)"
        + std::to_string(input) + R"(,"cache_creation_input_tokens":)" + std::to_string(cacheWrite)
        + R"(,"cache_read_input_tokens":)" + std::to_string(cacheRead) + R"(,"output_tokens":)"
        + std::to_string(output) + R"(}},"timestamp":")" + ts + "\"}\n";
}

// The main account is a configuration folder of its own with two days of usage: today and
// ten days ago. Extra accounts have no transcripts.
class UsagePanel : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("CLAUDE_CONFIG_DIR", main.path().c_str(), 1);
        fs::create_directories(main.path() + "/projects/-home-me-repo");
        const QDateTime now = QDateTime::currentDateTime();
        test::writeFile(main.path() + "/projects/-home-me-repo/s.jsonl",
                        usageLine(now.addDays(-10), "m1", 1500000, 500000, 0, 0)
                            + usageLine(now, "m2", 1200, 300, 1500000, 34));
        // Profiles left on disk would add accounts and with them buttons, so the folder goes
        // before reload() reads the list again.
        fs::remove_all(QFile::encodeName(Profiles::root()).toStdString());
        Profiles::shared().reload();
        UsageIndex::detail::forget();
    }
    void TearDown() override
    {
        unsetenv("CLAUDE_CONFIG_DIR");
        fs::remove_all(QFile::encodeName(Profiles::root()).toStdString());
        Profiles::shared().reload();
    }

    // The name must belong to an existing label, since the result is dereferenced directly.
    static QString text(const UsageView& v, const char* name) { return v.findChild<QLabel*>(name)->text(); }

    // Returns at once when days are already there, because a loaded signal sent before the spy
    // existed would never be counted. A failed ASSERT leaves only this helper; the calling test
    // carries on.
    static void waitLoaded(UsageView& v)
    {
        QSignalSpy loaded(&v, &UsageView::loaded);
        ASSERT_TRUE(v.days().has_value() || loaded.wait(10000));
    }

    // As a member it outlives TearDown, so the variable is unset while the folder object still
    // exists.
    test::TempDir main;
};

} // namespace

TEST_F(UsagePanel, ShowsTheMainAccountsFigures)
{
    UsageView view;
    EXPECT_EQ(view.width(), 520);
    EXPECT_TRUE(view.findChildren<PillButton*>().isEmpty()) << "one account: no account buttons";

    view.show();
    const QString ellipsis(QChar(0x2026));
    // These placeholders are read before waitLoaded runs the event loop that brings the result in.
    EXPECT_EQ(text(view, "today"), ellipsis);
    EXPECT_EQ(text(view, "todaySub"), QString());
    EXPECT_EQ(text(view, "peak"), ellipsis);

    waitLoaded(view);
    const QString tenDaysAgo = UsageIndex::dayKey(QDateTime::currentDateTime().addDays(-10));
    // Input, output and cache writes count: 1200 + 300 + 34 = 1534, shown as 1.5k. The 1,500,000
    // cache reads appear only in the line beneath.
    EXPECT_EQ(text(view, "today"), "1.5k");
    EXPECT_EQ(text(view, "todaySub"), "+ 1.5M from cache");
    EXPECT_EQ(text(view, "outputToday"), "300");
    EXPECT_EQ(text(view, "total"), "2.0M");
    EXPECT_EQ(text(view, "peak"), "2.0M · " + tenDaysAgo);
    // Today and ten days ago are not adjacent, so two active days still give a longest streak of
    // 1.
    EXPECT_EQ(text(view, "streak"), "1 d (longest 1)");
    EXPECT_EQ(text(view, "activeDays"), "2");

    // The heatmap: the busiest day at full accent, today's 1534 of 2,000,000 faint, others grey.
    auto* heatmap = view.findChild<Heatmap*>();
    ASSERT_NE(heatmap, nullptr);
    EXPECT_EQ(heatmap->height(), 76);
    EXPECT_EQ(heatmap->accessibleName(), "Activity heatmap for 12 months");
    int grey = 0;
    const QString today = UsageIndex::dayKey(QDateTime::currentDateTime());
    for (const auto& cell : heatmap->cells(QDate::currentDate())) {
        if (cell.key == tenDaysAgo) {
            EXPECT_EQ(cell.color.rgb(), Theme::accent().rgb());
            EXPECT_FLOAT_EQ(cell.color.alphaF(), 1.0f);
        } else if (cell.key == today) {
            // The square root lifts small days: 1534 / 2,000,000 gives about 0.028, times 0.75
            // plus 0.25 is about 0.27 alpha.
            EXPECT_NEAR(cell.color.alphaF(), std::sqrt(1534.0 / 2000000.0) * 0.75 + 0.25, 1e-3);
        } else {
            EXPECT_EQ(cell.color, Theme::surface3());
            ++grey;
        }
        EXPECT_LE(cell.rect.bottom(), 76.0 + 1e-9);
        EXPECT_LE(cell.rect.right(), heatmap->width() + 1e-9);
    }
    // At least 52 full weeks, 364 cells, less the two days with usage.
    EXPECT_GE(grey, 52 * 7 - 2);
}

TEST_F(UsagePanel, AccountButtonsSwitchTheShownAccount)
{
    const Profile work = Profiles::shared().create("Work");
    UsageView view;
    ASSERT_EQ(view.accounts().size(), 2);
    EXPECT_EQ(view.accounts()[1].name, "Work");
    EXPECT_EQ(view.accounts()[1].folder, Profiles::folder(work.id));

    const auto buttons = view.findChildren<PillButton*>();
    ASSERT_EQ(buttons.size(), 2);
    EXPECT_EQ(buttons[0]->text(), "Main");
    EXPECT_TRUE(buttons[0]->isSelected());
    EXPECT_FALSE(buttons[1]->isSelected());
    view.show();
    waitLoaded(view);
    EXPECT_EQ(text(view, "total"), "2.0M");

    QTest::mouseClick(buttons[1], Qt::LeftButton);
    EXPECT_EQ(view.account(), 1);
    EXPECT_FALSE(buttons[0]->isSelected());
    EXPECT_TRUE(buttons[1]->isSelected());
    EXPECT_EQ(text(view, "total"), QString(QChar(0x2026))) << "loading again";
    // This wait relies on the switch having emptied days(); otherwise it would return at once and
    // the zeros below would be compared too early.
    waitLoaded(view);
    EXPECT_EQ(text(view, "today"), "0");
    EXPECT_EQ(text(view, "todaySub"), "+ 0 from cache");
    EXPECT_EQ(text(view, "outputToday"), "0");
    EXPECT_EQ(text(view, "total"), "0");
    // With no usage there is no busiest day to name, so a dash stands in for figure and date.
    EXPECT_EQ(text(view, "peak"), "—");
    EXPECT_EQ(text(view, "streak"), "0 d (longest 0)");
    EXPECT_EQ(text(view, "activeDays"), "0");
    for (const auto& cell : view.findChild<Heatmap*>()->cells(QDate::currentDate()))
        EXPECT_EQ(cell.color, Theme::surface3());
}

// A quick switch away and back: only the newest request's result is shown.
TEST_F(UsagePanel, ASupersededReadIsDropped)
{
    Profiles::shared().create("Work");
    UsageView view;
    view.show();
    view.setAccount(1);
    view.setAccount(0);
    QSignalSpy loaded(&view, &UsageView::loaded);
    ASSERT_TRUE(loaded.wait(10000));
    // Leaves time for a late result of the superseded request, which would raise the count or
    // replace the total with Work's 0.
    QTest::qWait(200);
    EXPECT_EQ(loaded.count(), 1);
    EXPECT_EQ(text(view, "total"), "2.0M");
}

TEST_F(UsagePanel, ChipShowsTheResetThenTodaysTokensThenTokensAndOpensThePanel)
{
    UsageChip chip;
    chip.show();
    // Shown: the first pass reads both the reset estimate and today's tokens at once.
    ASSERT_TRUE(test::waitFor([&] { return chip.todayTokens().has_value() && chip.resets().has_value(); }, 20000)) << "the chip never read today's tokens and the reset";
    EXPECT_EQ(chip.passes(), 1);
    EXPECT_EQ(*chip.todayTokens(), 1200 + 300 + 34) << "cache reads are not counted";
    // A response just now: its five-hour window, begun at the full hour, ends in four to five hours.
    const qint64 left = QDateTime::currentDateTime().secsTo(*chip.resets());
    // A response at 14:20 falls in the window from 14:00 to 19:00, leaving 4 h 40 min. The minute
    // of slack covers time spent since SetUp wrote the line.
    EXPECT_GT(left, 4 * 3600 - 60);
    EXPECT_LE(left, 5 * 3600);
    EXPECT_TRUE(chip.label().startsWith("resets "));
    EXPECT_EQ(chip.toolTip(), "When the 5-hour Claude limit resets (estimated from local transcripts)");

    const struct {
        std::optional<QDateTime> resets;
        std::optional<int64_t> tokens;
        QString label;
        QString tip;
    } cases[] = {
        {std::nullopt, 1534, "1.5k today", "Token usage"},
        {std::nullopt, 999, "999 today", "Token usage"},
        {std::nullopt, 2'000'000, "2.0M today", "Token usage"},
        {std::nullopt, std::nullopt, "Tokens", "Token usage"},
    };
    // Both values are set in every round, so the first one also clears the reset estimate the chip
    // read itself. Without it the label falls back to tokens, then to a plain word.
    for (const auto& c : cases) {
        chip.setResets(c.resets);
        chip.setTodayTokens(c.tokens);
        EXPECT_EQ(chip.label(), c.label);
        EXPECT_EQ(chip.toolTip(), c.tip);
    }

    // A click opens the usage panel below the chip; another closes it.
    QTest::mouseClick(&chip, Qt::LeftButton);
    ASSERT_TRUE(chip.showingUsage());
    EXPECT_TRUE(chip.popover()->findChild<UsageView*>());
    EXPECT_GE(chip.popover()->geometry().top(), chip.mapToGlobal(QPoint(0, chip.height())).y());
    // Closed through the setter here; the click after the pause shows that the panel can open a
    // second time.
    chip.setShowingUsage(false);
    EXPECT_FALSE(chip.showingUsage());
    QTest::qWait(300);
    QTest::mouseClick(&chip, Qt::LeftButton);
    EXPECT_TRUE(chip.showingUsage());
    chip.setShowingUsage(false);
}

TEST_F(UsagePanel, ThePanelOpensOnTheScreenFromAChipAtTheScreensEdge)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // The chip at the screen's right edge, then at its bottom-right corner.
    for (const QPoint corner : {QPoint(screen.right() - 200, screen.top() + 10),
                                QPoint(screen.right() - 200, screen.bottom() - 40)}) {
        QWidget window;
        auto* chip = new UsageChip(QString(), &window);
        window.resize(200, 40);
        window.move(corner);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(chip, Qt::LeftButton);
        ASSERT_TRUE(chip->showingUsage());
        const QRect panel = chip->popover()->geometry();
        // Being wider than the chip makes the next check count: a 520-pixel view starting at the
        // chip's left edge would run some 320 pixels off the screen.
        EXPECT_GT(panel.width(), chip->width());
        EXPECT_TRUE(screen.contains(panel)) << panel.x() << "," << panel.y() << " " << panel.width() << "x"
                                            << panel.height();
        chip->setShowingUsage(false);
    }
}
