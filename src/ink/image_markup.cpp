/*
 * Supplies the fixed choices of the markup bar and converts colours, tiles and tile ids for the
 * views and the editor. The lists are function statics, built on the first call and returned by
 * reference, so callers share one copy and must not expect to change it.
 */
#include "ink/image_markup.h"

#include "board/agent.h"
#include "board/board.h"

#include <algorithm>

namespace vesk::ImageMarkup {

const std::vector<Tool>& tools()
{
    static const std::vector<Tool> t = {
        {"arrow", "arrow.up.right", "Arrow"},   {"rectangle", "rectangle", "Rectangle"},
        {"ellipse", "circle", "Ellipse"},       {"line", "line.diagonal", "Line"},
        {"pen", "pencil.tip", "Pen"},           {"highlight", "highlighter", "Highlight"},
        {"text", "textformat", "Text"},
    };
    return t;
}

const std::vector<int>& widths()
{
    static const std::vector<int> w = {1, 2, 4, 6};
    return w;
}

const QStringList& colors()
{
    static const QStringList c = {
        QStringLiteral("#e03131"), QStringLiteral("#f08c00"), QStringLiteral("#ffd43b"), QStringLiteral("#2f9e44"),
        QStringLiteral("#1971c2"), QStringLiteral("#9c36b5"), QStringLiteral("#1e1e1e"), QStringLiteral("#ffffff"),
    };
    return c;
}

std::array<int, 3> rgb(const QString& hex)
{
    bool ok = false;
    // Drops the first character unchecked and reads the rest as one number: "#f08c00" becomes
    // 0xf08c00, which the shifts split into 240, 140 and 0.
    const uint v = hex.mid(1).toUInt(&ok, 16);
    const uint n = ok ? v : 0;
    return {int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255)};
}

std::vector<std::pair<QUuid, QString>> sendTargets(const std::vector<Tile>& tiles,
                                                   const QHash<QUuid, QPointer<TerminalSession>>& terminals)
{
    std::vector<std::pair<QUuid, QString>> out;
    const auto& catalog = Agent::catalog();
    for (const Tile& t : tiles) {
        // The catalog decides what counts as an agent, so an entry added there is offered here
        // without a change.
        const bool agent = std::any_of(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == t.kind; });
        if (agent && terminals.contains(t.id))
            out.emplace_back(t.id, t.title);
    }
    return out;
}

QString tileArgument(const QUuid& tile)
{
    return tile.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace vesk::ImageMarkup
