#pragma once
// The one way into a planning card's data from outside the card (agent tools, the calendar
// scheduler): `current` reads the tile's payload (as the caller took it from the open board's
// document), else the kind's default; `set` stores a whole payload in the tile of the
// document, which is the one copy every card view shows and follows. Main thread only.
#include "board/board_fwd.h"
#include "board/placement.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <QPointF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

// `set` returns whether the document has the tile (nothing changes when it has not); the
// tile's payload field is present afterwards, an empty list included.
struct ChecklistCard {
    using Payload = Checklist;
    static Checklist current(const Tile& tile);
    static bool set(BoardDocument& document, const Checklist& checklist, const QUuid& on);

    // The form in which names typed by agents or users are compared: lower case, white space
    // and the decoration characters ` * _ " ' « » “ ” trimmed at both ends, one final "."
    // dropped, inner runs of white space made single spaces.
    static QString normalized(const QString& text);
};

struct KanbanCard {
    using Payload = Kanban;
    // Without a stored board: a new default board (fresh column ids each call).
    static Kanban current(const Tile& tile);
    static bool set(BoardDocument& document, const Kanban& kanban, const QUuid& on);

    // The name to show for an assignee: the title of the tile with that id on `board`, else
    // the name of the group with that id, else nothing.
    static std::optional<QString> name(const std::optional<QUuid>& assignee, const Board& board);
};

struct CalendarCard {
    using Payload = std::vector<CalendarEvent>;
    static Payload current(const Tile& tile);
    static bool set(BoardDocument& document, const Payload& events, const QUuid& on);
};

struct InboxCard {
    using Payload = std::vector<AgentQuestion>;
    static Payload current(const Tile& tile);
    static bool set(BoardDocument& document, const Payload& questions, const QUuid& on);
};

namespace BoardOps {

// Appends a new planning tile of `kind` (a planning card kind, board/card_kind.h; any other kind
// makes a calendar) with its empty payload, a title unique by name key ("Kanban", "Kanban 2", ...),
// at `at` when that spot keeps 20 clear of every occupied rectangle, else at a free place.
// Does nothing on a board without a repository folder.
void addPlanning(Board& board, const Placement& placement, const QString& kind,
                 const std::optional<QPointF>& at = std::nullopt);
// The same on the open board, as one transaction; the new tile's id.
std::optional<QUuid> addPlanning(BoardDocument& document, const QString& kind,
                                 const std::optional<QPointF>& at = std::nullopt);

} // namespace BoardOps

} // namespace vesk
