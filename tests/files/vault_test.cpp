// The note vault over a real folder tree, and the layout of its graph.
#include "files/note_graph.h"
#include "files/vault.h"
#include "files/temp_repo.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

using Tree = test::TempRepo;

QStringList rel(const Vault& v, const QStringList& notes)
{
    QStringList out;
    for (const QString& n : notes)
        out << v.relative(n);
    return out;
}

} // namespace



// A repository may carry a link to a device or hold a named pipe under a note's name: the
// vault names them but reads no text of them (nor waits for one).
TEST(Vault, SpecialFilesAreNotesWithoutText)
{
    Tree t;
    t.write("plan.md", "# Plan [[zero]]");
    ASSERT_TRUE(t.special({"zero.md", "docs/deep.md"}, {"pipe.md"}));
    Vault v(t.root);
    v.refresh();
    EXPECT_EQ(v.text(t.path("plan.md")), QString("# Plan [[zero]]"));
    for (const char* special : {"zero.md", "docs/deep.md", "pipe.md"}) {
        EXPECT_FALSE(v.text(t.path(special))) << special;
        v.reload(t.path(special));
        EXPECT_FALSE(v.text(t.path(special))) << special;
    }
}

TEST(Vault, ScanFindsNotesInDisplayOrder)
{
    Tree t;
    t.write("README.md", "r");
    t.write("notes/Plan.MD", "p");
    t.write("notes/note10.md", "");
    t.write("notes/note2.md", "");
    t.write("notes/node_modules/x.md", "");
    t.write("build/y.md", "");
    t.write(".hidden/z.md", "");
    t.write("notes/.draft.md", "");
    t.write("text.txt", "");
    t.write("big.md", QString(Vault::kSizeLimit, 'a'));
    t.write("almost.md", QString(Vault::kSizeLimit - 1, 'a'));
    test::writeFile(t.path("bad.md").toStdString(), "\xff\xfe bytes");
    Vault v(t.root + "/notes/..");
    v.refresh();
    EXPECT_EQ(rel(v, v.notes()), QStringList({"almost.md", "bad.md", "notes/note2.md", "notes/note10.md", "notes/Plan.MD", "README.md"}));
    EXPECT_EQ(v.root(), t.root);
    EXPECT_FALSE(v.text(t.path("bad.md")));  // not UTF-8: a note without a text
    EXPECT_EQ(v.text(t.path("notes/Plan.MD")), "p");
}

TEST(Vault, ScanStopsAtTheNoteLimit)
{
    Tree t;
    for (int i = 0; i < Vault::kNoteLimit + 5; ++i)
        test::writeFile(t.path(QString("n%1.md").arg(i)).toStdString(), "");
    Vault v(t.root);
    v.refresh();
    EXPECT_EQ(v.notes().size(), Vault::kNoteLimit);
}

TEST(Vault, LinkTargets)
{
    EXPECT_EQ(Vault::linkTargets("[[ Plan #Goals | the plan]] and [guide](docs/my%20guide.md#intro) [[a|b]] [[a]] "
                                 "![img](pic.md) [bad](x%zz.md) [up](Notes.MD) [[\t]]"),
              QStringList({"Plan", "a", "a", "", "docs/my guide.md", "pic.md"}));
}

TEST(Vault, ResolveLinksBacklinksAndSearch)
{
    Tree t;
    t.write("Plan.md", "top plan");
    t.write("notes/plan.md", "inner plan [[a]]");
    t.write("notes/a.md", "[[Plan]] [[a]] [[Plan]] [d](docs/guide.md) [[missing]] [[Plan.MD]]");
    t.write("notes/docs/guide.md", "Guide Text");
    t.write("docs/guide.md", "root guide");
    t.write("other/b.md", "[d](docs/guide.md) [[notes/plan]]");
    Vault v(t.root);
    v.refresh();
    const auto p = [&](const char* rel) { return t.path(rel); };

    // Same folder wins; names compare lower-cased; a path tries the source's folder, then the root.
    EXPECT_EQ(v.resolve("Plan", p("notes/a.md")), p("notes/plan.md"));
    EXPECT_EQ(v.resolve("Plan"), p("notes/plan.md"));  // no source: the first in display order
    EXPECT_EQ(v.resolve("docs/guide.md", p("notes/a.md")), p("notes/docs/guide.md"));
    EXPECT_EQ(v.resolve("docs/guide.md", p("other/b.md")), p("docs/guide.md"));
    EXPECT_EQ(v.resolve("nowhere/guide"), p("docs/guide.md"));  // path form fails, then by name
    EXPECT_FALSE(v.resolve("Plan.MD"));                        // key "plan.md" names no note
    EXPECT_FALSE(v.resolve("missing"));

    // Each link once, none to itself, unresolved ones dropped.
    EXPECT_EQ(v.links(p("notes/a.md")), QStringList({p("notes/plan.md"), p("notes/docs/guide.md")}));
    EXPECT_EQ(v.backlinks(p("notes/plan.md")), QStringList({p("notes/a.md"), p("other/b.md")}));
    EXPECT_EQ(v.backlinks(p("notes/a.md")), QStringList({p("notes/plan.md")}));

    EXPECT_EQ(v.search(" \t"), v.notes());
    EXPECT_EQ(rel(v, v.search("GUIDE text")), QStringList({"notes/docs/guide.md"}));
    // A folder path matches every note below it, and every text that names it.
    EXPECT_EQ(rel(v, v.search("notes/")), QStringList({"notes/a.md", "notes/docs/guide.md", "notes/plan.md", "other/b.md"}));

    // A deleted file loses its text, and with it its backlinks by path; it stays a note.
    QFile::remove(p("notes/docs/guide.md"));
    v.reload(p("notes/docs/guide.md"));
    EXPECT_FALSE(v.text(p("notes/docs/guide.md")));
    EXPECT_TRUE(v.notes().contains(p("notes/docs/guide.md")));
    EXPECT_EQ(v.links(p("notes/a.md")), QStringList({p("notes/plan.md"), p("docs/guide.md")}));
}

TEST(Vault, GraphIsLaidOutAgainOnlyAfterAChange)
{
    Tree t;
    t.write("a.md", "[[b]] [[b]] [[a]]");
    t.write("b.md", "[[a]]");
    t.write("c.md", "alone");
    Vault v(t.root);
    QSignalSpy changed(&v, &Vault::changed);
    v.refresh();
    EXPECT_EQ(changed.count(), 1);
    const auto& g = v.graph();
    EXPECT_EQ(g.edges, (std::vector<std::pair<QString, QString>>{{t.path("a.md"), t.path("b.md")}, {t.path("b.md"), t.path("a.md")}}));
    EXPECT_EQ(g.positions.size(), 3);
    v.graph();
    EXPECT_EQ(v.layouts(), 1);

    // A rescan with nothing changed changes nothing; a changed text lays the graph out again.
    v.refresh();
    v.reload(t.path("c.md"));
    v.graph();
    EXPECT_EQ(v.layouts(), 1);
    EXPECT_EQ(changed.count(), 1);
    t.write("c.md", "alone [[a]]");
    v.reload(t.path("c.md"));
    EXPECT_EQ(v.graph().edges.size(), 3u);
    EXPECT_EQ(v.layouts(), 2);
    EXPECT_EQ(v.backlinks(t.path("a.md")), QStringList({t.path("b.md"), t.path("c.md")}));
}

TEST(NoteGraph, LayoutIsDeterministicAndNormalised)
{
    EXPECT_TRUE(NoteGraph::layout(0, {}, 300).empty());
    EXPECT_EQ(NoteGraph::layout(1, {}, 300), std::vector<QPointF>({{0.5, 0.5}}));
    EXPECT_EQ(NoteGraph::layout(2, {}, 300), std::vector<QPointF>({{1, 0.5}, {0, 0.5}}));

    const auto start = NoteGraph::layout(4, {}, 0);
    const std::vector<QPointF> expected{{1, 0.4286}, {0.625, 1}, {0, 0.4286}, {0.625, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_NEAR(start[i].x(), expected[i].x(), 1e-4) << i;
        EXPECT_NEAR(start[i].y(), expected[i].y(), 1e-4) << i;
    }

    const std::vector<NoteGraph::Edge> edges{{0, 1}, {1, 2}, {2, 0}, {3, 4}, {5, 5}};
    const auto a = NoteGraph::layout(7, edges, 300);
    EXPECT_EQ(a, NoteGraph::layout(7, edges, 300));
    // A loop edge pulls nothing.
    EXPECT_EQ(NoteGraph::layout(7, {{0, 1}, {1, 2}, {2, 0}, {3, 4}}, 300), a);
    for (const auto axis : {0, 1}) {
        double lo = 1, hi = 0;
        for (const QPointF& p : a) {
            lo = std::min(lo, axis ? p.y() : p.x());
            hi = std::max(hi, axis ? p.y() : p.x());
        }
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 1);
    }
    // Linked nodes end nearer each other than the unlinked node 6 is to them.
    const auto dist = [&](int i, int j) { return std::hypot(a[i].x() - a[j].x(), a[i].y() - a[j].y()); };
    EXPECT_LT(dist(3, 4), dist(3, 6));

    EXPECT_EQ(NoteGraph::iterations(316), 300);
    EXPECT_EQ(NoteGraph::iterations(1000), 30);
    EXPECT_EQ(NoteGraph::iterations(1224), 20);
    EXPECT_EQ(NoteGraph::iterations(3000), 20);
}

TEST(NoteGraph, ViewGeometry)
{
    EXPECT_EQ(NoteGraph::screenPoint({0.5, 0.5}, {480, 360}), QPointF(240, 180));
    EXPECT_EQ(NoteGraph::dotRadius(0), 4);
    EXPECT_EQ(NoteGraph::dotRadius(7), 12);
    const std::vector<QPointF> dots{{100, 100}, {100, 100}, {200, 100}};
    EXPECT_EQ(NoteGraph::hit(dots, {100, 119}), 0);
    EXPECT_EQ(NoteGraph::hit(dots, {100, 120}), -1);
    EXPECT_EQ(NoteGraph::hit(dots, {190, 100}), 2);
    EXPECT_EQ(NoteGraph::hit({}, {0, 0}), -1);
}
