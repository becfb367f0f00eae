// Paged PDF export through the web engine, read back with the PDF library: the pages, their
// size and the document's text; two exports at once both finish; an unwritable file fails.
#include "studios/documents/document_html.h"
#include "studios/ui/document_card.h"
#include "studios/ui/paged_pdf.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui_kit/web_views.h"

#include <QFile>
#include <QPdfDocument>
#include <QPdfSelection>

#include <gtest/gtest.h>

#include <memory>

using namespace vesk;

namespace {

struct Outcome {
    bool finished = false;
    bool ok = false;
    QString error;
};

VeskDocument sample()
{
    VeskDocument d;
    d.title = "Shop <guide>";
    d.markdown = "# Shop guide\n\n## Setup\n\nInstall it.\n\n## Build\n\nRun make.\n\n## Test\n\nRun the tests.\n";
    d.complete = true;
    return d;
}

} // namespace

TEST(PagedPDF, ExportsPagesWithTheDocumentsText)
{
    test::TempDir dir;
    const QString a4 = QString::fromStdString(dir.file("a4.pdf"));
    const QString letter = QString::fromStdString(dir.file("letter.pdf"));
    Outcome first, second;
    const QString page = DocumentHTML::pdf(sample(), "shop");
    PagedPDF::exportTo(page, {}, a4, PagedPDF::kA4, DocumentHTML::pageMarginsMm(), [&](bool ok, const QString& e) { first = {true, ok, e}; });
    PagedPDF::exportTo(page, {}, letter, PagedPDF::kLetter, DocumentHTML::pageMarginsMm(), [&](bool ok, const QString& e) { second = {true, ok, e}; });
    ASSERT_TRUE(test::waitFor([&] { return first.finished && second.finished; }, 60000));
    ASSERT_TRUE(first.ok) << first.error.toStdString();
    ASSERT_TRUE(second.ok) << second.error.toStdString();

    for (const auto& [file, size] : {std::pair{a4, PagedPDF::kA4}, std::pair{letter, PagedPDF::kLetter}}) {
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
        // Cover, contents, body.
        ASSERT_EQ(pdf.pageCount(), 3) << file.toStdString();
        // Within a point and a half: with page margins the engine writes A4 (297 mm) 841 points
        // high.
        EXPECT_NEAR(pdf.pagePointSize(0).width(), size.width(), 1.5);
        EXPECT_NEAR(pdf.pagePointSize(0).height(), size.height(), 1.5);
        EXPECT_TRUE(pdf.getAllText(0).text().contains("Shop <guide>"));
        EXPECT_TRUE(pdf.getAllText(1).text().contains("Contents"));
        EXPECT_TRUE(pdf.getAllText(2).text().contains("Run the tests."));
    }
}

// Every line of a document that fills its pages, on A4 and on Letter, lies inside the page
// margins (16 mm left and right, 18 mm top and bottom), and the body starts at the left margin.
TEST(PagedPDF, TextLiesInsideThePageMargins)
{
    VeskDocument d = sample();
    QString body = "# Long\n\n";
    for (int i = 0; i < 40; ++i)
        body += QStringLiteral("Paragraph %1 runs on and on across the whole width of the page so that every one "
                               "of its lines wraps at the right margin before it ends.\n\n").arg(i);
    d.markdown = body;
    const QString page = DocumentHTML::pdf(d, "shop");
    constexpr double mm = 72.0 / 25.4;
    for (const QSizeF& paper : {PagedPDF::kA4, PagedPDF::kLetter}) {
        SCOPED_TRACE(paper.width());
        test::TempDir dir;
        const QString file = QString::fromStdString(dir.file("margins.pdf"));
        Outcome out;
        PagedPDF::exportTo(page, {}, file, paper, DocumentHTML::pageMarginsMm(),
                           [&](bool ok, const QString& e) { out = {true, ok, e}; });
        ASSERT_TRUE(test::waitFor([&] { return out.finished; }, 60000));
        ASSERT_TRUE(out.ok) << out.error.toStdString();
        QPdfDocument pdf;
        ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
        ASSERT_GE(pdf.pageCount(), 3) << "the cover, then body pages that fill up";
        const QRectF inside(16 * mm, 18 * mm, paper.width() - 32 * mm, paper.height() - 36 * mm);
        for (int i = 0; i < pdf.pageCount(); ++i) {
            const QRectF text = pdf.getAllText(i).boundingRectangle();
            ASSERT_FALSE(text.isEmpty()) << "page " << i;
            EXPECT_TRUE(inside.adjusted(-1, -1, 1, 1).contains(text))
                << "page " << i << ": text at " << text.x() << ", " << text.y() << ", " << text.right() << ", "
                << text.bottom();
        }
        // A full body page: its lines start at the left margin and reach towards the right one.
        const QRectF full = pdf.getAllText(1).boundingRectangle();
        EXPECT_NEAR(full.left(), inside.left(), 6);
        EXPECT_GT(full.right(), inside.right() - 40);
    }
}

// A page past 2 MB (a document with large pictures in it) prints like any other.
TEST(PagedPDF, APageOverTwoMegabytesIsPrinted)
{
    test::TempDir dir;
    const QString file = QString::fromStdString(dir.file("large.pdf"));
    const QString page = QStringLiteral("<html><head><title>Large</title></head><body><p>Past two megabytes</p><!--")
                         + QString(3 * 1024 * 1024, QLatin1Char('x')) + QStringLiteral("--></body></html>");
    Outcome out;
    PagedPDF::exportTo(page, {}, file, PagedPDF::kA4, DocumentHTML::pageMarginsMm(), [&](bool ok, const QString& e) { out = {true, ok, e}; });
    ASSERT_TRUE(test::waitFor([&] { return out.finished; }, 60000));
    ASSERT_TRUE(out.ok) << out.error.toStdString();
    QPdfDocument pdf;
    ASSERT_EQ(pdf.load(file), QPdfDocument::Error::None);
    ASSERT_EQ(pdf.pageCount(), 1);
    EXPECT_TRUE(pdf.getAllText(0).text().contains("Past two megabytes"));
}

TEST(PagedPDF, UnwritableFileIsReported)
{
    test::TempDir dir;
    Outcome out;
    PagedPDF::exportTo(DocumentHTML::pdf(sample(), "shop"), {}, QString::fromStdString(dir.path()), PagedPDF::kA4,
                       DocumentHTML::pageMarginsMm(), [&](bool ok, const QString& e) { out = {true, ok, e}; });
    ASSERT_TRUE(test::waitFor([&] { return out.finished; }, 60000));
    EXPECT_FALSE(out.ok);
    EXPECT_FALSE(out.error.isEmpty());
    EXPECT_TRUE(test::waitFor([] { return PagedPDF::running() == 0; }, 20000));
}

// The card prints the tile's own text, dated now, never marked incomplete.
TEST(DocumentCard, PrintsTheTilesText)
{
    Tile tile;
    tile.kind = "document";
    tile.title = "Pinned";
    tile.cwd = "/home/dev/shop";
    tile.text = "# Pinned\n\ncut short";
    const QString page = DocumentCard::printPage(tile);
    EXPECT_TRUE(page.contains("<div class=\"kicker\">shop</div><h1>Pinned</h1>"));
    EXPECT_TRUE(page.contains("cut short"));
    EXPECT_FALSE(page.contains("incomplete"));
    EXPECT_TRUE(page.contains(QLocale().toString(QDate::currentDate(), QLocale::LongFormat)));
}

// Where web views are off no page is made for the print: the export fails, with the reason, and
// writes nothing.
TEST(PagedPDF, WhereWebViewsAreOffTheExportFailsAndSaysWhy)
{
    WebViews::decide(QStringLiteral("Vesk runs as root."));
    const std::shared_ptr<void> back(nullptr, [](void*) { WebViews::decide(std::nullopt); });
    test::TempDir dir;
    const QString target = QString::fromStdString(dir.file("off.pdf"));
    Outcome outcome;
    PagedPDF::exportTo(DocumentHTML::pdf(sample(), "shop"), {}, target, PagedPDF::kA4, DocumentHTML::pageMarginsMm(),
                       [&](bool ok, const QString& e) { outcome = {true, ok, e}; });
    EXPECT_EQ(PagedPDF::running(), 0);
    ASSERT_TRUE(test::waitFor([&] { return outcome.finished; }));
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, QStringLiteral("Web views are off: Vesk runs as root."));
    EXPECT_FALSE(QFile::exists(target));
}
