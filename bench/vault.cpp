// The note vault at scale: a repository of 10,000 Markdown notes holding 50,000 links (the
// scan keeps the first 3,000, its limit). Prints the time of the first scan, of working out
// the links and of laying out the graph; then, after one note changed on disk, the rescan
// and the graph again; and the time to render a 1 MB note as a page.
#include "files/markdown.h"
#include "files/vault.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

using namespace vesk;

namespace {

double ms(QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

void write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kNotes = 10000;
    constexpr int kLinksPerNote = 5;
    QTemporaryDir dir;
    const QString root = dir.path();
    std::mt19937 random(7);
    for (int f = 0; f < 100; ++f)
        QDir().mkpath(QStringLiteral("%1/area%2").arg(root).arg(f));
    for (int i = 0; i < kNotes; ++i) {
        QByteArray text = "# Note " + QByteArray::number(i) + "\n\nSome words about this note.\n\n";
        for (int l = 0; l < kLinksPerNote; ++l) {
            const int to = static_cast<int>(random() % kNotes);
            if (l % 2)
                text += "See [[note" + QByteArray::number(to) + "]] too.\n";
            else
                text += "[link](../area" + QByteArray::number(to % 100) + "/note" + QByteArray::number(to) + ".md)\n";
        }
        write(QStringLiteral("%1/area%2/note%3.md").arg(root).arg(i % 100).arg(i), text);
    }

    QElapsedTimer t;
    Vault vault(root);
    t.start();
    vault.refresh();
    const double scan = ms(t);
    t.restart();
    std::size_t links = 0;
    for (const QString& note : vault.notes())
        links += vault.links(note).size();
    const double linking = ms(t);
    t.restart();
    const std::size_t edges = vault.graph().edges.size();
    const double layout = ms(t);

    // One note changes on disk; the rescan re-reads only it and the graph works out its links.
    const QString changed = vault.notes().at(vault.notes().size() / 2);
    write(changed, "# Changed\n\n[[note1]] [[note2]]\n");
    t.restart();
    vault.refresh();
    const double rescan = ms(t);
    t.restart();
    vault.graph();
    const double relayout = ms(t);

    QByteArray big;
    while (big.size() < 1'000'000)
        big += "## Heading\n\nA paragraph with **bold**, `code`, a [[wiki link]] and [a link](x.md).\n\n- one\n- two\n\n";
    t.restart();
    const QString page = Markdown::page(QString::fromUtf8(big));
    const double render = ms(t);

    std::printf("vault: %d notes written, %lld scanned (limit %d), %zu links resolved, %zu graph edges\n", kNotes,
                static_cast<long long>(vault.notes().size()), Vault::kNoteLimit, links, edges);
    std::printf("  first scan (list + read every note) %8.1f ms\n", scan);
    std::printf("  links of every note                 %8.1f ms\n", linking);
    std::printf("  graph layout (%d iterations)        %8.1f ms\n", NoteGraph::iterations(static_cast<int>(vault.notes().size())), layout);
    std::printf("  rescan after one note changed       %8.1f ms\n", rescan);
    std::printf("  graph after that change             %8.1f ms (layout again; links of one note)\n", relayout);
    std::printf("  render a 1 MB note as a page        %8.1f ms (%lld characters of HTML)\n", render,
                static_cast<long long>(page.size()));
    return 0;
}
