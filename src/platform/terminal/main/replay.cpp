// vesk-term-replay FILE [COLSxROWS]: feeds FILE's bytes to the terminal model and prints the
// final screen, one line per row with trailing blanks trimmed, then the cursor position as
// "cursor ROW,COL" (both counted from 0).
#include "platform/terminal/terminal_model.h"

#include <QCoreApplication>
#include <QFile>
#include <QRegularExpression>
#include <QTextStream>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr, "usage: vesk-term-replay FILE [COLSxROWS]\n");
        return 2;
    }
    int cols = 80;
    int rows = 24;
    if (args.size() == 3) {
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^(\\d{1,4})x(\\d{1,4})$")).match(args[2]);
        if (!m.hasMatch() || m.captured(1).toInt() < 1 || m.captured(2).toInt() < 1) {
            std::fprintf(stderr, "vesk-term-replay: size must be COLSxROWS, e.g. 80x24\n");
            return 2;
        }
        cols = m.captured(1).toInt();
        rows = m.captured(2).toInt();
    }
    QFile file(args[1]);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "vesk-term-replay: cannot read %s: %s\n", qPrintable(args[1]),
                     qPrintable(file.errorString()));
        return 1;
    }
    vesk::TerminalModel model(cols, rows);
    while (!file.atEnd()) {
        const QByteArray chunk = file.read(64 * 1024);
        if (chunk.isEmpty())
            break;
        model.feed(chunk);
    }
    QTextStream out(stdout);
    for (const QString& line : model.visibleLines())
        out << line << '\n';
    const vesk::TerminalPos cursor = model.cursor();
    out << "cursor " << cursor.row << ',' << cursor.col << '\n';
    return 0;
}
