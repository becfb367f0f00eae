// The Markdown page of notes and documents.
#include "files/markdown.h"
#include "files/temp_repo.h"

#include <gtest/gtest.h>

using namespace vesk;

// Follows a note's text from Markdown to a page and back from a clicked link: html() renders the
// text, page() wraps it in a styled document, and route() decides where an activated link leads.
// Note links tie these together, since the name is percent-encoded into a vesk-note: href on the
// way out and must decode to the same name on the way back. The table-driven tests name the
// failing input in most messages, and the image test alone needs files on disk.
TEST(Markdown, FragmentsForASetOfNotes)
{
    // Each fragment is only searched for, so a row states just the part that matters. In the Road
    // map row the target is trimmed and cut at the #, while the label keeps its leading space.
    const struct {
        const char* markdown;
        const char* fragment;
    } cases[] = {
        {"# Title\n## Sub", "<h1>Title</h1>\n<h2>Sub</h2>"},
        {"- a\n- b", "<ul>\n<li>a</li>\n<li>b</li>\n</ul>"},
        {"```sh\necho <x> & y\n```", "<pre><code class=\"language-sh\">echo &lt;x&gt; &amp; y\n</code></pre>"},
        {"| a | b |\n|---|---|\n| 1 | 2 |", "<td>1</td>"},
        {"see [[Plan]] now", "see <a class=\"wiki\" href=\"vesk-note:Plan\">Plan</a> now"},
        {"[[ Road map#Goals | the plan]]", "<a class=\"wiki\" href=\"vesk-note:Road%20map\"> the plan</a>"},
        {"`[[not a link]]`", "<code>[[not a link]]</code>"},
        {"<script>alert(1)</script> <b onclick=x>b</b>", "&lt;script&gt;alert(1)&lt;/script&gt; &lt;b onclick=x&gt;b&lt;/b&gt;"},
        {"[guide](docs/guide.md)", "<a href=\"docs/guide.md\">guide</a>"},
    };
    for (const auto& c : cases) {
        const QString html = Markdown::html(QString::fromUtf8(c.markdown));
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.fragment))) << c.markdown << "\n" << html.toStdString();
        EXPECT_FALSE(html.contains("<script")) << c.markdown;
        EXPECT_FALSE(html.contains("x-wikilink")) << c.markdown;
    }
}

// A note's relative images resolve against its own folder and stay only inside the repository.
TEST(Markdown, ImagesOfANoteInASubfolder)
{
    test::TempRepo r;
    r.write("assets/pic.png", "png");
    r.write("docs/here.png", "png");
    // Seen from docs, the first two resolve to existing files. The third climbs above the root,
    // and the fourth means docs/assets/pic.png, which does not exist: the root is not tried as a
    // second base.
    const QString md = "![a](../assets/pic.png) ![b](here.png) ![c](../../pic.png) ![d](assets/pic.png)";
    const QString html = Markdown::html(md, r.root, r.path("docs"));
    const auto shown = [&](const QString& rel) { return html.contains("<img src=\"" + QUrl::fromLocalFile(r.path(rel)).toString() + "\""); };
    EXPECT_TRUE(shown("assets/pic.png"));
    EXPECT_TRUE(shown("docs/here.png"));
    // The two refused images keep their tag but get an empty src.
    EXPECT_EQ(html.count("<img src=\"\""), 2) << html.toStdString();
}

TEST(Markdown, PageStyleLightRulesAndBacklinks)
{
    const QString dark = Markdown::page("body text");
    // The policy has to precede the styles and body it governs. It blocks scripts and remote
    // loads, and allows inline styles because the page carries its own.
    EXPECT_TRUE(dark.startsWith("<!doctype html><html><head><meta charset=\"utf-8\">\n<meta http-equiv=\"Content-Security-Policy\" "
                                "content=\"default-src 'none'; img-src file: data:; style-src 'unsafe-inline'\">"));
    EXPECT_TRUE(dark.contains("body{margin:0 auto;max-width:820px;padding:22px 28px 40px;background:#181716;color:#eceae6;"));
    EXPECT_TRUE(dark.contains("a{color:#ea5f39;"));
    EXPECT_TRUE(dark.contains("a.wiki{background:rgba(234,95,57,0.12);"));
    // The translucent border colour keeps its alpha.
    EXPECT_TRUE(dark.contains("border-bottom:1px solid rgba(255,255,255,0.08)}"));
    EXPECT_TRUE(dark.endsWith("<p>body text</p>\n</body></html>"));
    EXPECT_FALSE(dark.contains("Linked from"));
    EXPECT_FALSE(dark.contains("#f4f4f4"));

    const QString light = Markdown::page("x", {.light = true, .css = "p{x:1}", .prefix = "<div>cover</div>"});
    EXPECT_TRUE(light.contains("h1,h2,th,td,pre,hr{border-color:#ddd}\np{x:1}\n</style></head><body><div>cover</div><p>x</p>"));
    // At equal specificity the later CSS rule wins, so light rules placed before the base ones
    // would leave the page dark.
    EXPECT_LT(light.indexOf(".back{"), light.indexOf("body{background:#fff"));

    // Backlinks keep the order given, and each name is escaped twice over: & becomes %26 in the
    // href and &amp; in the text.
    const QString linked = Markdown::page("x", {.backlinks = {"R&D notes", "Café", "a"}});
    EXPECT_TRUE(linked.endsWith("<hr><p class=\"back\">Linked from: "
                                "<a class=\"wiki\" href=\"vesk-note:R%26D%20notes\">R&amp;D notes</a> \u00b7 "
                                "<a class=\"wiki\" href=\"vesk-note:Café\">Café</a> \u00b7 "
                                "<a class=\"wiki\" href=\"vesk-note:a\">a</a></p></body></html>"));
}

TEST(Markdown, ColoursAsThePageWritesThem)
{
    // Channels are cut, not rounded: 0.5 * 255 = 127.5 gives 127, or 7f. Hex drops the alpha,
    // while rgba writes a whole one with a decimal, as 1.0.
    const struct {
        Markdown::PageColor colour;
        const char* hex;
        const char* rgba;
    } cases[] = {
        {{0.918, 0.373, 0.227, 0.12}, "#ea5f39", "rgba(234,95,57,0.12)"},
        {{1, 1, 1, 0.08}, "#ffffff", "rgba(255,255,255,0.08)"},
        {{0, 0.5, 1, 1}, "#007fff", "rgba(0,127,255,1.0)"},
        {{0.098, 0.094, 0.090, 0}, "#181716", "rgba(24,23,22,0.0)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.colour.hex(), c.hex);
        EXPECT_EQ(c.colour.rgba(), c.rgba);
    }
}

TEST(Markdown, ActivatedLinksAreRouted)
{
    using K = Markdown::LinkRoute::Kind;
    const struct {
        const char* url;
        K kind;
        const char* value;
    } cases[] = {
        {"vesk-note:R%26D%20notes", K::note, "R&D notes"},
        {"VESK-NOTE:Caf%C3%A9", K::note, "Café"},
        {"https://example.com/a", K::outside, "https://example.com/a"},
        {"mailto:me@example.com", K::outside, "mailto:me@example.com"},
        {"ftp://example.com/x", K::none, ""},
        {"file:///repo/docs/../Guide.MD", K::file, "/repo/Guide.MD"},
        {"file:///repo/notes.txt", K::none, ""},
        {"javascript:alert(1)", K::none, ""},
    };
    for (const auto& c : cases) {
        const auto r = Markdown::route(QUrl(QString::fromUtf8(c.url)));
        EXPECT_EQ(r.kind, c.kind) << c.url;
        // A refused link falls through to url, which must then be empty.
        const QString value = r.kind == K::note ? r.note : r.kind == K::file ? r.path : r.url.toString();
        EXPECT_EQ(value, QString::fromUtf8(c.value)) << c.url;
    }
    // The page's own backlinks route back to the names they show.
    EXPECT_EQ(Markdown::route(QUrl(Markdown::noteHref("a b&c/é"))).note, "a b&c/é");
}
