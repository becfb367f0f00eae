#pragma once
// Small text helpers shared by views, cards and tools.
#include <QString>

namespace vesk {

// `text` without the characters `strip` accepts at either end.
template <class Pred>
QString trimIf(const QString& text, Pred strip)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text.at(start)))
        ++start;
    while (end > start && strip(text.at(end - 1)))
        --end;
    return text.mid(start, end - start);
}

// Spaces (every Unicode space separator) and tabs trimmed from both ends; line breaks stay.
inline QString trimHorizontalSpace(const QString& text)
{
    return trimIf(text, [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; });
}

// The key by which tile, group and orchestrator names are matched and made unique: the name
// lower-cased with every whitespace character removed.
inline QString nameKey(const QString& name)
{
    QString out;
    out.reserve(name.size());
    for (QChar c : name.toLower())
        if (!c.isSpace())
            out.append(c);
    return out;
}

} // namespace vesk
