#pragma once
// Suggestions for the mention being typed at the end of the command bar's line: everyone,
// each group, each orchestrator's team and each agent console. Pure; main thread.
#include "board/board_fwd.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

struct OrderMention {
    QString label;  // "@" + the name as written on the board
    QString insert; // "@" + the name's key: parses as one mention word
    QString detail; // the grey text beside the label
    std::optional<QUuid> tile; // orchestrators and consoles
    friend bool operator==(const OrderMention&, const OrderMention&) = default;
};

namespace Mentions {

// The text typed after the "@" of the line's last word (possibly empty); nothing when the
// last word (after a trailing space: the empty word) is not a mention.
std::optional<QString> query(const QString& line);

// Every row whose name key begins with the query's key, in row order: @all, the groups, the
// orchestrators, the agent consoles (board order within each).
std::vector<OrderMention> suggestions(const QString& query, const std::vector<Tile>& tiles,
                                      const std::vector<BoardGroup>& groups);

} // namespace Mentions

} // namespace vesk
