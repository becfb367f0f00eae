#pragma once
// The records of one workspace: a Board with its tiles, named groups and saved viewport.
// Plain values: a copy of a board is independent of the original; tiles and groups refer to
// each other only by id. Operations that edit a board live in their own headers.
//
// The large card payloads (kanban, checklist, calendar events, questions) are held through
// Payload, a copy-on-write handle: copying a board shares them, and an edit copies the one it
// changes first. Their types are only named here; code that reads or writes one includes its
// header (records/kanban.h, records/checklist.h, records/calendar_event.h,
// records/agent_question.h). Headers that only name these records include board/board_fwd.h.
#include "board/board_fwd.h"
#include "common/payload.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

struct Tile {
    QUuid id = QUuid::createUuid();
    QString kind;     // "claude", "shell", "note", "kanban", ... (see isTerminal)
    QString title;
    QString command;  // the command line of a console; empty on cards
    QString cwd;      // the folder the tile works in
    QRectF frame;     // board coordinates, (x, y) is the top-left corner
    std::optional<QUuid> sessionID;
    std::optional<QString> initialPrompt;
    std::optional<QUuid> profile;
    std::optional<QString> file;
    std::optional<std::vector<QUuid>> links;
    std::optional<QUuid> lead;
    std::optional<bool> autopilot;
    std::optional<QString> worktree;
    Payload<Checklist> checklist;
    Payload<Kanban> kanban;
    Payload<std::vector<CalendarEvent>> events;
    Payload<std::vector<AgentQuestion>> questions;
    std::optional<std::vector<QString>> systemCalendars;
    std::optional<QString> writeCalendar;
    std::optional<QString> url;
    std::optional<std::vector<QString>> tabs;
    std::optional<QString> device;
    std::optional<bool> landscape;
    std::optional<QString> text;

    // True for consoles: the catalogue agents, "shell" and "custom" (exact, case-sensitive).
    bool isTerminal() const;

    // Every field, payloads by their contents (defined where the payload types are complete).
    friend bool operator==(const Tile&, const Tile&);
};

// A named group of tiles (Board::Group).
struct BoardGroup {
    QUuid id = QUuid::createUuid();
    QString name;
    std::vector<QUuid> members;
    std::optional<std::int64_t> color;  // palette index; absent: the group's position

    friend bool operator==(const BoardGroup&, const BoardGroup&) = default;
};

// The part of the board a view shows (Board::Viewport).
struct BoardViewport {
    QPointF origin{12000, 12000};  // top-left of the visible area, board coordinates
    double zoom = 1;

    friend bool operator==(const BoardViewport&, const BoardViewport&) = default;
};

struct Board {
    using Group = BoardGroup;
    using Viewport = BoardViewport;

    std::int64_t version = 1;
    QUuid id = QUuid::createUuid();
    std::optional<QString> name;
    std::optional<bool> archived;
    std::optional<QUrl> repo;  // file URL of the repository folder (a trailing "/" matters)
    std::vector<Tile> tiles;
    Viewport viewport;
    std::optional<std::vector<Group>> groups;

    // A new board: version 1, a fresh id, no name, no repository, no tiles, the default
    // viewport, no groups. (A default-constructed Board is the same.)
    static Board make() { return Board{}; }

    // The first tile with that id, or null.
    const Tile* tile(const QUuid& id) const;
    Tile* tile(const QUuid& id);

    friend bool operator==(const Board&, const Board&) = default;
};

// The longest side of a tile, in board points: the width of a 4K screen at zoom 1. A tile's
// content is drawn on surfaces of its size, so a larger tile would cost memory past anything a
// view shows; board files, presets and resizing all keep to it.
inline constexpr double kMaxTileSide = 4000;

// The file URL of the absolute local path `path` as given, a leading run of "/" taken as one.
QUrl localFolderUrl(const QString& path);
// The file URL of a folder, with the trailing "/" a folder URL carries
// ("/home/me/my app" -> file:///home/me/my%20app/).
QUrl folderUrl(const QString& path);

} // namespace vesk
