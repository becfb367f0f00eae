// Terminal throughput: MB/s of the model alone and of the widget path (model + damage + paint),
// for a seq-like stream (short lines, scrolling) and base64-like streams (long lines), at two
// screen sizes; then the memory one terminal holds with a full scrollback.
//
// The same streams go to a reference emulator (@xterm/headless under bench/xterm, installed by
// scripts/bench) in the same run, and the model's rate is printed as a ratio of the reference's.
// Without node or the installed package the reference columns say so and the rest still runs.
//
// bench_terminal_throughput [--model-only]   (--model-only skips the widget runs)
#include "platform/terminal/ui/terminal_view.h"
#include "terminal_streams.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace vesk;

namespace {

using bench::base64Stream;
using bench::modelRate;
using bench::seqStream;
constexpr size_t Slice = bench::TerminalSlice;

// Where bench/xterm is: $VESK_BENCH_XTERM_DIR, else the source tree this bench was built from.
QString referenceDir()
{
    if (const char* env = std::getenv("VESK_BENCH_XTERM_DIR"); env && *env)
        return QString::fromLocal8Bit(env);
    return QStringLiteral(VESK_SOURCE_DIR "/bench/xterm");
}

// Why the reference cannot run, or empty when it can.
QString referenceMissing()
{
    const QDir dir(referenceDir());
    if (!QFileInfo::exists(dir.filePath(QStringLiteral("node_modules/@xterm/headless/package.json"))))
        return QStringLiteral("reference not installed (scripts/bench installs it)");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("reference needs node, which is not on PATH");
    return {};
}

// The reference emulator's MB/s on `data` at the given size with the model's scrollback, fed in
// the same slices; negative when it failed.
double referenceRate(const std::string& data, int cols, int rows)
{
    QTemporaryFile file;
    if (!file.open() || file.write(data.data(), qint64(data.size())) != qint64(data.size()) || !file.flush())
        return -1;
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.start(QStringLiteral("node"),
               { QDir(referenceDir()).filePath(QStringLiteral("feed.mjs")), file.fileName(), QString::number(cols),
                 QString::number(rows), QString::number(TerminalModel::DefaultScrollback), QString::number(Slice) });
    if (!node.waitForFinished(600'000) || node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0)
        return -1;
    bool ok = false;
    const double rate = node.readAllStandardOutput().trimmed().split(' ').value(0).toDouble(&ok);
    return ok ? rate : -1;
}

double seconds(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e9; }

// Feeds slices to the view's model and repaints the damage into the widget's (offscreen) backing
// store, either after every slice or at most every 1/60 s of wall time.
double widgetRate(const std::string& data, int cols, int rows, bool everySlice, int* paints)
{
    TerminalView view;
    const QSizeF cell = view.cellSize();
    view.resize(int(std::ceil(cols * cell.width())) + 1, int(rows * cell.height()) + 1);
    view.show();
    QApplication::processEvents();
    if (view.model()->columns() != cols || view.model()->rows() != rows)
        std::fprintf(stderr, "warning: view is %dx%d\n", view.model()->columns(), view.model()->rows());
    *paints = 0;
    QElapsedTimer t, sincePaint;
    t.start();
    sincePaint.start();
    for (size_t at = 0; at < data.size(); at += Slice) {
        view.model()->feed(data.data() + at, std::min(Slice, data.size() - at));
        if (everySlice || sincePaint.nsecsElapsed() >= 16'666'667) {
            if (!view.flushDamage().isEmpty())
                ++*paints;
            sincePaint.restart();
        }
    }
    if (!view.flushDamage().isEmpty())
        ++*paints;
    return double(data.size()) / 1e6 / seconds(t);
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

size_t rss()
{
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return size_t(resident) * size_t(sysconf(_SC_PAGESIZE));
}

void memory(const char* name, const std::string& data, int cols, int rows)
{
    malloc_trim(0);
    const size_t heap0 = heapInUse();
    const size_t rss0 = rss();
    auto* model = new TerminalModel(cols, rows);
    for (size_t at = 0; at < data.size(); at += Slice)
        model->feed(data.data() + at, std::min(Slice, data.size() - at));
    const size_t heap1 = heapInUse();
    const size_t rss1 = rss();
    std::printf("  %-34s %dx%d  scrollback %5d lines  heap %6.2f MB  rss delta %6.2f MB\n", name, cols, rows,
                model->scrollbackSize(), double(heap1 - heap0) / 1e6, double(rss1 > rss0 ? rss1 - rss0 : 0) / 1e6);
    delete model;
}

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    const bool modelOnly = app.arguments().contains(QStringLiteral("--model-only"));

    const size_t bytes = 64u * 1024 * 1024;
    const std::string seq = seqStream(bytes);
    const std::string b64 = base64Stream(bytes, 76);
    const std::string b64long = base64Stream(bytes, 4096);
    struct Size {
        int cols, rows;
    };
    const Size sizes[] = { { 200, 50 }, { 300, 100 } };
    struct Stream {
        const char* name;
        const std::string* data;
    };
    const Stream streams[] = {
        { "seq (short lines)", &seq },
        { "base64 (76-char lines)", &b64 },
        { "base64 (4096-char lines)", &b64long },
    };
    const QString missing = referenceMissing();

    std::printf("terminal throughput, %zu MB per run, fed in %zu KiB slices\n", bytes >> 20, Slice >> 10);
    if (!missing.isEmpty())
        std::printf("  %s\n", qPrintable(missing));
    for (const Size& size : sizes) {
        for (const Stream& s : streams) {
            const double model = modelRate(*s.data, size.cols, size.rows);
            std::printf("  %3dx%-3d %-26s model %7.1f MB/s", size.cols, size.rows, s.name, model);
            if (missing.isEmpty()) {
                const double reference = referenceRate(*s.data, size.cols, size.rows);
                if (reference > 0)
                    std::printf("   reference %7.1f MB/s   ratio %5.2f", reference, model / reference);
                else
                    std::printf("   reference failed");
            }
            if (!modelOnly) {
                int paintsSlice = 0, paints60 = 0;
                const double perSlice = widgetRate(*s.data, size.cols, size.rows, true, &paintsSlice);
                const double at60 = widgetRate(*s.data, size.cols, size.rows, false, &paints60);
                std::printf("   widget, paint per slice %6.1f MB/s (%d paints)   widget, paint at 60 Hz %6.1f MB/s (%d paints)",
                            perSlice, paintsSlice, at60, paints60);
            }
            std::printf("\n");
            std::fflush(stdout);
        }
    }
    if (modelOnly)
        return 0;

    std::printf("memory of one terminal with %d lines of scrollback:\n", TerminalModel::DefaultScrollback);
    const std::string seqFill = seqStream(200'000);
    memory("seq lines", seqFill, 200, 50);
    std::string colored;
    for (int i = 0; colored.size() < 3'000'000; ++i)
        colored += "\x1b[32m" + std::to_string(i) + "\x1b[0m build step " + std::string(60, '.') + " \x1b[1;31mok\x1b[0m\r\n";
    memory("80-column coloured lines", colored, 200, 50);
    memory("full-width lines (200 cols)", base64Stream(2'500'000, 200), 200, 50);
    memory("full-width lines (300 cols)", base64Stream(3'400'000, 300), 300, 100);
    std::string wide;
    for (int i = 0; wide.size() < 8'000'000; ++i)
        wide += std::string(100, 'x') + "\xe4\xb8\xad\xe6\x96\x87 \xce\xb1\xce\xb2\r\n";
    memory("non-ASCII lines (~106 cols)", wide, 200, 50);
    return 0;
}
