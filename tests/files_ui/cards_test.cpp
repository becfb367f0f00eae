// The file, folder, code and note cards over real files, and the Markdown view's links.
#include "canvas/ui/tile_content.h"
#include "files/markdown.h"
#include "canvas/ui/card_context.h"
#include "files/ui/code_lines_view.h"
#include "files/ui/file_cards.h"
#include "app/install/files_installer.h"
#include "files/ui/note_studio.h"
#include "files/ui/note_tile.h"
#include "studios/ui/markdown_text.h"
#include "studios/ui/markdown_view.h"
#include "files/temp_repo.h"
#include "support/page_text.h"
#include "support/qt_print.h"
#include "support/wait.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QListView>
#include <QPdfWriter>
#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>

#include "shell/overlays.h"

#include <gtest/gtest.h>

using namespace vesk;


namespace {

using Repo = test::TempRepo;


} // namespace

// Ninety-five files, three folders and two dot entries compete for forty rows. The folders take
// three, which leaves 37 for files, so the last name is file37.txt.
TEST(FileCards, FolderListsFortyFoldersFirstInNameOrder)
{
    Overlays overlays;
    NoteStudio notes{overlays};
    Repo r;
    for (int i = 1; i <= 95; ++i)
        r.write(QString("box/file%1.txt").arg(i), "");
    // Made in falling order, so the order of creation can't pass for sorting. Names compare by
    // number: Sub2 comes before Sub10, which plain text order would reverse.
    for (int i : {10, 2, 1})
        QDir().mkpath(r.path(QString("box/Sub%1").arg(i)));
    // Neither dot entry may take a row. A listed .git would show up among the leading folders, and
    // either one would push file37.txt off the end.
    r.write("box/.hidden", "");
    QDir().mkpath(r.path("box/.git"));
    FolderCard card(r.tile("folder", QString("box")), notes);
    const QStringList names = card.shownNames();
    ASSERT_EQ(names.size(), 40);
    EXPECT_EQ(names.mid(0, 5), QStringList({"Sub1", "Sub2", "Sub10", "file1.txt", "file2.txt"}));
    EXPECT_EQ(names.back(), "file37.txt");
    EXPECT_TRUE(card.message().isEmpty());

    Repo empty;
    // A folder holding nothing but a dot file counts as empty.
    empty.write("only/.DS_Store", "");
    FolderCard quiet(empty.tile("folder", QString("only")), notes);
    EXPECT_EQ(quiet.message(), "Folder is empty");
    // The same card goes from empty to missing: relist() looks at the disk again and has to tell
    // the two cases apart.
    QDir(empty.path("only")).removeRecursively();
    quiet.relist();
    EXPECT_EQ(quiet.message(), "Folder not found");
    // A tile without a path gets the same message as one whose folder is gone.
    FolderCard none(empty.tile("folder", std::nullopt), notes);
    EXPECT_EQ(none.message(), "Folder not found");
}

TEST(FileCards, FolderRowsAreDrawnAsTheyScrollIntoView)
{
    Overlays overlays;
    NoteStudio notes{overlays};
    Repo r;
    for (int i = 1; i <= 60; ++i)
        r.write(QString("box/file%1.txt").arg(i), "");
    FolderCard card(r.tile("folder", QString("box")), notes);
    // At 26 pixels a row, 380 pixels hold fewer than 15 rows. The bound of 20 below leaves some
    // slack, yet fails if all 40 rows look up their icons at once.
    card.resize(340, 380);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    QListView* list = card.list();
    // Takes y in the list's viewport. Where there is no row the index is invalid and the name
    // comes back empty, so a wait on it simply goes on.
    const auto nameAt = [&](int y) { return list->indexAt(QPoint(40, y)).data().toString(); };
    // Rows are 26 high; only those on screen have looked up their icons.
    ASSERT_TRUE(test::waitFor([&] { return card.iconsLookedUp() > 0; }, 20000)) << "no row on screen ever looked up its icon";
    EXPECT_LT(card.iconsLookedUp(), 20);
    // Half a row is 13 pixels, so these points hit the middle of the first and the second row.
    EXPECT_EQ(nameAt(13), "file1.txt");
    EXPECT_EQ(nameAt(26 + 13), "file2.txt");

    // Of the 60 files 40 are listed, so the bottom row is file40.txt and not file60.txt.
    list->scrollToBottom();
    ASSERT_TRUE(test::waitFor([&] { return nameAt(list->viewport()->height() - 13) == QString("file40.txt"); }, 20000))
        << "the list never scrolled to file40.txt at the bottom, last " << testing::PrintToString(nameAt(list->viewport()->height() - 13));
    ASSERT_TRUE(test::waitFor([&] { return card.iconsLookedUp() > 20; }, 20000)) << "the rows scrolled onto the screen never looked up their icons";

    // A file that sorts first shows at the top after the next listing.
    r.write("box/file0.txt", "");
    // The new file takes one of the forty places and moves the rest down by one, so file40.txt
    // drops out and file39.txt becomes the last.
    card.relist();
    list->scrollToTop();
    ASSERT_TRUE(test::waitFor([&] { return nameAt(13) == QString("file0.txt"); }, 20000))
        << "the list never scrolled back to file0.txt at the top, last " << testing::PrintToString(nameAt(13));
    EXPECT_EQ(card.shownNames().back(), "file39.txt");
}

TEST(FileCards, ActionsFitNarrowCards)
{
    Repo r;
    r.write("notes.bin", "x");
    {
        // The inner scope matters: the painter is destroyed first, which ends the drawing, then
        // the writer, so the PDF is complete on disk before a card opens it.
        QPdfWriter pdf(r.path("one.pdf"));
        QPainter p(&pdf);
        p.drawText(100, 100, "page");
    }
    // The narrowest tile, a new file tile, and a wide one, below their title bars.
    for (int width : {240, 260, 520}) {
        for (const char* file : {"notes.bin", "one.pdf"}) {
            SCOPED_TRACE(std::string(file) + " at " + std::to_string(width));
            FileCard card(r.tile("file", QString(file)));
            card.resize(width, 264);
            card.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
            // A widget can't be resized below its minimum, so a layout that needs more room than
            // the tile gives would show here as a larger width.
            EXPECT_EQ(card.width(), width);
            const QList<QWidget*> buttons = card.actions();
            QRect shown[2];
            for (int i = 0; i < 2; ++i) {
                // Mapped into the card's coordinates, since a button's own position is relative to
                // its direct parent, which need not be the card.
                shown[i] = QRect(buttons[i]->mapTo(&card, QPoint()), buttons[i]->size());
                EXPECT_TRUE(card.rect().contains(shown[i])) << shown[i].x() << "," << shown[i].y() << " " << shown[i].width();
                // A button narrower than its size hint would cut its label, even if it still lay
                // inside the card.
                EXPECT_GE(buttons[i]->width(), buttons[i]->sizeHint().width());
            }
            // Holds for both arrangements: the buttons may stand one above the other on narrow
            // cards, but never overlap.
            EXPECT_FALSE(shown[0].intersects(shown[1]));
            // Side by side whenever both fit.
            if (width >= 520)
                EXPECT_EQ(shown[0].y(), shown[1].y());
        }
    }
}

TEST(FileCards, FileCardLayouts)
{
    Repo r;
    {
        QPdfWriter pdf(r.path("one.pdf"));
        QPainter p(&pdf);
        p.drawText(100, 100, "page");
    }
    // A PDF by name only. With no page count to be had, the caption falls back to the bare file
    // name.
    r.write("broken.pdf", "not a pdf");
    QImage image(300, 200, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.save(r.path("pic.png"));

    FileCard pdf(r.tile("file", QString("one.pdf")));
    EXPECT_TRUE(pdf.showsPdf());
    EXPECT_EQ(pdf.caption(), "1 pages \u00b7 one.pdf");
    FileCard broken(r.tile("file", QString("broken.pdf")));
    EXPECT_EQ(broken.caption(), "broken.pdf");

    FileCard picture(r.tile("file", QString("pic.png")));
    EXPECT_FALSE(picture.showsPdf());
    EXPECT_EQ(picture.caption(), "pic.png");
    EXPECT_TRUE(picture.buttonsEnabled());
    // A solid colour survives scaling and PNG loses nothing, so one pixel near the corner can be
    // compared exactly.
    EXPECT_EQ(FileCard::thumbnail(r.path("pic.png"), {240, 200}).toImage().pixelColor(10, 10), QColor(Qt::red));

    // A deleted PDF shows the preview layout with a red "File not found" and no buttons.
    QFile::remove(r.path("one.pdf"));
    FileCard gone(r.tile("file", QString("one.pdf")));
    EXPECT_FALSE(gone.showsPdf());
    EXPECT_EQ(gone.caption(), "File not found: one.pdf");
    EXPECT_FALSE(gone.buttonsEnabled());

    // The file need not exist, as shortPath() is checked here for its text alone: a path under the
    // home folder starts with ~, and one relative to the repository stays as it is.
    Tile home = r.tile("file", QDir::homePath() + "/x/report.pdf");
    EXPECT_EQ(FileCard::shortPath(home), "~/x/report.pdf");
    EXPECT_EQ(FileCard::shortPath(r.tile("file", QString("docs/a.pdf"))), "docs/a.pdf");
}

TEST(FileCards, CodeCardNumbersAndCopy)
{
    EXPECT_EQ(CodeCard::gutter(""), "1");
    EXPECT_EQ(CodeCard::gutter("a\nb\nc\n"), "1\n2\n3\n4");
    Repo r;
    Tile t = r.tile("code", QString("a.c"));
    // The snapshot lives in the tile. The test never writes a.c, so what is copied has to come
    // from this text.
    t.text = "int a;\n";
    CodeCard card(t);
    card.copy();
    EXPECT_EQ(QApplication::clipboard()->text(), "int a;\n");
    EXPECT_EQ(card.copyLabel(), "Copied");
    // The label goes back by itself after a while, which needs the event loop running; waitFor
    // gives it that.
    ASSERT_TRUE(test::waitFor([&] { return card.copyLabel() == QString("Copy"); }, 20000))
        << "the copy button never went back to Copy, last " << testing::PrintToString(card.copyLabel());
}

// A card of a large snapshot lays out nothing until it is painted, then only the lines on
// screen; what the mouse selects there is what Ctrl+C copies.
TEST(FileCards, CodeCardLaysOutOnlyTheLinesOnScreen)
{
    QString text;
    // Each line carries its own number, so the selected text tells which line was hit, and a tab,
    // which must come back as a tab when copied.
    for (int i = 1; i <= 20000; ++i)
        text += QStringLiteral("line %1\tof the snapshot\n").arg(i);
    Repo r;
    Tile t = r.tile("code", QString("big.c"));
    t.text = text;
    CodeCard card(t);
    CodeLinesView* lines = card.lines();
    EXPECT_EQ(lines->layoutsMade(), 0);
    // The text ends in a newline, so both sides come to 20001: the gutter joins that many numbers
    // with 20000 newlines.
    EXPECT_EQ(lines->lineCount(), CodeCard::gutter(text).count('\n') + 1);

    card.resize(620, 420);
    card.show();
    card.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(test::waitFor([&] { return lines->layoutsMade() > 0; }, 20000)) << "the lines were never laid out";
    // The rows that fit in the viewport, plus four for rows cut off at the edges and a little
    // slack.
    const int onScreen = lines->viewport()->height() / lines->lineHeight() + 4;
    EXPECT_LE(lines->layoutsMade(), onScreen);

    // The middle of the snapshot: its lines with their own numbers, and only those laid out.
    const qint64 before = lines->layoutsMade();
    lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum() / 2);
    ASSERT_TRUE(test::waitFor([&] { return lines->layoutsMade() > before; }, 20000)) << "scrolling never laid out the lines it showed";
    EXPECT_LE(lines->layoutsMade() - before, onScreen);
    const int first = lines->firstVisibleLine() + 2;  // a line wholly on screen
    EXPECT_GT(first, 9000);
    const QPoint start = lines->linePosition(first - 1) + QPoint(1, 4);
    QTest::mousePress(lines->viewport(), Qt::LeftButton, {}, start);
    QTest::mouseMove(lines->viewport(), start + QPoint(0, 40));
    // The drag ends at the very start of the next line, so the selection takes in the newline but
    // none of that line's text.
    QTest::mouseMove(lines->viewport(), lines->linePosition(first) + QPoint(-1, 4));
    QTest::mouseRelease(lines->viewport(), Qt::LeftButton, {}, lines->linePosition(first) + QPoint(-1, 4));
    EXPECT_EQ(lines->selectedText(), QStringLiteral("line %1\tof the snapshot\n").arg(first));
    // Cleared after the selection is made, so the text found below can only have come from the key
    // press.
    QApplication::clipboard()->clear();
    QTest::keyClick(lines, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line %1\tof the snapshot\n").arg(first));
    QTest::keyClick(lines, Qt::Key_A, Qt::ControlModifier);
    // Select all covers the whole snapshot, including the lines that were never laid out.
    EXPECT_EQ(lines->selectedText(), text);
}

// One line of a million characters: only the stretch on screen is laid out, and it scrolls to
// the line's end.
TEST(FileCards, CodeCardOfOneLongLine)
{
    QString text;
    // Each round adds a digit and a comma, so the text ends at exactly 1,000,000 characters with
    // no newline in it.
    for (int i = 0; text.size() < 1'000'000; ++i)
        text += QStringLiteral("%1,").arg(i % 10);
    Repo r;
    Tile t = r.tile("code", QString("min.js"));
    t.text = text;
    CodeCard card(t);
    CodeLinesView* lines = card.lines();
    card.resize(620, 420);
    card.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&card));
    ASSERT_TRUE(test::waitFor([&] { return lines->layoutsMade() > 0; }, 20000)) << "the lines were never laid out";
    // Layouts were made, as the wait above shows, but none is held on to for a line this long.
    EXPECT_EQ(lines->layoutsKept(), 0);
    lines->horizontalScrollBar()->setValue(lines->horizontalScrollBar()->maximum());
    // Grabbing paints the card at once, so the end of the line is laid out before the position is
    // asked for.
    card.grab();
    const QPoint end(lines->viewport()->width() - 20, lines->linePosition(0).y() + 4);
    EXPECT_GT(lines->offsetAt(end), text.size() - 200);
    QTest::mouseDClick(lines->viewport(), Qt::LeftButton, {}, end);
    EXPECT_EQ(lines->selectedText().size(), 1);  // one digit between commas
}

TEST(FileCards, EachKindHasItsCard)
{
    FilesInstaller::installCards();
    Repo r;
    // All four kinds get this one path, even the folder. That is enough because only the class of
    // the widget is compared.
    r.write("n.md", "# N");
    const struct {
        const char* kind;
        const char* type;
    } cases[] = {{"folder", "vesk::FolderCard"}, {"file", "vesk::FileCard"}, {"code", "vesk::CodeCard"}, {"note", "vesk::NoteTile"}};
    Overlays overlays;
    NoteStudio notes{overlays};
    CardContext cards;
    cards.notes = &notes;
    for (const auto& c : cases) {
        std::unique_ptr<QWidget> w(TileContent::make(r.tile(c.kind, QString("n.md")), cards));
        // className() gives the name with its namespace, and a card class without Q_OBJECT would
        // report its base class instead.
        EXPECT_STREQ(w->metaObject()->className(), c.type);
    }
    // Folders and notes open notes in the window's studio: without one they are placeholders.
    for (const char* kind : {"folder", "note"}) {
        std::unique_ptr<QWidget> w(TileContent::make(r.tile(kind, QString("n.md"))));
        EXPECT_EQ(w->objectName(), QString("tilePlaceholder")) << kind;
    }
}

TEST(NoteTileCard, FollowsItsFileOnDisk)
{
    Overlays overlays;
    NoteStudio notes{overlays};
    Repo r;
    r.write("docs/a.md", "# First");
    NoteTile card(r.tile("note", QString("docs/a.md")), notes);
    EXPECT_TRUE(card.html().contains("<h1>First</h1>"));
    // The slash at the end counts: without it a relative link would resolve beside docs and not
    // inside it.
    EXPECT_EQ(card.base(), QUrl::fromLocalFile(r.path("docs") + "/"));
    // The card draws the page itself, from the start.
    ASSERT_TRUE(card.view());
    EXPECT_EQ(card.view()->base(), card.base());
    EXPECT_EQ(card.view()->pageText(), card.html());
    EXPECT_EQ(card.view()->document()->toPlainText(), "First");
    card.resize(400, 300);
    card.show();

    // Longer than a second, so the date differs even where the file system keeps whole seconds.
    QTest::qWait(1100);  // a new modification date
    r.write("docs/a.md", "# Second");
    ASSERT_TRUE(test::waitFor([&] { return card.html().contains("<h1>Second</h1>"); }, 20000)) << "the card never showed the changed file";

    // The card must go on watching the path while no file is there, or it would miss the one
    // written back.
    QFile::remove(r.path("docs/a.md"));
    ASSERT_TRUE(test::waitFor([&] { return card.html().contains("File not found: " + r.path("docs/a.md")); }, 20000)) << "the card never said the file is gone";
    r.write("docs/a.md", "# Back");
    ASSERT_TRUE(test::waitFor([&] { return card.html().contains("<h1>Back</h1>"); }, 20000)) << "the card never showed the file written back";

    // With no path at all the page stays blank, unlike a path whose file is missing, which is
    // named.
    NoteTile empty(r.tile("note", std::nullopt), notes);
    empty.resize(400, 300);
    empty.show();
    EXPECT_TRUE(empty.html().isEmpty());
    EXPECT_TRUE(empty.view()->document()->isEmpty());
}

// A link to /dev/zero (which a clone brings along) and named pipes behind the names of
// note and file cards: each card is made at once and says why it shows nothing.
TEST(FileCards, SpecialFilesAreNamedNotRead)
{
    Overlays overlays;
    NoteStudio notes{overlays};
    Repo r;
    // Reading /dev/zero never reaches an end, and opening a pipe to read can block until something
    // writes to it, so a card that tried either would hang the test.
    ASSERT_TRUE(r.special({"zero.md", "zero.pdf", "zero.png"}, {"pipe.md", "pipe.pdf", "pipe.png"}));
    for (const char* name : {"zero.md", "pipe.md"}) {
        NoteTile card(r.tile("note", QString(name)), notes);
        EXPECT_TRUE(card.html().contains("is not a regular file")) << name;
    }
    for (const char* name : {"zero.pdf", "pipe.pdf", "zero.png", "pipe.png"}) {
        FileCard card(r.tile("file", QString(name)));
        EXPECT_FALSE(card.showsPdf()) << name;
        EXPECT_EQ(card.caption(), QString("Not shown: ") + name + " is not a regular file (a device, a pipe or a folder).");
    }
}

TEST(MarkdownViewLinks, PageLoadsOnceAndLinksAreRouted)
{
    MarkdownView view;
    QStringList notes, files;
    QList<QUrl> outside;
    view.openNote = [&](const QString& n) { notes << n; };
    view.openFile = [&](const QString& p) { files << p; };
    view.openOutside = [&](const QUrl& u) { outside << u; };
    // The spy is in place before the page is set, so the signal can't be missed.
    QSignalSpy loaded(&view, &QWebEngineView::loadFinished);
    const QString page = Markdown::page("# Hello [[Other note]]");
    view.setPageText(page);
    // The same text again must not load the page a second time; loads() stays at 1.
    view.setPageText(page);
    EXPECT_EQ(view.loads(), 1);
    ASSERT_TRUE(loaded.wait(20000));
    EXPECT_TRUE(loaded.first().first().toBool());

    view.activate(QUrl(Markdown::noteHref("Other note")));
    // The extension is matched whatever its case, and the callback gets a plain path, not a URL.
    view.activate(QUrl("file:///repo/Guide.MD"));
    view.activate(QUrl("https://example.com"));
    // Neither this scheme nor a local file that isn't Markdown reaches a callback: the three lists
    // below hold one entry each.
    view.activate(QUrl("ftp://example.com"));
    view.activate(QUrl("file:///etc/passwd"));
    EXPECT_EQ(notes, QStringList({"Other note"}));
    EXPECT_EQ(files, QStringList({"/repo/Guide.MD"}));
    EXPECT_EQ(outside, QList<QUrl>({QUrl("https://example.com")}));
}

// A long README.md shows its text, the start and the end of it.
TEST(FileCards, ALongNoteShowsItsText)
{
    Overlays overlays;
    NoteStudio notes{overlays};
    Repo r;
    r.write("README.md", test::longReadme());
    NoteTile card(r.tile("note", QString("README.md")), notes);
    card.resize(520, 600);
    card.show();
    // Read straight after show(), with no wait, so the whole text has to be in the document by
    // then. Checking the last entry as well as the title catches a page that was cut short.
    const QString shown = card.view()->document()->toPlainText();
    EXPECT_TRUE(shown.startsWith("Project handbook"));
    EXPECT_TRUE(shown.endsWith("Entry 5999 closes the list."));
}
