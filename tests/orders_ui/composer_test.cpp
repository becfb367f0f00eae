// The agent-team composer: its controls (role and name, slots and accounts, the limits), and a
// team of three started on a board without copies, with copies in a real git repository (made
// off the main thread while the card says so), and with copies asked in a folder that is not a
// repository.
#include "board/board_document.h"
#include "common/settings.h"
#include "consoles/profiles.h"
#include "git/worktrees.h"
#include "orchestration/presets.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "orders/team_composer.h"
#include "orders/ui/composer_card.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QTest>
#include <QToolButton>

namespace vesk::test {
namespace {

// Gives each test a temporary home, a repository folder that is not yet a git repository, a board
// pointing at it, and a card opened on demand. HOME and the copies setting belong to the whole
// process, so TearDown must reset both or the next test would start from them.
class ComposerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // HOME may be unset; oldHome then stays empty and TearDown unsets the variable instead of
        // setting it to an empty string.
        if (const char* h = std::getenv("HOME"))
            oldHome = h;
        home = QString::fromStdString(dir.path()) + "/home";
        repo = QString::fromStdString(dir.path()) + "/repo";
        ASSERT_TRUE(QDir().mkpath(home));
        ASSERT_TRUE(QDir().mkpath(repo));
        // A commit needs a name and an email, and with HOME moved here this is where git finds
        // them.
        writeFile(QString(home + "/.gitconfig").toStdString(), "[user]\n\tname = Test\n\temail = test@example.com\n");
        ::setenv("HOME", home.toLocal8Bit().constData(), 1);
        Board board;
        // The trailing slash marks the path as a folder. repo itself has none, so a tile's cwd is
        // cleaned before the two are compared.
        board.repo = QUrl::fromLocalFile(repo + "/");
        document = std::make_unique<BoardDocument>(board);
        ComposerCard::setCopies(false);
    }
    void TearDown() override
    {
        // The card was built on the document, so it has to go first.
        card.reset();
        document.reset();
        ComposerCard::setCopies(false);
        if (oldHome)
            ::setenv("HOME", oldHome->c_str(), 1);
        else
            ::unsetenv("HOME");
    }

    // Runs git in the repository folder, waits up to 30 seconds and returns only its standard
    // output.
    QString git(const QStringList& args)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        // Keeps the machine's system-wide git settings from changing the result.
        env.insert("GIT_CONFIG_NOSYSTEM", "1");
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(repo);
        p.start("git", args);
        p.waitForFinished(30000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The branch is named outright because the copies test expects "main" in the prompts, whatever
    // default git is set to. The commit is needed too: a worktree has to have something to check
    // out.
    void makeRepo()
    {
        git({"init", "-q", "-b", "main"});
        writeFile(QString(repo + "/README").toStdString(), "hello\n");
        git({"add", "README"});
        git({"commit", "-q", "-m", "first"});
    }

    ComposerCard& open()
    {
        // Starts again from zero, so a test that opens several cards can wait for closed == 1 each
        // time.
        closed = 0;
        card = std::make_unique<ComposerCard>(*document, thread, [this] { ++closed; });
        card->show();
        return *card;
    }

    // The pointers lead into the board's own tiles, so fetch them again after an edit.
    std::vector<const Tile*> consoles() const
    {
        std::vector<const Tile*> out;
        for (const Tile& t : document->board().tiles)
            out.push_back(&t);
        return out;
    }

    TempDir dir;
    // The thread the team's notes go to.
    OrderThread thread{Clock::system()};
    QString home, repo;
    std::optional<std::string> oldHome;
    std::unique_ptr<BoardDocument> document;
    std::unique_ptr<ComposerCard> card;
    int closed = 0;
};

TEST_F(ComposerTest, RoleNameAndSlotControls)
{
    ComposerCard& c = open();
    EXPECT_EQ(c.name(), "Team");
    EXPECT_TRUE(c.roleChip("General")->selected());
    // A new card has four slots, which is why a single fewer() makes a team of three in the tests
    // below.
    ASSERT_EQ(c.slotCells().size(), 4);
    EXPECT_EQ(c.slotCells().front()->text(), "Claude");
    EXPECT_EQ(c.slotCells().front()->toolTip(), "Claude Code");
    EXPECT_EQ(c.launchButton()->text(), "Launch 4");

    // A default name follows the role; a typed one stays.
    struct Step {
        QString role, name;
    };
    // General is the odd one: its default name is "Team", so returning to it must change the name
    // as well.
    for (const Step& s : {Step{"Backend", "Backend"}, Step{"Testers", "Testers"}, Step{"General", "Team"}, Step{"Docs", "Docs"}}) {
        QTest::mouseClick(c.roleChip(s.role), Qt::LeftButton);
        EXPECT_EQ(c.name(), s.name) << s.role.toStdString();
        EXPECT_TRUE(c.roleChip(s.role)->selected());
    }
    c.nameField()->setText("Alpha");
    c.chooseRole("Backend");
    EXPECT_EQ(c.name(), "Alpha");
    // A blank name cannot be launched.
    c.nameField()->setText(" \t ");
    EXPECT_FALSE(c.launchButton()->isEnabled());
    c.nameField()->setText("Alpha");
    EXPECT_TRUE(c.launchButton()->isEnabled());

    // 1 to 12 agents.
    for (int i = 0; i < 10; ++i)
        QTest::mouseClick(c.moreButton(), Qt::LeftButton);
    // Four slots and ten clicks would make 14. The eighth click reaches 12, and the last two land
    // on a disabled button.
    EXPECT_EQ(c.slots().size(), 12u);
    EXPECT_FALSE(c.moreButton()->isEnabled());
    // A direct call goes past the disabled button, so the method has to keep the limit too.
    c.more();
    EXPECT_EQ(c.slots().size(), 12u);
    EXPECT_EQ(c.launchButton()->text(), "Launch 12");
    while (c.slots().size() > 1)
        c.fewer();
    EXPECT_FALSE(c.fewerButton()->isEnabled());
    c.fewer();
    EXPECT_EQ(c.slots().size(), 1u);
    QMenu* menu = c.slotMenu(0);
    EXPECT_TRUE(menu->actions().isEmpty());  // no profiles, one slot: nothing to choose or remove
    delete menu;
    // No profiles: a click changes nothing.
    QTest::mouseClick(c.slotCells().front(), Qt::LeftButton);
    EXPECT_EQ(c.slots().front(), std::nullopt);

    // With two accounts a slot cycles Main -> A -> B -> Main, and "More" copies the last slot.
    const Profile a = Profiles::shared().create("A");
    const Profile b = Profiles::shared().create("B");
    // Gives the card a turn of the event loop to take in the new profiles. The slot that read
    // "Claude" now reads "Main", as there are accounts to tell apart.
    QCoreApplication::processEvents();
    EXPECT_EQ(c.slotCells().front()->text(), "Main");
    EXPECT_EQ(c.slotCells().front()->toolTip(), "Click — another Claude account");
    QStringList seen;
    for (int i = 0; i < 3; ++i) {
        c.cycle(0);
        seen << c.slotName(0);
    }
    EXPECT_EQ(seen, (QStringList{"A", "B", "Main"}));
    c.setAccount(0, b.id);
    c.more();
    EXPECT_EQ(c.slots(), (std::vector<std::optional<QUuid>>{b.id, b.id}));
    // A removed profile's id shows "Main" and cycles on to the first profile.
    c.setAccount(1, QUuid::createUuid());
    EXPECT_EQ(c.slotName(1), "Main");
    // The unknown id counts as Main, so the next step is A, the first profile, not B.
    c.cycle(1);
    EXPECT_EQ(c.slots().at(1), a.id);
    menu = c.slotMenu(1);
    QStringList items;
    for (QAction* act : menu->actions())
        if (!act->isSeparator())
            items << act->text() + (act->icon().isNull() ? "" : "*");
    // The star stands for an icon, which only the slot's current account, A, carries. "Remove" is
    // offered because there are two slots now, unlike in the menu of the single slot above.
    EXPECT_EQ(items, (QStringList{"Main", "A*", "B", "Remove"}));
    delete menu;
}

// The composer's roles brief their consoles with the preset library's sentences; a role it does
// not offer gets none.
TEST(TeamComposerBriefs, RolesUseThePresetLibrarysSentences)
{
    const QString confirm = QStringLiteral(" For now just confirm your role in one sentence and wait for a task.");
    // Each pair is the composer's role and the preset key it maps to; Design and Docs go by other
    // names in the library.
    const std::vector<std::pair<QString, QString>> cases = {
        {"Backend", "Backend"}, {"Design", "Designers"}, {"Docs", "Writers"}, {"Testers", "Testers"}, {"Security", "Security"},
    };
    for (const auto& [role, key] : cases) {
        const auto brief = TeamComposer::brief(role);
        ASSERT_TRUE(brief.has_value()) << role.toStdString();
        EXPECT_EQ(*brief, *Preset::brief(key, false, false)) << role.toStdString();
        EXPECT_TRUE(brief->endsWith(confirm)) << role.toStdString();
    }
    EXPECT_FALSE(TeamComposer::brief("Builders").has_value());
    EXPECT_FALSE(TeamComposer::brief("Team").has_value());
}

TEST_F(ComposerTest, LaunchesAGroupedTeamOfThreeWithoutCopies)
{
    ComposerCard& c = open();
    c.chooseRole("Backend");
    // The spaces and the tab must be gone from the group's name below.
    c.nameField()->setText("  Alpha\t");
    c.fewer();
    QTest::mouseClick(c.launchButton(), Qt::LeftButton);

    EXPECT_EQ(closed, 1);
    const auto tiles = consoles();
    ASSERT_EQ(tiles.size(), 3u);
    // Works the origin back from the first tile, which sits 40 below it. The other tiles are then
    // checked against the corner for their index.
    const QPointF origin = tiles[0]->frame.topLeft() - QPointF(0, 40);
    const QString brief = *TeamComposer::brief("Backend");
    EXPECT_TRUE(brief.startsWith("You're the team's backend developer"));
    for (int i = 0; i < 3; ++i) {
        const Tile& t = *tiles[size_t(i)];
        EXPECT_EQ(t.kind, "claude");
        EXPECT_EQ(t.title, QStringLiteral("Claude %1").arg(i + 1));
        EXPECT_EQ(t.frame, QRectF(TeamComposer::corner(origin, i), QSizeF(640, 420)));
        EXPECT_EQ(t.initialPrompt, brief);
        EXPECT_FALSE(t.worktree.has_value());
        EXPECT_EQ(QDir::cleanPath(t.cwd), repo);
    }
    ASSERT_TRUE(document->board().groups && document->board().groups->size() == 1u);
    const Board::Group& group = document->board().groups->front();
    EXPECT_EQ(group.name, "Alpha");
    EXPECT_EQ(group.color, 1);
    EXPECT_EQ(group.members.size(), 3u);

    // A second team of the same name gets its own group name; "General" has no brief.
    ComposerCard& again = open();
    again.nameField()->setText("alpha");
    while (again.slots().size() > 1)
        again.fewer();
    again.launch();
    ASSERT_EQ(document->board().groups->size(), 2u);
    // Names are compared without regard to case: "alpha" clashes with "Alpha", gets the number 2
    // and keeps its own spelling.
    EXPECT_EQ(document->board().groups->back().name, "alpha 2");
    EXPECT_EQ(document->board().groups->back().color, 7);
    EXPECT_FALSE(document->board().tiles.back().initialPrompt.has_value());
}

TEST_F(ComposerTest, CopiesAreMadeOffTheMainThreadAndEachAgentStartsInItsOwn)
{
    makeRepo();
    ComposerCard& c = open();
    QTest::mouseClick(c.copiesSwitch(), Qt::LeftButton);
    EXPECT_TRUE(ComposerCard::copies());
    c.chooseRole("Testers");
    c.fewer();
    c.launch();

    // Nothing on the board yet; the card says what it is doing and does not start twice.
    EXPECT_TRUE(c.busy());
    // These checks come before the test next runs the event loop, while the copies are still being
    // made.
    EXPECT_FALSE(c.busyNote()->isHidden());
    EXPECT_EQ(c.busyNote()->text(), "Making 3 copies of the repository…");
    EXPECT_FALSE(c.launchButton()->isEnabled());
    // Were this second launch accepted, the board would end up with more than the three tiles
    // expected below.
    c.launch();
    ASSERT_TRUE(waitFor([&] { return closed == 1; }, 60000));

    const auto tiles = consoles();
    ASSERT_EQ(tiles.size(), 3u);
    const QString worktrees = git({"worktree", "list", "--porcelain"});
    for (const Tile* t : tiles) {
        ASSERT_TRUE(t->worktree.has_value()) << t->title.toStdString();
        EXPECT_EQ(*t->worktree, "vesk/" + Worktrees::slug(t->title));
        EXPECT_TRUE(t->cwd.startsWith(repo + "/.vesk/worktrees/")) << t->cwd.toStdString();
        // Asks git itself, so a plain folder at the right path would not pass.
        EXPECT_TRUE(worktrees.contains("worktree " + t->cwd)) << worktrees.toStdString();
        // With a copy the prompt has two parts: the role's brief, then after a space the text that
        // ends in the note naming the agent's branch and "main".
        EXPECT_TRUE(t->initialPrompt && t->initialPrompt->startsWith(*TeamComposer::brief("Testers") + ' '));
        EXPECT_TRUE(t->initialPrompt->endsWith(Worktrees::teammateNote(*t->worktree, "main")));
    }
    EXPECT_EQ(document->board().groups->front().name, "Testers");
    // All three copies were made, so there is no shortfall to report in the thread.
    EXPECT_TRUE(thread.entries().isEmpty());

    // The setting stays for the next card.
    ComposerCard& next = open();
    EXPECT_TRUE(next.copiesSwitch()->isChecked());
}

TEST_F(ComposerTest, CopiesAskedOutsideARepositoryStartTheTeamInTheFolderAndSaySo)
{
    // Set before open(), because a new card takes the state of its switch from this setting.
    ComposerCard::setCopies(true);
    ComposerCard& c = open();
    c.fewer();
    c.launch();
    ASSERT_TRUE(waitFor([&] { return closed == 1; }, 60000));
    const auto tiles = consoles();
    ASSERT_EQ(tiles.size(), 3u);
    for (const Tile* t : tiles) {
        EXPECT_FALSE(t->worktree.has_value());
        // The role is still General, which has no brief, and without a copy there is no teammate
        // note either, so the prompt stays unset.
        EXPECT_FALSE(t->initialPrompt.has_value());
    }
    // One note covers the whole team, here 0 copies out of 3, rather than one for each console.
    ASSERT_EQ(thread.entries().size(), 1);
    EXPECT_EQ(thread.entries().front().text, TeamComposer::fewerCopiesNote(0, 3));

    // Without a repository folder nothing is added and the card closes all the same.
    document->edit([](BoardDocument::Edit& e) { e.whole().repo.reset(); });
    ComposerCard& none = open();
    none.launch();
    EXPECT_TRUE(waitFor([&] { return closed == 1; }, 20000));
    // These three are the earlier team; the four slots of this card added nothing.
    EXPECT_EQ(document->board().tiles.size(), 3u);
}

} // namespace
} // namespace vesk::test
