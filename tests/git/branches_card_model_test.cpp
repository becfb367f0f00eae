/*
 * Tests the text and the behaviour of the model behind the branches card. Its reads and actions
 * finish later through the event loop, so the tests wait with qWaitFor, which keeps that loop
 * running until the condition holds or 20 seconds pass. Activating the model starts the first read
 * and the poll; merge and remove set busy at once, leave a message if they are refused, and are
 * followed by a new read of the list.
 */
#include "git/branches_card_model.h"
#include "git/worktrees.h"
#include "git_sandbox.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

// With nothing ahead the commit and file parts give way to "merged", while the uncommitted part is
// added whenever dirty is above 0. A zero side is still written, as in "+0 −7".
TEST(BranchesCardModel, SummaryLine)
{
    const auto item = [](int ahead, int files, int added, int removed, int dirty) {
        BranchList::Item i;
        i.branch = "vesk/x";
        i.ahead = ahead;
        i.files = files;
        i.added = added;
        i.removed = removed;
        i.dirty = dirty;
        return i;
    };
    const std::vector<std::pair<BranchList::Item, QString>> cases = {
        {item(2, 3, 10, 4, 1), QString::fromUtf8("2 commits · 3 files +10 −4 · 1 uncommitted")},
        {item(1, 1, 0, 7, 0), QString::fromUtf8("1 commit · 1 file +0 −7")},
        {item(0, 0, 0, 0, 0), QString("merged")},
        {item(0, 0, 0, 0, 4), QString::fromUtf8("merged · 4 uncommitted")},
    };
    for (const auto& [i, want] : cases)
        EXPECT_EQ(BranchesCardModel::summary(i), want);
}

TEST(BranchesCardModel, ReadsPollsMergesAndShowsTheDiff)
{
    GitSandbox box;
    const std::string repo = box.newRepo("repo");
    const auto copies = Worktrees::create(q(repo), {{0, "one"}});
    ASSERT_EQ(copies.size(), 1u);
    const std::string wt = copies.at(0).path.toStdString();

    BranchesCardModel m(q(repo));
    // Connected before setActive, so the first announcement is counted too.
    QSignalSpy lists(&m, &BranchesCardModel::listChanged);
    EXPECT_FALSE(m.loaded());
    // Nothing has been read yet and the base is unknown, hence the general wording.
    EXPECT_EQ(m.mergeTitle("vesk/one"), QString("Merge vesk/one into the current branch"));
    m.setActive(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.loaded(); }, 20000));
    EXPECT_EQ(m.base(), QString("main"));
    ASSERT_EQ(m.items().size(), 1u);
    EXPECT_EQ(m.items()[0].ahead, 0);
    const int afterFirst = lists.count();

    // An unchanged list is not announced again; a change reaches the card by the poll alone.
    box.write(wt, "f.txt", "f\n");
    box.git(wt, {"add", "f.txt"});
    box.git(wt, {"commit", "-q", "-m", "f"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.items().empty() && m.items()[0].ahead == 1; }, 20000));
    // Exactly one more announcement, however many polls ran in between.
    EXPECT_EQ(lists.count(), afterFirst + 1);

    m.showDiff("vesk/one");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.diff().has_value(); }, 20000));
    EXPECT_EQ(m.diff()->branch, QString("vesk/one"));
    EXPECT_TRUE(m.diff()->text.contains("+f"));
    m.closeDiff();
    EXPECT_FALSE(m.diff());

    // A refused merge leaves its sentence; a later success clears it.
    box.write(repo, "README.md", "dirty\n");
    m.merge("vesk/one");
    // Holds before the event loop runs again, so a card can block further actions immediately.
    EXPECT_EQ(m.busy(), QString("vesk/one"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 20000));
    EXPECT_EQ(m.message(), QString("The main repo has uncommitted changes — commit or stash them first."));
    box.git(repo, {"checkout", "--", "README.md"});
    m.merge("vesk/one");
    EXPECT_EQ(m.message(), std::nullopt) << "cleared when the next action starts";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 20000));
    EXPECT_EQ(m.message(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.items().empty() && m.items()[0].ahead == 0; }, 20000));
    EXPECT_TRUE(exists(repo + "/f.txt"));

    // Stops the poll first, so that the emptied list below can only come from the read that
    // follows the action.
    m.setActive(false);
    m.remove(m.items()[0]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m.busy(); }, 20000));
    EXPECT_EQ(m.message(), std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.items().empty(); }, 20000)) << "read again after the action";
    EXPECT_FALSE(exists(wt));
}
