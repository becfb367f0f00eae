#pragma once
// The board's records by name only, for headers that pass them around by pointer or reference
// or declare functions over them; code that reads or builds one includes board/board.h (the
// records) or board/board_document.h (the open board and its edits). The parts of a tile an
// edit touched are in board/tile_parts.h.

namespace vesk {

struct Tile;
struct Board;
struct BoardGroup;     // Board::Group
struct BoardViewport;  // Board::Viewport
class BoardDocument;
class BoardEdit;       // BoardDocument::Edit
struct Agent;          // board/agent.h: the agent programs a console runs

// The payloads a tile holds (records/kanban.h, records/checklist.h, records/calendar_event.h,
// records/agent_question.h).
struct AgentQuestion;
struct CalendarEvent;
struct Checklist;
struct Kanban;

} // namespace vesk
