#pragma once
// The one way into a planning card's data from outside the card (agent tools, the calendar
// scheduler): `current` reads what the card shows while it is on screen, else the tile's stored
// payload, else the kind's default; `set` hands a whole payload to the card on screen, else
// sends the canvas an update of the tile. Cards on screen enter a reader and a writer in their
// kind's `live` registry and remove them when they leave the screen. Main thread only.
#include "board/board.h"
#include "planning/planning.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vesk {

// The reader and writer of a card on screen.
template <class Payload>
struct LiveCard {
    std::function<Payload()> get;
    std::function<void(const Payload&)> set;
};

struct ChecklistCard {
    using Payload = Checklist;
    static std::map<QUuid, LiveCard<Checklist>>& live();
    static Checklist current(const Tile& tile);
    static void set(const Checklist& checklist, const QUuid& on);

    // The form in which names typed by agents or users are compared: lower case, white space
    // and the decoration characters ` * _ " ' « » “ ” trimmed at both ends, one final "."
    // dropped, inner runs of white space made single spaces.
    static QString normalized(const QString& text);
};

struct KanbanCard {
    using Payload = Kanban;
    static std::map<QUuid, LiveCard<Kanban>>& live();
    // Off screen and without a stored board: a new default board (fresh column ids each call).
    static Kanban current(const Tile& tile);
    static void set(const Kanban& kanban, const QUuid& on);

    // The name to show for an assignee: the title of the tile with that id on `board`, else
    // the name of the group with that id, else nothing.
    static std::optional<QString> name(const std::optional<QUuid>& assignee, const Board& board);
};

struct CalendarCard {
    using Payload = std::vector<CalendarEvent>;
    static std::map<QUuid, LiveCard<Payload>>& live();
    static Payload current(const Tile& tile);
    static void set(const Payload& events, const QUuid& on);
};

struct InboxCard {
    using Payload = std::vector<AgentQuestion>;
    static std::map<QUuid, LiveCard<Payload>>& live();
    static Payload current(const Tile& tile);
    static void set(const Payload& questions, const QUuid& on);
};

namespace BoardOps {

// Appends a new planning tile of `kind` ("checklist", "kanban", "inbox"; anything else makes a
// calendar) with its empty payload, a title unique by name key ("Kanban", "Kanban 2", ...),
// at `at` when that spot keeps 20 clear of every occupied rectangle, else at a free place.
// Does nothing on a board without a repository folder.
void addPlanning(Board& board, const QString& kind, const std::optional<QPointF>& at = std::nullopt);

} // namespace BoardOps

} // namespace vesk
