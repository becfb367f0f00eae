#include "board/workspace_list.h"

#include "board/board.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>

namespace vesk::BoardOps {

namespace {

// URL text, so "file:///a/" and "file:///a" stay different folders.
bool sameRepo(const std::optional<QUrl>& a, const std::optional<QUrl>& b)
{
    if (!a || !b)
        return !a && !b;
    return a->toString(QUrl::FullyEncoded) == b->toString(QUrl::FullyEncoded);
}

// The user's locale, except that the C locale (the default of many systems without a
// configured language) collates by plain code points and ignores numeric mode; English uses
// the common root collation with numbers read by value.
QLocale collationLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

} // namespace

QString displayName(const Board& board)
{
    return board.name ? *board.name : QStringLiteral("Workspace 1");
}

std::vector<Board> workspaces(const std::optional<QUrl>& repo, const std::vector<Board>& boards,
                              const std::optional<QUuid>& current)
{
    std::vector<Board> kept;
    for (const Board& b : boards) {
        if (!sameRepo(b.repo, repo) || b.archived.value_or(false))
            continue;
        if (b.name || !b.tiles.empty() || (current && b.id == *current))
            kept.push_back(b);
    }

    QCollator collator{collationLocale()};
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(kept.begin(), kept.end(), [&](const Board& a, const Board& b) {
        return collator.compare(displayName(a), displayName(b)) < 0;
    });
    return kept;
}

} // namespace vesk::BoardOps
