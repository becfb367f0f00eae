// The natively drawn Markdown page of the cards: what it shows of a note, the images it may
// load, and where a clicked link goes.
#include "files/markdown.h"
#include "files/temp_repo.h"
#include "studios/ui/markdown_text.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextList>
#include <QTextTable>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The first block whose text contains `text`.
QTextBlock blockWith(const QTextDocument& doc, const QString& text)
{
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        if (b.text().contains(text))
            return b;
    return {};
}

QString pngDataUrl(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(bytes.toBase64());
}

// The sizes of the images the document laid out, in document order.
std::vector<QSizeF> imageSizes(const QTextDocument& doc)
{
    std::vector<QSizeF> sizes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (!f.charFormat().isImageFormat())
                continue;
            const QImage image = doc.resource(QTextDocument::ImageResource, QUrl(f.charFormat().toImageFormat().name())).value<QImage>();
            sizes.push_back(image.size());
        }
    return sizes;
}

} // namespace

// A note as the card shows it: structure, not the Markdown source.
TEST(MarkdownText, ShowsTheNotesStructure)
{
    MarkdownText view;
    view.resize(520, 600);
    view.setPageText(Markdown::richTextHtml("# Plan\n\nSome *text*, see [[Road map]] and [site](https://example.com).\n\n"
                                            "- [x] done thing\n- [ ] open thing\n\n"
                                            "```sh\necho <x>\n```\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\n> quoted\n"));
    const QTextDocument& doc = *view.document();
    const QString plain = doc.toPlainText();
    EXPECT_FALSE(plain.contains("#")) << plain.toStdString();
    EXPECT_FALSE(plain.contains("[[")) << plain.toStdString();

    EXPECT_EQ(blockWith(doc, "Plan").blockFormat().headingLevel(), 1);
    const QTextBlock done = blockWith(doc, "done thing");
    const QTextBlock open = blockWith(doc, "open thing");
    ASSERT_TRUE(done.textList() && open.textList());
    EXPECT_EQ(done.textList(), open.textList());
    EXPECT_TRUE(done.text().startsWith(QChar(0x2611))) << done.text().toStdString();
    EXPECT_TRUE(open.text().startsWith(QChar(0x2610))) << open.text().toStdString();
    EXPECT_TRUE(blockWith(doc, "echo <x>").charFormat().fontFixedPitch() || QFontInfo(blockWith(doc, "echo <x>").charFormat().font()).fixedPitch());
    bool table = false;
    for (QTextFrame* f : doc.rootFrame()->childFrames())
        if (auto* t = qobject_cast<QTextTable*>(f))
            table = t->rows() == 2 && t->columns() == 2 && t->cellAt(1, 1).firstCursorPosition().block().text() == "2";
    EXPECT_TRUE(table);

    // The links and where they lead.
    QStringList anchors;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                anchors << it.fragment().charFormat().anchorHref();
    EXPECT_EQ(anchors, QStringList({Markdown::noteHref("Road map"), "https://example.com"}));
}

// Images from data URLs and from files of the repository show, scaled to the card; one outside
// the repository does not, nor a file that is not an image.
TEST(MarkdownText, ShowsOnlyTheImagesANoteMayShow)
{
    test::TempRepo r;
    r.write("docs/fake.png", "not an image");
    ASSERT_TRUE(QImage(40, 30, QImage::Format_RGB32).save(r.path("docs/small.png")));
    QImage outside(50, 50, QImage::Format_RGB32);
    outside.fill(Qt::green);
    const QString outsidePath = r.root + "-outside.png";
    ASSERT_TRUE(outside.save(outsidePath));

    MarkdownText view;
    view.resize(520, 600);
    const QString md = "![a](" + pngDataUrl(2000, 1000) + ") ![b](small.png) ![c](" + QUrl::fromLocalFile(outsidePath).toString()
                       + ") ![d](fake.png)";
    view.setPageText(Markdown::richTextHtml(md, r.root, r.path("docs")), QUrl::fromLocalFile(r.path("docs") + "/"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.document()->adjustSize();
    const std::vector<QSizeF> sizes = imageSizes(*view.document());
    ASSERT_EQ(sizes.size(), 4u);
    EXPECT_LE(sizes[0].width(), 520);  // scaled into the card
    EXPECT_GT(sizes[0].width(), 100);
    EXPECT_NEAR(sizes[0].width() / sizes[0].height(), 2.0, 0.05);
    EXPECT_EQ(sizes[1], QSizeF(40, 30));
    EXPECT_TRUE(sizes[2].isEmpty());
    EXPECT_TRUE(sizes[3].isEmpty());
    QFile::remove(outsidePath);
}

// A click on a link routes it: a wiki link to the note, a relative link to a Markdown file to
// the file beside the note, a web link to the desktop; a link to another kind of file goes nowhere.
TEST(MarkdownText, ClickedLinksAreRouted)
{
    MarkdownText view;
    QStringList notes, files;
    QList<QUrl> outside;
    view.openNote = [&](const QString& n) { notes << n; };
    view.openFile = [&](const QString& p) { files << p; };
    view.openOutside = [&](const QUrl& u) { outside << u; };
    view.resize(520, 400);
    view.setPageText(Markdown::richTextHtml("[[Other & note]]\n\n[guide](../guide.MD)\n\n[web](https://example.com)\n\n[text](notes.txt)\n"),
                     QUrl::fromLocalFile("/repo/docs/"));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    for (const QString& label : {QStringLiteral("Other & note"), QStringLiteral("guide"), QStringLiteral("web"), QStringLiteral("text")}) {
        const QTextBlock b = blockWith(*view.document(), label);
        ASSERT_TRUE(b.isValid()) << label.toStdString();
        QTextCursor c(b);
        c.movePosition(QTextCursor::Right);
        const QRect at = view.cursorRect(c);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at.center() + QPoint(2, 0));
    }
    EXPECT_EQ(notes, QStringList({"Other & note"}));
    EXPECT_EQ(files, QStringList({"/repo/guide.MD"}));
    EXPECT_EQ(outside, QList<QUrl>({QUrl("https://example.com")}));
}

// A note written again (an agent adding a line) keeps the reader's place in the card.
TEST(MarkdownText, ANoteWrittenAgainKeepsTheReadersPlace)
{
    MarkdownText view;
    view.resize(400, 300);
    QString md;
    for (int i = 0; i < 200; ++i)
        md += QStringLiteral("Line %1\n\n").arg(i);
    view.setPageText(Markdown::richTextHtml(md));
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QScrollBar* bar = view.verticalScrollBar();
    ASSERT_GT(bar->maximum(), 1000);
    bar->setValue(bar->maximum() / 2);
    const int at = bar->value();
    view.setPageText(Markdown::richTextHtml(md + "One more line\n"));
    EXPECT_EQ(bar->value(), at);
    EXPECT_TRUE(view.document()->toPlainText().endsWith("One more line")) << view.document()->toPlainText().right(40).toStdString();
}
