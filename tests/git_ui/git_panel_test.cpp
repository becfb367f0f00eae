#include "shell/overlays.h"
#include "board/board_document.h"
#include "git/git_sandbox.h"
#include "git/ui/git_panel.h"
#include "orchestration/orchestration.h"

#include "ui_kit/elided_label.h"
#include "ui_kit/layer_fade.h"
#include "support/qt_print.h"
#include "ui_kit/pill_button_style.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionViewItem>
#include <QElapsedTimer>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

void settle(GitPanel& p)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return p.model().loaded() && !p.model().busy() && !p.model().reading(); }, 60000));
}

// The change row of `path`, or null.
QListWidgetItem* changeRow(QListWidget* list, const QString& path)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->data(Qt::UserRole).toString() == path)
            return list->item(i);
    return nullptr;
}

// A mouse click on the tick box of `item`, where the style draws it.
void clickBox(QListWidget* list, QListWidgetItem* item)
{
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = list->visualItemRect(item);
    option.features = QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
}

// The label shows its whole text at its width: nothing of it is cut off below.
bool showsWhole(QLabel* label)
{
    return label->height() >= label->heightForWidth(label->width());
}

} // namespace

TEST(GitPanel, ShowsChangesAndCommitsWhatIsTicked)
{
    GitSandbox box;
    const std::string repo = box.newRepo("project");
    box.write(repo, "README.md", "changed\n");
    box.write(repo, "new.txt", "n\n");
    bool closed = false;
    GitPanel panel(q(repo), [&] { closed = true; });
    panel.show();
    settle(panel);

    EXPECT_EQ(panel.syncLabel()->text(), QString::fromUtf8("main · no remote"));
    EXPECT_TRUE(panel.pullButton()->isHidden());
    EXPECT_TRUE(panel.pushButton()->isHidden());
    EXPECT_TRUE(panel.publishButton()->isHidden());
    EXPECT_TRUE(panel.webButton()->isHidden());
    EXPECT_TRUE(panel.warningLabel()->isHidden());
    EXPECT_TRUE(panel.errorLabel()->isHidden());
    EXPECT_EQ(panel.countLabel()->text(), QString("2 changes"));
    QListWidget* list = panel.changeList();
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->data(Qt::UserRole).toString(), QString("README.md"));
    EXPECT_EQ(list->item(0)->data(Qt::UserRole + 1).toString(), QString("M"));
    EXPECT_EQ(list->item(1)->data(Qt::UserRole + 1).toString(), QString("U"));
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked) << "a new path is chosen";
    EXPECT_TRUE(panel.conflictLabel()->isHidden());

    const QList<QPushButton*> buttons = panel.commitButtons();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QString("Commit"));
    EXPECT_FALSE(buttons[0]->isEnabled());
    list->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(panel.model().isChosen("new.txt"));
    QTest::keyClicks(panel.messageField(), "Edit the readme");
    EXPECT_EQ(panel.model().message(), QString("Edit the readme"));
    ASSERT_TRUE(buttons[0]->isEnabled());
    buttons[0]->click();
    EXPECT_EQ(panel.busyLabel()->text(), QString::fromUtf8("Committing…"));
    EXPECT_TRUE(panel.busySpinner()->isTurning());
    EXPECT_FALSE(panel.refreshButton()->isEnabled());
    settle(panel);
    EXPECT_FALSE(panel.busySpinner()->isTurning());
    EXPECT_EQ(box.git(repo, {"log", "-1", "--format=%s"}), "Edit the readme\n");
    EXPECT_EQ(panel.messageField()->toPlainText(), QString());
    EXPECT_EQ(panel.countLabel()->text(), QString("1 changes"));
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked) << "still unticked after the commit";

    // Branches tab: create, then the list marks it current.
    panel.tabButton(1)->click();
    EXPECT_TRUE(panel.tabButton(1)->isSelected());
    QTest::keyClicks(panel.branchField(), "topic");
    ASSERT_TRUE(panel.createButton()->isEnabled());
    QTest::keyClick(panel.branchField(), Qt::Key_Return);
    settle(panel);
    EXPECT_EQ(panel.branchField()->text(), QString());
    EXPECT_EQ(panel.syncLabel()->text(), QString::fromUtf8("topic · no remote"));
    ASSERT_EQ(panel.branchList()->count(), 2);
    EXPECT_EQ(panel.branchList()->item(1)->text(), QString("topic"));
    EXPECT_TRUE(panel.branchList()->item(1)->font().bold());
    EXPECT_FALSE(panel.branchList()->item(0)->font().bold());

    // History tab.
    panel.tabButton(2)->click();
    const QList<QLabel*> labels = panel.historyList()->findChildren<QLabel*>();
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    EXPECT_TRUE(texts.contains("Edit the readme"));
    EXPECT_TRUE(texts.contains("first"));

    panel.closeButton()->click();
    EXPECT_TRUE(closed);
}

// A row the user unticked keeps its box when a refresh rebuilds the list, and a click on the
// box ticks it again.
TEST(GitPanel, AnUntickedChangeKeepsItsBoxAcrossRefreshes)
{
    GitSandbox box;
    const std::string repo = box.newRepo("project");
    box.write(repo, "a.txt", "a\n");
    box.write(repo, "b.txt", "b\n");
    GitPanel panel(q(repo), {});
    panel.show();
    settle(panel);
    QListWidget* list = panel.changeList();
    ASSERT_NE(changeRow(list, "b.txt"), nullptr);
    clickBox(list, changeRow(list, "b.txt"));
    ASSERT_FALSE(panel.model().isChosen("b.txt"));

    box.write(repo, "c.txt", "c\n");
    panel.model().refresh();
    settle(panel);
    ASSERT_EQ(list->count(), 3);
    QListWidgetItem* row = changeRow(list, "b.txt");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->data(Qt::CheckStateRole), QVariant(Qt::Unchecked)) << "the row has its box, unticked";
    clickBox(list, row);
    EXPECT_TRUE(panel.model().isChosen("b.txt"));
    EXPECT_EQ(row->checkState(), Qt::Checked);
    EXPECT_EQ(changeRow(list, "c.txt")->checkState(), Qt::Checked) << "a new path comes ticked";
}

// A merge or a cherry-pick stopped on a conflict: once the user has resolved the file and
// staged it in a console, Commit concludes it with the typed message. The whole index goes
// in (git allows nothing else then); an unticked file that was never staged stays out.
TEST(GitPanel, CommitConcludesAMergeOnceItsConflictIsResolved)
{
    const struct {
        const char* command;
        int parents;
    } cases[] = {{"merge", 2}, {"cherry-pick", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        GitSandbox box;
        const std::string repo = box.newRepo("project");
        box.git(repo, {"checkout", "-q", "-b", "topic"});
        box.write(repo, "README.md", "topic\n");
        box.write(repo, "topic.txt", "t\n");
        box.git(repo, {"add", "-A"});
        box.git(repo, {"commit", "-q", "-m", "topic"});
        box.git(repo, {"checkout", "-q", "main"});
        box.write(repo, "README.md", "main\n");
        box.git(repo, {"commit", "-q", "-am", "main"});
        ASSERT_FALSE(box.tryGit(repo, {c.command, "topic"}).ok());
        box.write(repo, "scratch.txt", "s\n");

        GitPanel panel(q(repo), {});
        panel.show();
        settle(panel);
        EXPECT_FALSE(panel.conflictLabel()->isHidden());

        box.write(repo, "README.md", "both\n");
        box.git(repo, {"add", "README.md"});
        QTest::mouseClick(panel.refreshButton(), Qt::LeftButton);
        settle(panel);
        EXPECT_TRUE(panel.conflictLabel()->isHidden());
        QListWidget* list = panel.changeList();
        ASSERT_NE(changeRow(list, "scratch.txt"), nullptr);
        clickBox(list, changeRow(list, "scratch.txt"));
        QTest::keyClicks(panel.messageField(), "Bring in topic");
        const QList<QPushButton*> buttons = panel.commitButtons();
        ASSERT_EQ(buttons.size(), 1);
        ASSERT_TRUE(buttons[0]->isEnabled());
        QTest::mouseClick(buttons[0], Qt::LeftButton);
        settle(panel);

        EXPECT_TRUE(panel.errorLabel()->isHidden()) << panel.errorLabel()->text().toStdString();
        EXPECT_EQ(box.git(repo, {"log", "-1", "--format=%s"}), "Bring in topic\n");
        EXPECT_EQ(QString::fromStdString(box.git(repo, {"log", "-1", "--format=%P"})).split(' ').size(), c.parents);
        EXPECT_EQ(box.git(repo, {"show", "HEAD:README.md"}), "both\n");
        EXPECT_EQ(box.git(repo, {"show", "HEAD:topic.txt"}), "t\n");
        EXPECT_EQ(box.git(repo, {"status", "--porcelain"}), "?? scratch.txt\n");
        EXPECT_EQ(panel.messageField()->toPlainText(), QString());
    }
}

// A change's row is one check box: a click on its badge or its path ticks and unticks it, as
// a click on the box does; a double click leaves it as it was.
TEST(GitPanel, AClickAnywhereOnAChangeRowTicksIt)
{
    GitSandbox box;
    const std::string repo = box.newRepo("project");
    box.write(repo, "README.md", "changed\n");
    GitPanel panel(q(repo), {});
    panel.show();
    settle(panel);
    QListWidget* list = panel.changeList();
    QListWidgetItem* row = changeRow(list, "README.md");
    ASSERT_NE(row, nullptr);
    const QRect rect = list->visualItemRect(row);
    const struct {
        const char* where;
        QPoint at;
    } places[] = {
        {"on the badge", QPoint(rect.left() + 34, rect.center().y())},
        {"on the path", QPoint(rect.left() + 80, rect.center().y())},
        {"right of the path", QPoint(rect.right() - 10, rect.center().y())},
    };
    for (const auto& p : places) {
        SCOPED_TRACE(p.where);
        ASSERT_TRUE(panel.model().isChosen("README.md"));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p.at);
        EXPECT_FALSE(panel.model().isChosen("README.md"));
        EXPECT_EQ(row->checkState(), Qt::Unchecked);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, p.at);
        EXPECT_TRUE(panel.model().isChosen("README.md"));
        EXPECT_EQ(row->checkState(), Qt::Checked);
    }
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, places[1].at);
    EXPECT_TRUE(panel.model().isChosen("README.md"));
}

// Long texts show whole: a subject that wraps onto three lines, and git's error with its hints
// (here: no identity to commit with).
TEST(GitPanel, LongSubjectsAndGitsErrorsShowWhole)
{
    GitSandbox box;
    const std::string repo = box.newRepo("project");
    const std::string subject = "Move the order intake to the shared queue so that retries, timeouts and the nightly "
                                "reconciliation run through one path and report in one place for everyone";
    box.git(repo, {"commit", "--allow-empty", "-m", subject});
    box.write(box.root(), ".gitconfig", "[user]\n\tuseConfigOnly = true\n[init]\n\tdefaultBranch = main\n");
    box.write(repo, "a.txt", "a\n");
    GitPanel panel(q(repo), {});
    panel.show();
    settle(panel);

    panel.tabButton(2)->click();
    QLabel* subjectLabel = nullptr;
    for (QLabel* l : panel.historyList()->findChildren<QLabel*>())
        if (l->text() == QString::fromStdString(subject))
            subjectLabel = l;
    ASSERT_NE(subjectLabel, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return subjectLabel->isVisible() && subjectLabel->width() > 0; }, 20000));
    ASSERT_GE(subjectLabel->heightForWidth(subjectLabel->width()), QFontMetrics(subjectLabel->font()).lineSpacing() * 3)
        << "the subject wraps onto three lines at the panel's width";
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWhole(subjectLabel); }, 20000))
        << subjectLabel->height() << " of " << subjectLabel->heightForWidth(subjectLabel->width());

    panel.tabButton(0)->click();
    QTest::keyClicks(panel.messageField(), "Add a");
    ASSERT_EQ(panel.commitButtons().size(), 1);
    panel.commitButtons()[0]->click();
    settle(panel);
    QLabel* error = panel.errorLabel();
    ASSERT_TRUE(error->isVisible());
    EXPECT_TRUE(error->text().contains("Author identity unknown"));
    EXPECT_TRUE(error->text().contains("git config --global user.email")) << error->text().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return showsWhole(error); }, 20000))
        << error->height() << " of " << error->heightForWidth(error->width());
    // All of it inside the panel, none of it scrolled out of sight.
    const QRect shown = error->visibleRegion().boundingRect();
    EXPECT_EQ(shown.height(), error->height());
    EXPECT_LE(error->mapTo(&panel, QPoint(0, error->height())).y(), panel.height());
}

// Beside "Publish branch" a long branch name gives up its width; the line is never cut through
// a letter and its state stays whole.
TEST(GitPanel, TheBranchLineFitsBesideTheHeaderButtons)
{
    GitSandbox box;
    const std::string repo = box.newRepo("project");
    box.git(repo, {"switch", "-q", "-c", "feature/checkout-flow-redesign"});
    box.git(repo, {"remote", "add", "origin", "git@github.com:owner/project.git"});
    GitPanel panel(q(repo), {});
    panel.show();
    settle(panel);
    ASSERT_FALSE(panel.publishButton()->isHidden());
    ElidedLabel* sync = panel.syncLabel();
    EXPECT_EQ(sync->text(), QString::fromUtf8("feature/checkout-flow-redesign · not published"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return sync->isVisible() && sync->width() > 0; }, 20000));
    ASSERT_LT(sync->width(), sync->fontMetrics().horizontalAdvance(sync->text())) << "the line has less room than it needs";
    const QString shown = sync->shownText();
    EXPECT_TRUE(shown.endsWith(QString::fromUtf8("… · not published"))) << shown.toStdString();
    EXPECT_LE(sync->fontMetrics().horizontalAdvance(shown), sync->contentsRect().width());
    EXPECT_LE(sync->mapTo(&panel, QPoint(sync->width(), 0)).x(), panel.publishButton()->mapTo(&panel, QPoint()).x());
}

TEST(GitPanel, ARiskyRepositorySaysWhyActionsAreOff)
{
    GitSandbox box;
    const std::string repo = box.newRepo("project");
    box.git(repo, {"config", "filter.lfs.clean", "something %f"});
    box.git(repo, {"remote", "add", "origin", "git@github.com:owner/project.git"});
    box.write(repo, "a.txt", "a\n");
    GitPanel panel(q(repo), {});
    panel.show();
    settle(panel);
    ASSERT_FALSE(panel.warningLabel()->isHidden());
    EXPECT_EQ(panel.warningLabel()->text(),
              QString::fromUtf8("The repo config runs commands (filter.lfs.clean) — Git actions are off here, use a console."));
    EXPECT_TRUE(panel.publishButton()->isHidden());
    EXPECT_FALSE(panel.webButton()->isHidden()) << "the web link is only a read";
    QTest::keyClicks(panel.messageField(), "x");
    for (QPushButton* b : panel.commitButtons())
        EXPECT_FALSE(b->isEnabled());
    EXPECT_FALSE(panel.branchList()->isEnabled());
}

TEST(GitPanelSlot, EveryOpeningStartsAfreshForTheOpenRepository)
{
    GitSandbox box;
    const std::string one = box.newRepo("one");
    const std::string two = box.newRepo("two");
    std::optional<QString> repo = q(one);
    Overlays overlays;
    GitPanelSlot slot([&] { return repo; }, overlays);
    EXPECT_EQ(slot.panel(), nullptr);
    slot.show();
    ASSERT_NE(slot.panel(), nullptr);
    settle(*slot.panel());
    slot.panel()->model().setMessage("typed");
    slot.panel()->model().setTab(2);
    slot.hide();
    EXPECT_EQ(slot.panel(), nullptr);
    slot.show();
    ASSERT_NE(slot.panel(), nullptr);
    EXPECT_EQ(slot.panel()->model().message(), QString());
    EXPECT_EQ(slot.panel()->model().tab(), 0);

    QPointer<GitPanel> first = slot.panel();
    repo = q(two);
    slot.follow();
    EXPECT_TRUE(first.isNull());
    ASSERT_NE(slot.panel(), nullptr);
    EXPECT_EQ(slot.panel()->model().repo(), q(two));
    settle(*slot.panel());

    // The close button closes the git studio.
    overlays.setOpen(Overlays::Studio::git, true);
    slot.panel()->closeButton()->click();
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::git));

    repo.reset();
    slot.follow();
    EXPECT_EQ(slot.panel(), nullptr) << "no repository, no panel";
}

// The panel's own close button closes the git studio, and the slot hides with it (as the
// window's layers hide it): the panel, with the button still handling the click, goes once the
// click is over.
TEST(GitPanelSlot, APanelClosedByItsOwnButtonOutlivesTheClick)
{
    GitSandbox box;
    const std::string one = box.newRepo("one");
    Overlays overlays;
    GitPanelSlot slot([&] { return std::optional<QString>(q(one)); }, overlays);
    QObject::connect(&overlays, &Overlays::openChanged, &slot, [&](Overlays::Studio studio, bool open) {
        if (studio == Overlays::Studio::git)
            slot.setVisible(open);
    });
    overlays.setOpen(Overlays::Studio::git, true);
    ASSERT_FALSE(slot.isHidden());
    ASSERT_NE(slot.panel(), nullptr);
    settle(*slot.panel());

    QPointer<GitPanel> panel = slot.panel();
    QPointer<QToolButton> close = panel->closeButton();
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(overlays.isOpen(Overlays::Studio::git));
    EXPECT_TRUE(slot.isHidden());
    EXPECT_EQ(slot.panel(), nullptr);
    ASSERT_FALSE(close.isNull()) << "deleted inside its own click";
    EXPECT_TRUE(panel->isHidden());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(panel.isNull());

    // The next opening starts afresh, and its panel shows.
    overlays.setOpen(Overlays::Studio::git, true);
    ASSERT_NE(slot.panel(), nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return slot.panel() && slot.panel()->isVisible(); }, 20000));
}

// The panel fades in as it is once it has read its repository: the fade's picture is taken
// after the first read, never of the empty panel ("not a git repository", no changes). The
// fade waits for the read at most LayerFade::kPendingWaitMs; on a machine so busy that git takes
// longer, the picture taken when the wait ran out says nothing, and the panel is brought in again.
TEST(GitPanelSlot, FadesInAPictureOfThePanelAsRead)
{
    GitSandbox box;
    const std::string one = box.newRepo("one");
    box.write(one, "new.txt", "new\n");

    // What the panel showed when the fade's picture was taken.
    struct Watch : QObject {
        GitPanelSlot* slot = nullptr;
        int fades = 0;
        bool loaded = false;
        qint64 afterMs = 0;
        QElapsedTimer since;
        QString sync, count;
        bool eventFilter(QObject*, QEvent* event) override
        {
            // Polished as it shows, which the fade does once its picture is taken.
            if (event->type() == QEvent::ChildPolished
                && dynamic_cast<LayerFade*>(static_cast<QChildEvent*>(event)->child()) && slot->panel()) {
                ++fades;
                loaded = slot->panel()->model().loaded();
                afterMs = since.elapsed();
                sync = slot->panel()->syncLabel()->text();
                count = slot->panel()->countLabel()->text();
            }
            return false;
        }
    };
    for (int attempt = 1;; ++attempt) {
        SCOPED_TRACE(attempt);
        Overlays overlays;
        QWidget stage;
        stage.resize(900, 700);
        auto* slot = new GitPanelSlot([&] { return std::optional<QString>(q(one)); }, overlays, &stage);
        slot->setGeometry(20, 20, GitPanel::kWidth, GitPanel::kMaxHeight);
        slot->hide();
        slot->setProperty("vesk.layerHidden", true);
        stage.show();
        Watch watch;
        watch.slot = slot;
        stage.installEventFilter(&watch);

        // As the window's layers bring the panel in.
        overlays.setOpen(Overlays::Studio::git, true);
        slot->setProperty("vesk.layerHidden", false);
        watch.since.start();
        LayerFade::run(slot, true, 0.98, Qt::AlignBottom | Qt::AlignLeft, 200);
        slot->show();
        ASSERT_NE(slot->panel(), nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return watch.fades > 0; }, 20000)) << "no fade";
        EXPECT_TRUE(QTest::qWaitFor([&] { return slot->isVisible(); }, 20000)) << "the panel never came in";
        if (!watch.loaded && watch.afterMs >= LayerFade::kPendingWaitMs && attempt < 5)
            continue;
        EXPECT_TRUE(watch.loaded) << "picture taken " << watch.afterMs << " ms after the fade began";
        EXPECT_EQ(watch.sync, QString::fromUtf8("main · no remote"));
        EXPECT_EQ(watch.count, QStringLiteral("1 changes"));
        EXPECT_EQ(watch.fades, 1);
        break;
    }
}

