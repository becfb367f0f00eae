#pragma once
// How much one board holds. Nobody meets these limits in use; they keep a board that an agent
// fills, or a board file from elsewhere, from stalling the window or growing without bound
// (every save rewrites the whole file). Agents hear the limit in the tool's answer when they
// reach it; a board file that goes past one is cut to it as it is read, and the user is told.
#include <QString>

#include <cstddef>

namespace vesk::BoardLimits {

// Characters of a title: a tile's, a kanban card's, a calendar event's.
inline constexpr qsizetype kTitleChars = 1000;
// Characters of one item: a checklist item, a kanban card's notes.
inline constexpr qsizetype kItemChars = 10000;
// Characters of a tile's own text.
inline constexpr qsizetype kTextChars = 1'000'000;
// Tiles on one board.
inline constexpr std::size_t kTiles = 10000;
// Checklist items or kanban cards one call of an agent adds: the window lays out what one call
// brings before it answers anything else.
inline constexpr std::size_t kAddsPerCall = 1000;

// "Too many <what> in one call: at most <limit>, this one has <count>."
inline QString tooMany(const QString& what, std::size_t count, std::size_t limit)
{
    return QStringLiteral("Too many ") + what + QStringLiteral(" in one call: at most ") + QString::number(limit)
           + QStringLiteral(", this one has ") + QString::number(count) + QLatin1Char('.');
}

// "<what> is too long: at most <limit> characters, this one has <length>."; a plural <what>
// ("The notes") takes "are".
enum class Number { singular, plural };
inline QString tooLong(const QString& what, qsizetype length, qsizetype limit, Number number = Number::singular)
{
    return what + (number == Number::plural ? QStringLiteral(" are") : QStringLiteral(" is"))
           + QStringLiteral(" too long: at most ") + QString::number(limit)
           + QStringLiteral(" characters, this one has ") + QString::number(length) + QLatin1Char('.');
}

} // namespace vesk::BoardLimits
