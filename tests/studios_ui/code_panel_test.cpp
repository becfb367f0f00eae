// The code studio panel: opening, editing and saving files, the unsaved-edits question,
// changes on disk, the files it must not write, and the tree with its search.
#include "studios/code/file_node.h"
#include "studios/ui/code_editor.h"
#include "studios/ui/code_panel.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;

namespace {

struct Fixture {
    test::TempDir dir;
    QString repo = QString::fromStdString(dir.path());
    std::vector<CodePanel::Answer> answers;  // given in order to the question
    QStringList asked, handed, added, errors;
    int closed = 0;
    std::unique_ptr<CodePanel> panel;

    Fixture()
    {
        panel = std::make_unique<CodePanel>(repo, [this] { ++closed; });
        panel->askSave = [this](const QString& name, std::function<void(CodePanel::Answer)> answer) {
            asked << name;
            const auto a = answers.empty() ? CodePanel::Answer::cancel : answers.front();
            if (!answers.empty())
                answers.erase(answers.begin());
            answer(a);
        };
        panel->handToSystem = [this](const QString& p) { handed << QFileInfo(p).fileName(); };
        panel->addFileToBoard = [this](const QString& p) { added << QFileInfo(p).fileName(); };
        panel->showSaveError = [this](const QString& e) { errors << e; };
    }
    QString path(const QString& rel) const { return repo + "/" + rel; }
    void write(const QString& rel, const QByteArray& bytes, int secondsAgo = 0)
    {
        QDir().mkpath(QFileInfo(path(rel)).absolutePath());
        QFile f(path(rel));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        // Distinct modification dates, whatever the clock's resolution.
        static int tick = 0;
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-secondsAgo - 1000 + (++tick)), QFileDevice::FileModificationTime);
    }
    QByteArray read(const QString& rel) const
    {
        QFile f(path(rel));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
};

} // namespace

TEST(CodePanel, EditSaveAndTheQuestion)
{
    Fixture f;
    f.write("a.txt", "alpha\n");
    f.write("b.txt", "beta\n");
    bool discard = false;
    f.panel->confirmDiscard([&] { discard = true; });
    EXPECT_TRUE(discard);  // no file: never asks
    EXPECT_TRUE(f.asked.isEmpty());

    f.panel->open(f.path("a.txt"));
    EXPECT_EQ(f.panel->text(), "alpha\n");
    f.panel->setText("alpha edited\n");
    EXPECT_TRUE(f.panel->hasUnsavedEdits());
    f.panel->open(f.path("a.txt"));  // the open file: nothing, no question
    EXPECT_TRUE(f.asked.isEmpty());

    f.answers = {CodePanel::Answer::cancel};
    f.panel->open(f.path("b.txt"));
    EXPECT_EQ(f.asked, QStringList({"a.txt"}));
    EXPECT_EQ(f.panel->file(), f.path("a.txt"));
    EXPECT_EQ(f.panel->text(), "alpha edited\n");

    f.answers = {CodePanel::Answer::save};
    f.panel->open(f.path("b.txt"));
    EXPECT_EQ(f.read("a.txt"), "alpha edited\n");
    EXPECT_EQ(f.panel->file(), f.path("b.txt"));

    f.panel->setText("beta edited\n");
    f.answers = {CodePanel::Answer::dontSave};
    f.panel->open(f.path("a.txt"));
    EXPECT_EQ(f.read("b.txt"), "beta\n");
    EXPECT_EQ(f.panel->text(), "alpha edited\n");

    // An image after the question goes to the system; the editor keeps its file.
    f.write("pic.png", "png");
    f.panel->setText("more\n");
    f.answers = {CodePanel::Answer::dontSave};
    f.panel->open(f.path("pic.png"));
    EXPECT_EQ(f.handed, QStringList({"pic.png"}));
    EXPECT_EQ(f.panel->file(), f.path("a.txt"));
    EXPECT_EQ(f.panel->text(), "more\n");

    // A failed write is shown, the edits stay, and a close that asked does not happen.
    std::filesystem::remove(f.path("a.txt").toStdString());
    std::filesystem::create_directory(f.path("a.txt").toStdString());
    EXPECT_FALSE(f.panel->save());
    EXPECT_EQ(f.errors.size(), 1);
    EXPECT_TRUE(f.panel->hasUnsavedEdits());
    f.answers = {CodePanel::Answer::save};
    f.panel->requestClose();
    EXPECT_EQ(f.closed, 0);
    f.answers = {CodePanel::Answer::dontSave};
    f.panel->requestClose();
    EXPECT_EQ(f.closed, 1);
}

TEST(CodePanel, ChangesOnDisk)
{
    Fixture f;
    f.write("a.txt", "one\n");
    f.panel->open(f.path("a.txt"));
    f.panel->checkDisk();
    EXPECT_EQ(f.panel->text(), "one\n");

    // Without edits the new contents come in without a question.
    f.write("a.txt", "two\n");
    f.panel->checkDisk();
    EXPECT_EQ(f.panel->text(), "two\n");
    EXPECT_EQ(f.panel->editor()->text(), "two\n");
    EXPECT_FALSE(f.panel->changedOnDisk());

    // Over edits: the banner; further changes change nothing; Keep mine hides it until the
    // next change; Reload takes the disk's text.
    f.panel->setText("mine\n");
    f.write("a.txt", "three\n");
    f.panel->checkDisk();
    EXPECT_TRUE(f.panel->changedOnDisk());
    f.write("a.txt", "four\n");
    f.panel->checkDisk();
    EXPECT_EQ(f.panel->text(), "mine\n");
    f.panel->keepMine();
    EXPECT_FALSE(f.panel->changedOnDisk());
    f.panel->checkDisk();
    EXPECT_FALSE(f.panel->changedOnDisk());
    f.write("a.txt", "five\n");
    f.panel->checkDisk();
    EXPECT_TRUE(f.panel->changedOnDisk());
    f.panel->reload();
    EXPECT_EQ(f.panel->text(), "five\n");
    EXPECT_FALSE(f.panel->hasUnsavedEdits());

    // Saving over the banner writes the editor's text.
    f.panel->setText("six\n");
    f.write("a.txt", "seven\n");
    f.panel->checkDisk();
    ASSERT_TRUE(f.panel->changedOnDisk());
    EXPECT_TRUE(f.panel->save());
    EXPECT_FALSE(f.panel->changedOnDisk());
    EXPECT_EQ(f.read("a.txt"), "six\n");

    // Deleted: nothing happens; a save writes it again.
    QFile::remove(f.path("a.txt"));
    f.panel->checkDisk();
    f.panel->setText("eight\n");
    EXPECT_TRUE(f.panel->save());
    EXPECT_EQ(f.read("a.txt"), "eight\n");
}

// A file that turns into something the editor does not open goes to the system once, and
// the editor cannot write over it.
TEST(CodePanel, FileThatNoLongerOpensIsHandedOnce)
{
    Fixture f;
    f.write("a.txt", "text\n");
    f.panel->open(f.path("a.txt"));
    f.write("a.txt", QByteArray("\xff\xfe\x00\x01", 4));
    for (int i = 0; i < 3; ++i)
        f.panel->checkDisk();
    EXPECT_EQ(f.handed, QStringList({"a.txt"}));
    EXPECT_TRUE(f.panel->readOnly());
    f.panel->setText("typed anyway\n");
    f.panel->save();
    EXPECT_EQ(f.read("a.txt"), QByteArray("\xff\xfe\x00\x01", 4));
}

namespace {

// The panel in an active window, so that its keys reach it as the user's do.
void showActive(Fixture& f)
{
    f.panel->resize(1000, 700);
    f.panel->show();
    f.panel->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.panel.get()));
}

} // namespace

// A save writes back only what the user typed: every other line keeps its end, the last line
// keeps its end or its lack of one, a byte order mark and no-break spaces stay.
TEST(CodePanel, TypedEditSavedWithCtrlSChangesNothingElse)
{
    const struct {
        const char* name;
        QByteArray before;
        QByteArray after;  // "X" typed at the start, or Enter and "new" at the end of line one
        bool enter;
    } cases[] = {
        {"crlf.txt", "one\r\ntwo\r\nthree\r\n", "Xone\r\ntwo\r\nthree\r\n", false},
        {"crlf-enter.txt", "one\r\ntwo\r\n", "one\r\nnew\r\ntwo\r\n", true},
        {"no-final.txt", "one\r\ntwo", "Xone\r\ntwo", false},
        {"mixed.txt", "one\ntwo\r\nthree\r\nfour\n", "Xone\ntwo\r\nthree\r\nfour\n", false},
        {"cr.txt", "one\rtwo\r", "Xone\rtwo\r", false},
        {"bom.txt", "\xEF\xBB\xBFone\ntwo\n", "\xEF\xBB\xBFXone\ntwo\n", false},
        {"nbsp.txt", "price\xC2\xA0" "10\xE2\x80\xA8sum\n", "Xprice\xC2\xA0" "10\xE2\x80\xA8sum\n", false},
    };
    for (const auto& c : cases) {
        Fixture f;
        showActive(f);
        f.write(c.name, c.before);
        f.panel->open(f.path(c.name));
        ASSERT_TRUE(f.panel->editor()) << c.name;
        QPlainTextEdit* edit = f.panel->editor()->textEdit();
        edit->setFocus();
        ASSERT_TRUE(test::waitFor([&] { return edit->hasFocus(); }, 20000)) << "the editor never took the focus: " << c.name;
        QTest::keyClick(edit, Qt::Key_Home, Qt::ControlModifier);
        if (c.enter) {
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClick(edit, Qt::Key_Return);
            QTest::keyClicks(edit, "new");
        } else {
            QTest::keyClicks(edit, "X");
        }
        ASSERT_TRUE(f.panel->hasUnsavedEdits()) << c.name;
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(test::waitFor([&] { return !f.panel->hasUnsavedEdits(); }, 20000)) << "Ctrl+S never saved the first edit: " << c.name;
        EXPECT_EQ(f.read(c.name), c.after) << c.name;
        // A second edit and save after the first one keeps the form too.
        QTest::keyClick(edit, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClick(edit, Qt::Key_S, Qt::ControlModifier);
        ASSERT_TRUE(test::waitFor([&] { return !f.panel->hasUnsavedEdits(); }, 20000)) << "Ctrl+S never saved the second edit: " << c.name;
        QByteArray shorter = c.after;
        // The last character typed away: the final line end of the file as it was written.
        const QByteArray ends[] = {"\r\n", "\n", "\r"};
        bool cut = false;
        for (const QByteArray& end : ends) {
            if (shorter.endsWith(end)) {
                shorter.chop(end.size());
                cut = true;
                break;
            }
        }
        if (!cut)
            shorter.chop(1);
        EXPECT_EQ(f.read(c.name), shorter) << c.name;
    }
}

// Characters at which the editor would break a line open the file read-only, with a note.
TEST(CodePanel, FileTheEditorCannotHoldOpensReadOnly)
{
    Fixture f;
    f.write("para.txt", "one\xE2\x80\xA9two\n");  // a paragraph separator
    f.panel->open(f.path("para.txt"));
    EXPECT_TRUE(f.panel->readOnly());
    EXPECT_TRUE(f.panel->note().contains("read-only"));
    f.panel->setText("changed\n");
    f.panel->save();
    EXPECT_EQ(f.read("para.txt"), "one\xE2\x80\xA9two\n");
}

// Esc in the find field closes the find bar; the next Esc closes the studio.
TEST(CodePanel, EscClosesTheFindBarBeforeTheStudio)
{
    Fixture f;
    showActive(f);
    f.write("a.txt", "alpha\nbeta\n");
    f.panel->open(f.path("a.txt"));
    CodeEditor* editor = f.panel->editor();
    editor->textEdit()->setFocus();
    ASSERT_TRUE(test::waitFor([&] { return editor->textEdit()->hasFocus(); }, 20000)) << "the editor never took the focus";
    QTest::keyClick(editor->textEdit(), Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(test::waitFor([&] { return editor->findField()->hasFocus(); }, 20000)) << "Ctrl+F never focused the find field";
    QTest::keyClicks(editor->findField(), "beta");
    EXPECT_EQ(editor->textEdit()->textCursor().selectedText(), "beta");

    QTest::keyClick(editor->findField(), Qt::Key_Escape);
    EXPECT_FALSE(editor->findShown());
    EXPECT_EQ(f.closed, 0);
    ASSERT_TRUE(test::waitFor([&] { return editor->textEdit()->hasFocus(); }, 20000)) << "Esc never gave the focus back to the editor";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(f.closed, 1);
}

TEST(CodePanel, FilesOpenedReadOnly)
{
    Fixture f;
    test::TempDir outside;
    test::writeFile(outside.file("secret.txt"), "keep\n");
    std::filesystem::create_symlink(outside.file("secret.txt"), f.path("link.txt").toStdString());
    f.write("huge.md", QByteArray(kEditorLimit + 1, '#'));
    f.write("huge.txt", QByteArray(kEditorLimit + 1, 'a'));

    f.panel->open(f.path("link.txt"));
    EXPECT_TRUE(f.panel->readOnly());
    EXPECT_TRUE(f.panel->note().contains("outside the repository"));
    EXPECT_TRUE(f.panel->editor()->textEdit()->isReadOnly());
    f.panel->setText("changed\n");
    f.panel->save();
    EXPECT_EQ(test::readFile(outside.file("secret.txt")), "keep\n");

    f.answers = {CodePanel::Answer::dontSave};
    f.panel->open(f.path("huge.md"));
    EXPECT_EQ(f.panel->file(), f.path("huge.md"));
    EXPECT_TRUE(f.panel->readOnly());
    EXPECT_TRUE(f.panel->note().contains("read-only"));

    f.panel->open(f.path("huge.txt"));
    EXPECT_EQ(f.handed, QStringList({"huge.txt"}));
    EXPECT_EQ(f.panel->file(), f.path("huge.md"));
}

TEST(CodePanel, TreeSearchAndAddToBoard)
{
    Fixture f;
    f.write("src/main.c", "int main;\n");
    f.write("src/util/x.c", "x\n");
    f.write("My Docs/read me.md", "# hi\n");
    f.write("build/out.o", "o");
    f.write(".gitignore", "build\n");
    auto labels = [&] {
        QStringList out;
        for (const auto& r : f.panel->rows())
            out << QString(r.depth * 2, ' ') + r.label + (r.current ? " *" : "");
        return out;
    };
    EXPECT_EQ(labels(), QStringList({"My Docs", "src", ".gitignore"}));
    f.panel->toggleFolder(f.path("src"));
    f.panel->toggleFolder(f.path("src/util"));
    f.panel->open(f.path("src/main.c"));
    EXPECT_EQ(labels(), QStringList({"My Docs", "src", "  util", "    x.c", "  main.c *", ".gitignore"}));
    f.panel->toggleFolder(f.path("src"));
    EXPECT_EQ(labels(), QStringList({"My Docs", "src", ".gitignore"}));
    f.panel->toggleFolder(f.path("src"));  // the sub-folder is open as it was
    EXPECT_EQ(labels().size(), 6);

    f.panel->setQuery("SRC/");
    QStringList found = labels();
    found.sort();
    EXPECT_EQ(found, QStringList({"src/main.c *", "src/util/x.c"}));
    f.panel->setQuery(" ");
    EXPECT_EQ(labels(), QStringList({"My Docs/read me.md"}));
    f.panel->setQuery("out.o");
    EXPECT_TRUE(labels().isEmpty());
    f.panel->setQuery("");
    EXPECT_EQ(labels().size(), 6);

    // Add to board asks first over unsaved edits; Cancel adds nothing and keeps the studio.
    f.panel->setText("edited\n");
    f.answers = {CodePanel::Answer::cancel};
    f.panel->addToBoard(f.path("src/main.c"));
    EXPECT_TRUE(f.added.isEmpty());
    EXPECT_EQ(f.closed, 0);
    f.answers = {CodePanel::Answer::dontSave};
    f.panel->addToBoard(f.path("src/main.c"));
    EXPECT_EQ(f.added, QStringList({"main.c"}));
    EXPECT_EQ(f.closed, 1);
    EXPECT_EQ(f.panel->relative(f.path("src/util/x.c")), "src/util/x.c");
}

TEST(CodePanel, TreeAndSearchLeaveOutAgentWorktreesAndShowIcons)
{
    Fixture f;
    f.write("src/main.c", "int main;\n");
    f.write(".vesk/notes.md", "# notes\n");
    f.write(".vesk/worktrees/claude-1/src/main.c", "int main;\n");
    f.write(".vesk/worktrees/claude-1/README.md", "copy\n");
    auto shown = [&] {
        QStringList out;
        for (const auto& r : f.panel->rows())
            out << QString(r.depth * 2, ' ') + r.label + " [" + r.icon + "]";
        return out;
    };
    f.panel->toggleFolder(f.path(".vesk"));
    EXPECT_EQ(shown(), QStringList({".vesk [chevron.down]", "  notes.md [doc]", "src [chevron.right]"}));
    f.panel->setQuery("main");
    EXPECT_EQ(shown(), QStringList({"src/main.c [doc]"}));
    f.panel->setQuery("md");
    EXPECT_EQ(shown(), QStringList({".vesk/notes.md [doc]"}));
}
