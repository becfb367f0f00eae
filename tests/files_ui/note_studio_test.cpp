// The notes studio over a real temporary repository: opening, editing with autosave, changes
// on disk, the conflict question, a failed save, a deleted note, links and "Add to board".
#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "board/board_document.h"
#include "app/install/files_installer.h"
#include "orchestration/orchestration.h"
#include "files/ui/note_studio.h"
#include "files/ui/note_studio_panel.h"
#include "files/temp_repo.h"

#include "support/qt_print.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace vesk;


namespace {

using Repo = test::TempRepo;


// A panel whose questions are answered by the test and counted.
struct Studio {
    std::vector<NoteStudioPanel::Question> asked;
    bool keepMine = true;
    QStringList failures;
    std::vector<std::pair<QString, QString>> pinned;
    int closed = 0;
    std::unique_ptr<NoteStudioPanel> panel;

    Studio(const QString& repo, NoteStudio& notes)
    {
        panel = std::make_unique<NoteStudioPanel>(repo, notes, [this] { ++closed; });
        panel->ask = [this](NoteStudioPanel::Question q, std::function<void(bool)> answer) {
            asked.push_back(q);
            answer(keepMine);
        };
        panel->reportFailure = [this](const QString& path, const QString&) { failures << path; };
        panel->pinToBoard = [this](const QString& file, const QString& title) { pinned.emplace_back(file, title); };
    }
    QPlainTextEdit* editor() const { return panel->findChild<QPlainTextEdit*>(); }
    void type(const QString& text) const { editor()->setPlainText(text); }
};

class NoteStudioTest : public ::testing::Test {
protected:
    Overlays overlays;
    NoteStudio notes{overlays};
};

// Dates of this file system may be coarse: a rewrite is made visible by its size or content.
void later() { QTest::qWait(20); }

} // namespace

TEST_F(NoteStudioTest, OpensOnTheFirstReadmeAndFollowsLinks)
{
    Repo r;
    r.write("a.md", "# A\nsee [[plan]]");
    r.write("docs/ReadMe.md", "# Docs");
    r.write("docs/README-old.md", "old");
    r.write("plan.md", "the plan, back to [[a]]");
    Studio s(r.root, notes);
    EXPECT_EQ(notes.selected(), r.path("docs/ReadMe.md"));
    EXPECT_EQ(s.panel->text(), "# Docs");

    s.panel->openLink("plan");
    EXPECT_EQ(notes.selected(), r.path("plan.md"));
    EXPECT_EQ(s.panel->text(), "the plan, back to [[a]]");
    s.panel->openLink("nothing");
    EXPECT_EQ(notes.selected(), r.path("plan.md"));

    s.panel->setSearch("BACK to");
    EXPECT_EQ(s.panel->listed(), QStringList({r.path("plan.md")}));
    s.panel->setSearch("  ");
    EXPECT_EQ(s.panel->listed().size(), 4);

    // A selection kept from before survives a new panel when its file exists.
    s.panel.reset();
    Studio again(r.root, notes);
    EXPECT_EQ(notes.selected(), r.path("plan.md"));
}

TEST_F(NoteStudioTest, EditsAreWrittenAfterAPauseAndBeforeSwitching)
{
    Repo r;
    r.write("a.md", "one");
    r.write("b.md", "two");
    Studio s(r.root, notes);
    ASSERT_EQ(notes.selected(), r.path("a.md"));

    // Typed and undone within the pause: nothing is written.
    s.type("one!");
    s.type("one");
    QTest::qWait(800);
    EXPECT_FALSE(s.panel->dirty());

    s.type("one, edited");
    EXPECT_EQ(r.read("a.md"), "one");
    ASSERT_TRUE(test::waitFor([&] { return QString::fromStdString(r.read("a.md")) == QString("one, edited"); }, 20000))
        << "the edit never reached the file, last " << testing::PrintToString(QString::fromStdString(r.read("a.md")));
    EXPECT_FALSE(s.panel->dirty());

    // Switching before the pause ends writes the first note before the second is shown.
    s.type("one, again");
    notes.setSelected(r.path("b.md"));
    EXPECT_EQ(r.read("a.md"), "one, again");
    EXPECT_EQ(s.panel->text(), "two");
    EXPECT_TRUE(s.asked.empty());

    // Closing with edits writes them as the panel goes away.
    s.type("two, closed");
    s.panel.reset();
    EXPECT_EQ(r.read("b.md"), "two, closed");
    EXPECT_TRUE(s.asked.empty());
}

TEST_F(NoteStudioTest, ChangesOnDiskAndConflicts)
{
    Repo r;
    r.write("a.md", "mine");
    Studio s(r.root, notes);

    // No edits: an agent's rewrite is shown within about a second.
    later();
    r.write("a.md", "agent wrote this");
    ASSERT_TRUE(test::waitFor([&] { return s.panel->text() == QString("agent wrote this"); }, 20000))
        << "the panel never showed what the agent wrote, last " << testing::PrintToString(s.panel->text());
    EXPECT_EQ(s.editor()->toPlainText(), "agent wrote this");

    // With edits the disk never replaces them; the write asks. "Reload" takes the disk's text.
    s.type("my edit");
    r.write("a.md", "agent again");
    s.keepMine = false;
    s.panel->flush(r.path("a.md"));
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(s.asked[0], NoteStudioPanel::Question::changedOnDisk);
    EXPECT_EQ(s.panel->text(), "agent again");
    EXPECT_EQ(r.read("a.md"), "agent again");

    // Same size, same date resolution: the content hash still tells the change. "Keep mine"
    // writes, and the next edit asks nothing.
    s.type("my edit 2");
    r.write("a.md", "agent ag#in");
    s.keepMine = true;
    s.panel->flush(r.path("a.md"));
    EXPECT_EQ(s.asked.size(), 2u);
    EXPECT_EQ(r.read("a.md"), "my edit 2");
    s.type("my edit 3");
    s.panel->flush(r.path("a.md"));
    EXPECT_EQ(s.asked.size(), 2u);
    EXPECT_EQ(r.read("a.md"), "my edit 3");
}

// Works as root too: the write fails because a folder now stands where the note was.
TEST_F(NoteStudioTest, FailedSaveKeepsTheEdits)
{
    Repo r;
    r.write("a.md", "text");
    Studio s(r.root, notes);
    s.type("edited");
    QFile::remove(r.path("a.md"));
    QDir().mkdir(r.path("a.md"));
    s.panel->flush(r.path("a.md"));
    EXPECT_EQ(s.failures, QStringList({r.path("a.md")}));
    EXPECT_TRUE(s.panel->dirty());
    EXPECT_EQ(s.panel->text(), "edited");

    QDir().rmdir(r.path("a.md"));
    s.panel->flush(r.path("a.md"));
    EXPECT_EQ(r.read("a.md"), "edited");
    EXPECT_FALSE(s.panel->dirty());
    EXPECT_EQ(s.failures.size(), 1);
}

TEST_F(NoteStudioTest, DeletedNoteAsksBeforeItIsWrittenBack)
{
    Repo r;
    r.write("a.md", "text");
    Studio s(r.root, notes);
    QFile::remove(r.path("a.md"));
    QTest::qWait(1200);
    EXPECT_EQ(s.panel->text(), "text");  // without edits the last text stays on screen

    s.type("edited");
    s.keepMine = false;
    s.panel->flush(r.path("a.md"));
    ASSERT_EQ(s.asked.size(), 1u);
    EXPECT_EQ(s.asked[0], NoteStudioPanel::Question::deletedOnDisk);
    EXPECT_FALSE(QFile::exists(r.path("a.md")));
    EXPECT_FALSE(s.panel->dirty());

    s.type("edited again");
    s.keepMine = true;
    s.panel->flush(r.path("a.md"));
    EXPECT_EQ(r.read("a.md"), "edited again");
}

TEST_F(NoteStudioTest, AddToBoardAndExport)
{
    Repo r;
    r.write("docs/guide.md", "# Guide");
    Studio s(r.root, notes);
    s.type("# Guide, unsaved");
    EXPECT_TRUE(s.panel->exportPage().contains("<h1>Guide, unsaved</h1>"));
    EXPECT_TRUE(s.panel->exportPage().contains("body{background:#fff;color:#111}"));
    EXPECT_FALSE(s.panel->exportPage().contains("Linked from"));
    s.panel->pin(r.path("docs/guide.md"));
    ASSERT_EQ(s.pinned.size(), 1u);
    EXPECT_EQ(s.pinned[0].first, "docs/guide.md");
    EXPECT_EQ(s.pinned[0].second, "guide");
    EXPECT_EQ(s.closed, 1);
}

TEST_F(NoteStudioTest, EmptyRepository)
{
    Repo r;
    r.write("code.c", "int x;");
    Studio s(r.root, notes);
    EXPECT_TRUE(notes.selected().isEmpty());
    EXPECT_TRUE(s.panel->listed().isEmpty());
    s.type("nowhere to go");
    s.panel->flush(QString());
    EXPECT_EQ(QDir(r.root).entryList(QDir::Files), QStringList({"code.c"}));
}

TEST(NoteStudioOpen, OpensThroughTheOverlaysOrOnlySelects)
{
    Overlays overlays;
    NoteStudio notes{overlays};
    notes.open(QString("/repo/a.md"));
    EXPECT_TRUE(notes.isOpen());
    EXPECT_EQ(notes.selected(), "/repo/a.md");
    notes.open(std::nullopt);
    EXPECT_EQ(notes.selected(), "/repo/a.md");
    notes.open(QString("/repo/b.md"));
    EXPECT_EQ(notes.selected(), "/repo/b.md");

    // The code studio keeping its edits keeps the notes studio closed.
    overlays.setOpen(Overlays::Studio::notes, false);
    overlays.setDiscardQuestion([](std::function<void()>) {});
    notes.open(QString("/repo/c.md"));
    EXPECT_FALSE(notes.isOpen());
    EXPECT_EQ(notes.selected(), "/repo/b.md");
}

// The studio over the board follows the open board: a board of another repository replacing it
// makes the panel again for that repository.
TEST(NotesFrame, FollowsTheOpenBoardToAnotherRepository)
{
    Repo first, second;
    Board board;
    board.repo = QUrl::fromLocalFile(first.root);
    BoardDocument doc(board);
    OpenBoard open;
    open.setDocument(&doc);
    Overlays overlays;
    NoteStudio notes{overlays};
    OverlayHost host(overlays, nullptr);
    host.resize(1000, 700);
    FilesInstaller::install(&host, open, nullptr, notes);
    overlays.setOpen(Overlays::Studio::notes, true);
    host.show();
    QWidget* frame = host.view(Overlays::Studio::notes);
    ASSERT_TRUE(frame);
    QPointer<NoteStudioPanel> before = frame->findChild<NoteStudioPanel*>();
    ASSERT_TRUE(before);

    Board other = board;
    other.repo = QUrl::fromLocalFile(second.root);
    doc.replace(other);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(before) << "the first repository's panel is gone";
    EXPECT_EQ(frame->findChildren<NoteStudioPanel*>().size(), 1);

    overlays.setOpen(Overlays::Studio::notes, false);
}
