#include "consoles/screen_reading.h"

#include "platform/terminal/terminal_session.h"

namespace vesk {

namespace {

bool blank(QChar c)
{
    return c == QChar('\t') || c == QChar(0) || c.category() == QChar::Separator_Space;
}

// A row of a numbered choice list: before its text only blanks, a frame and a selection mark.
bool choiceRowStartsAt(QStringView text, qsizetype at)
{
    static const QString marks = QStringLiteral("│┃|❯›>▸▶►→*");
    for (qsizetype i = at - 1; i >= 0; --i) {
        const QChar c = text[i];
        if (c == QChar('\n'))
            return true;
        if (!blank(c) && !marks.contains(c))
            return false;
    }
    return true;
}

} // namespace

QString ScreenReading::visibleText(const TerminalSession& terminal)
{
    return terminal.visibleLines().join(QChar('\n'));
}

// The agent CLI asks to trust the working folder, or for permission with numbered choices.
// The permission question counts only when its "1. Yes" starts a row below or after the
// question, as the program draws it: a shell that merely prints the words (an echo, a grep
// through sources, a log) shows them elsewhere and is not waiting for anyone.
bool ScreenReading::isPrompt(const QString& input)
{
    QString text = input;
    text.replace(QChar(0), QChar(' '));
    if (text.contains(QLatin1String("trust this folder")) || text.contains(QLatin1String("trust the files in this folder")))
        return true;
    const qsizetype question = text.indexOf(QLatin1String("Do you want to"));
    if (question < 0)
        return false;
    for (qsizetype at = text.indexOf(QLatin1String("1. Yes"), question); at >= 0;
         at = text.indexOf(QLatin1String("1. Yes"), at + 1)) {
        if (choiceRowStartsAt(text, at))
            return true;
    }
    return false;
}

namespace ScreenReading {

int hash(QStringView text)
{
    size_t h = 0x9e3779b97f4a7c15ull;
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = text.indexOf(QChar('\n'), start);
        if (end < 0)
            end = text.size();
        const QStringView line = text.mid(start, end - start);
        qsizetype first = 0;
        while (first < line.size() && blank(line[first]))
            ++first;
        if (!line.mid(first).startsWith(QChar(0x276F))) {
            h = qHash(line, h);
            h ^= (h >> 29) + 0x9e3779b9u + (h << 6); // the row break
        }
        start = end + 1;
    }
    return int(h ^ (h >> 32));
}

} // namespace ScreenReading

} // namespace vesk
