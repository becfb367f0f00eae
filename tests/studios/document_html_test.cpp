// The print page of a document and the Markdown page it is built on.
#include "studios/documents/document_html.h"
#include "files/markdown.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vesk;

TEST(DocumentHTML, HeadingsOutsideFences)
{
    EXPECT_EQ(DocumentHTML::headings("# T\n## A\n### deep\n##B\n```\n## in code\n```\n##  two spaces \n"),
              QStringList({"A", " two spaces "}));
    // A fence never closed hides every later heading.
    EXPECT_EQ(DocumentHTML::headings("## A\n```sh\n## B\n## C"), QStringList({"A"}));
}

TEST(DocumentHTML, CoverContentsAndEscaping)
{
    VeskDocument d;
    d.title = "A <b>&\"'";
    d.markdown = "## One\n## Two\n";
    d.complete = false;
    QString page = DocumentHTML::pdf(d, "r&d<x>");
    EXPECT_TRUE(page.contains("<div class=\"kicker\">r&amp;d&lt;x&gt;</div><h1>A &lt;b&gt;&amp;&quot;'</h1>"));
    EXPECT_TRUE(page.contains(" \u00b7 incomplete</div></section>"));
    EXPECT_FALSE(page.contains("class=\"toc\""));
    EXPECT_TRUE(page.contains(DocumentHTML::printCss()));
    EXPECT_EQ(DocumentHTML::printCss().size(), 440);

    d.markdown += "## <Three>\n";
    d.complete = true;
    page = DocumentHTML::pdf(d, "repo");
    EXPECT_TRUE(page.contains("<section class=\"toc\"><h2>Contents</h2><ol><li>One</li><li>Two</li><li>&lt;Three&gt;</li></ol></section>"));
    EXPECT_FALSE(page.contains("incomplete"));
    // The cover comes before the rendered body.
    EXPECT_LT(page.indexOf("class=\"cover\""), page.indexOf("<h2>One</h2>"));
}

// Raw HTML is shown as text; images load only from data URLs and files inside the root.
TEST(MarkdownPage, NoScriptsAndImagesOnlyFromTheRepository)
{
    test::TempDir dir;
    const QString root = QString::fromStdString(dir.path());
    test::writeFile(dir.file("pic.png"), "png");
    test::writeFile(dir.file("../outside-pic.png"), "png");
    const QString md = "<script>alert(1)</script>\n\n![a](pic.png) ![b](../outside-pic.png) ![c](https://example.com/x.png) "
                       "![d](data:image/png;base64,AAAA) ![e](/etc/hostname)";
    const QString page = Markdown::page(md, {.imageRoot = root});
    EXPECT_FALSE(page.contains("<script>"));
    EXPECT_TRUE(page.contains("&lt;script&gt;"));
    EXPECT_TRUE(page.contains("default-src 'none'"));
    EXPECT_TRUE(page.contains("<img src=\"" + QUrl::fromLocalFile(QDir(root).canonicalPath() + "/pic.png").toString() + "\""));
    EXPECT_TRUE(page.contains("<img src=\"data:image/png;base64,AAAA\""));
    EXPECT_FALSE(page.contains("outside-pic.png\""));
    EXPECT_FALSE(page.contains("example.com"));
    EXPECT_FALSE(page.contains("/etc/hostname\""));
    // Without a root only data URLs stay.
    EXPECT_FALSE(Markdown::html("![a](pic.png)").contains("pic.png\""));
    QFile::remove(QString::fromStdString(dir.file("../outside-pic.png")));
}
