// Opening files in the code studio's editor and listing a large tree: prints the
// milliseconds to open and colour a 300 KB source file full of unclosed comment openers, to
// open a 5 MB Markdown file, the colouring time at growing sizes (it should grow linearly),
// and the time to list a tree of 50,000 files.
#include "studios/code/file_node.h"
#include "orchestration/orchestration.h"
#include "studios/code/highlight_rules.h"
#include "studios/ui/code_editor.h"
#include "studios/ui/code_highlighter.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>

using namespace vesk;

namespace {

QString source(qsizetype bytes)
{
    QString text;
    int i = 0;
    while (text.size() < bytes)
        text += QStringLiteral("/* let x%1 = \"s\" + 'c' // note %1\nif (a > 3.14) { return b; } /*\n").arg(i++);
    text.truncate(bytes);
    return text;
}

double ms(QElapsedTimer& t) { return t.nsecsElapsed() / 1e6; }

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    vesk::Orchestration orchestration; // the owners main() builds for the application

    // Opens `text` in the editor: the milliseconds until the window shows (a long text is made
    // into a document on a worker meanwhile), and until the text is in the view with every line
    // coloured (visible lines first, the rest on later turns of the loop).
    const auto open = [](const QString& what, const QString& text, const QString& ext) {
        QElapsedTimer t;
        t.start();
        CodeEditor editor(text, ext);
        editor.resize(1000, 800);
        editor.show();
        QApplication::processEvents();
        const double shown = ms(t);
        double stall = 0;  // the longest the loop was kept from the user meanwhile
        while (editor.loading() || !editor.highlighter()->complete()) {
            QElapsedTimer turn;
            turn.start();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            stall = std::max(stall, ms(turn));
        }
        std::printf("open %s: window shown %.1f ms, text in and coloured %.1f ms (longest turn of the loop meanwhile %.1f ms)\n",
                    qPrintable(what), shown, ms(t), stall);
    };
    open(QStringLiteral("300 KB source (unclosed /*)"), source(299'000), QStringLiteral("ts"));
    QString markdown;
    while (markdown.size() < 5'000'000)
        markdown += QStringLiteral("## Section\n\nSome *Markdown* text with `code` and a [link](x.md).\n\n");
    open(QStringLiteral("5 MB Markdown"), markdown, QStringLiteral("md"));

    QElapsedTimer t;

    for (qsizetype size : {50'000, 100'000, 200'000, 299'000}) {
        const QString text = source(size);
        t.restart();
        const auto roles = HighlightRules::roles(text, "ts");
        std::printf("colour roles of %lld bytes: %.2f ms (%zu roles)\n", static_cast<long long>(size), ms(t), roles.size());
    }

    QTemporaryDir dir;
    for (int d = 0; d < 100; ++d) {
        const QString folder = dir.filePath(QStringLiteral("pkg%1/src").arg(d));
        QDir().mkpath(folder);
        for (int f = 0; f < 500; ++f) {
            QFile file(folder + QStringLiteral("/file%1.c").arg(f));
            file.open(QIODevice::WriteOnly);
        }
    }
    t.restart();
    const QStringList all = FileNode::allFiles(dir.path(), 1'000'000);
    std::printf("walk a tree of %lld files: %.1f ms\n", static_cast<long long>(all.size()), ms(t));
    t.restart();
    const QStringList bounded = FileNode::allFiles(dir.path(), 5000);
    std::printf("search walk (first 5,000 files): %.1f ms\n", ms(t));
    t.restart();
    std::size_t rows = 0;
    const FileNode root{dir.path(), true};
    const auto top = root.children();
    for (const FileNode& n : *top) {
        const auto sub = n.children();
        for (const FileNode& s : *sub)
            rows += s.children()->size();
    }
    std::printf("list 100 folders of 500 files, sorted: %.1f ms (%zu entries)\n", ms(t), rows);
    return 0;
}
