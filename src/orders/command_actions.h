#pragma once
// What the command bar does with a line when the user sends it: parses it with the order
// language and carries the command out on the open board (orders into consoles, new consoles,
// closing a tile, handoff and forward, adding and wiring orchestrators). Every outcome that the
// board does not show itself is a note in the orders thread. The view holds one of these.
// Main thread only.
#include "board/board_fwd.h"

#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

class BoardDocument;
class CommandChannel;
class Orders;

class CommandActions {
public:
    // Starts an orchestrator's autopilot when the console leads one that has it on; called for
    // every console an order reaches, with the board as it is after the delivery.
    using Autopilot = std::function<void(const Tile& console, const Board& board)>;

    // Delivers and notes through `orders`, works on `document`, the open board's, and asks for
    // the edits that need the canvas (closing a tile) through `commands`, the channel to that
    // board; all outlive this object. Without `autopilot`, orders start no autopilot.
    CommandActions(Orders& orders, BoardDocument& document, CommandChannel& commands, Autopilot autopilot = {});

    // Carries the line out. A line of blanks does nothing and returns false (the field keeps
    // it); any other line opens the thread and returns true (the field is emptied).
    bool submit(const QString& line);

    // The group a phrase of the order language means: the whole phrase's key first, then,
    // after a leading group word ("group", "групу", "групи", "група"), the rest's.
    std::optional<BoardGroup> findGroup(const QString& name) const;

    // "Pause all" and "Resume all" over `paused`.
    void pauseAll();
    void resumeAll();
    const QSet<QUuid>& paused() const { return m_paused; }

private:
    BoardDocument* document() const;
    void note(const QString& text) const;
    void orderLine(const QString& text) const;

    Orders& m_orders;
    BoardDocument* m_document;
    CommandChannel& m_commands;
    Autopilot m_autopilot;
    QSet<QUuid> m_paused;
};

} // namespace vesk
