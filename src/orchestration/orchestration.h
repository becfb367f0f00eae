#pragma once
// The registry of orchestration: the channel through which other parts (the orders registry,
// consoles, cards, tools) ask for an edit of the open board, a read-only mirror of the open
// board's tiles and groups, and connect mode. The owner of the open board registers its
// document here; the canvas, while it shows that board, installs `command` to carry commands
// out itself (with its questions and its selection). A command that arrives while no canvas is
// installed still edits the open board's document where it needs no question, so nothing sent
// is lost for want of a view.
//
// Beside the registry, `Teams` holds the board operations of orchestrators: adding one,
// wiring and unwiring, the membership rule and the routing of one input line.
#include "board/board.h"
#include "board/board_document.h"

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QStringList>
#include <QUuid>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

namespace Canvas {

// One edit of the open board. Which ids a kind reads:
//   tile  - rename, newGroup, leaveGroup, isolate, close, update; moveToGroup (with group);
//           toggleLink (the owner, with target); spawnLinked (the orchestrator)
//   group - moveToGroup, renameGroup, orderGroup, ungroup, closeGroup
// A command is never stored; it lives for its delivery.
struct Command {
    enum class Kind {
        rename,      // ask for a new title of the tile
        moveToGroup, // put the tile into the group
        newGroup,    // a new group of the tile, or of the whole selection when the tile is selected
        leaveGroup,  // take the tile out of its group
        isolate,     // give the console its own git worktree and restart it there
        renameGroup, // ask for a new name of the group
        orderGroup,  // prepare an order to the group in the command bar
        ungroup,     // dissolve the group, keeping its tiles
        closeGroup,  // close every tile of the group
        toggleLink,  // wire `target` (a tile or group) to the owner `tile`, or unwire it
        close,       // close the tile as its own close button does
        spawnLinked, // a new claude console next to the orchestrator `tile`, wired to it
        update,      // apply `edit` to the tile (nothing when no tile has it)
    };
    Kind kind = Kind::update;
    QUuid tile;
    std::function<void(Tile&)> edit;
    // The parts of the tile `edit` changes; all of them unless the sender says less.
    BoardDocument::Parts parts = BoardDocument::Part::all;
    QUuid group;
    QUuid target;

    static Command update(const QUuid& tile, std::function<void(Tile&)> edit,
                          BoardDocument::Parts parts = BoardDocument::Part::all)
    {
        return {Kind::update, tile, std::move(edit), parts, {}, {}};
    }
    static Command close(const QUuid& tile) { return ofTile(Kind::close, tile); }
    static Command rename(const QUuid& tile) { return ofTile(Kind::rename, tile); }
    static Command moveToGroup(const QUuid& tile, const QUuid& group)
    {
        return {Kind::moveToGroup, tile, {}, {}, group, {}};
    }
    static Command newGroup(const QUuid& tile) { return ofTile(Kind::newGroup, tile); }
    static Command leaveGroup(const QUuid& tile) { return ofTile(Kind::leaveGroup, tile); }
    static Command isolate(const QUuid& tile) { return ofTile(Kind::isolate, tile); }
    static Command renameGroup(const QUuid& group) { return ofGroup(Kind::renameGroup, group); }
    static Command orderGroup(const QUuid& group) { return ofGroup(Kind::orderGroup, group); }
    static Command ungroup(const QUuid& group) { return ofGroup(Kind::ungroup, group); }
    static Command closeGroup(const QUuid& group) { return ofGroup(Kind::closeGroup, group); }
    static Command toggleLink(const QUuid& owner, const QUuid& target)
    {
        return {Kind::toggleLink, owner, {}, {}, {}, target};
    }
    static Command spawnLinked(const QUuid& orchestrator) { return ofTile(Kind::spawnLinked, orchestrator); }

private:
    static Command ofTile(Kind kind, const QUuid& tile) { return {kind, tile, {}, {}, {}, {}}; }
    static Command ofGroup(Kind kind, const QUuid& group) { return {kind, {}, {}, {}, group, {}}; }
};

} // namespace Canvas

class Orchestration : public QObject {
    Q_OBJECT
public:
    static Orchestration& shared();

    // The open board's document, registered by its owner (null when no board is open). The
    // registration ends by itself when the document is destroyed. Another document (or none)
    // empties the mirror and ends connect mode.
    void setDocument(BoardDocument* document);
    BoardDocument* document() const { return m_document; }

    // Installed by the canvas while it shows the open board; returns whether it applied. The
    // canvas guards itself: once it is gone its closure answers false.
    std::function<bool(const Canvas::Command&)> command;

    // Carries `c` out: through the installed canvas, else on the open board's document (see
    // `apply`). Returns whether the board had the tile or group and the command changed it;
    // false with no board open.
    bool send(const Canvas::Command& c) const;

    // Carries `c` out on `document` without a canvas: the kinds that need no question and no
    // selection (update, close, moveToGroup, leaveGroup, ungroup, toggleLink, spawnLinked).
    // The others answer false. The canvas uses the same edits.
    static bool apply(BoardDocument& document, const Canvas::Command& c);

    // --- Connect mode ----------------------------------------------------------------------
    // The tile whose links are being edited (an orchestrator, or another tile that keeps
    // links); none while connect mode is off. Ends by itself when that tile leaves the open
    // board.
    const std::optional<QUuid>& connecting() const { return m_connecting; }
    void setConnecting(const std::optional<QUuid>& tile);

    // --- Mirror ----------------------------------------------------------------------------
    // A copy of the open board's tiles (board order) and groups, for code that has no board at
    // hand. Written only by the canvas bridge after its updates; never written back to a board.
    const std::vector<Tile>& tiles() const { return m_tiles; }
    const std::vector<Board::Group>& groups() const { return m_groups; }
    void setTiles(const std::vector<Tile>& tiles);
    void setGroups(const std::vector<Board::Group>& groups);
    // Copies the document's tiles and groups into the mirror on the next turn of the event loop
    // (each only when it differs), while the document is still the open board's.
    void refreshMirror(BoardDocument* document);
    // The first mirrored tile with that id.
    std::optional<Tile> tile(const QUuid& id) const;

Q_SIGNALS:
    // Another board's document was registered (or none).
    void documentChanged(vesk::BoardDocument* document);
    void connectingChanged();
    void tilesChanged();
    void groupsChanged();

private:
    Orchestration() = default;
    void followRemovals();

    QPointer<BoardDocument> m_document;
    QMetaObject::Connection m_removed;
    QMetaObject::Connection m_replaced;
    std::optional<QUuid> m_connecting;
    std::vector<Tile> m_tiles;
    std::vector<Board::Group> m_groups;
};

// The board operations of orchestrators and teams.
namespace Teams {

// The agent kinds: only consoles of these kinds are team members.
bool isAgentKind(const QString& kind);

// The number the next orchestrator gets: one above the largest signed integer ending an
// orchestrator's title (after its last space), 1 when none does.
qint64 nextOrchestratorNumber(const std::vector<Tile>& tiles);

// The new orchestrator tile for the board ("Orchestrator N", 360 x 440, cwd the repository,
// empty links) at `point` when that spot is at least 20 clear of everything occupied, else at
// a free place. Nothing without a repository folder.
std::optional<Tile> makeOrchestrator(const Board& board, const BoardOps::Placement& placement,
                                     const std::optional<QPointF>& point);
// Adds it to the board; its id, or nothing (and no change) without a repository folder.
std::optional<QUuid> addOrchestrator(BoardDocument::Edit& e, const std::optional<QPointF>& point = std::nullopt);

// Wires `target` (a tile, a group or any id) to the owner's links, or removes its first
// occurrence when wired. False (no change) when the owner is not on the board or is the target.
bool toggleLink(Board& board, const QUuid& owner, const QUuid& target);
bool toggleLink(BoardDocument::Edit& e, const QUuid& owner, const QUuid& target);

// The orchestrator's team: its links in order, a linked group replaced by its members (one
// level), resolved to tiles, agent consoles only, each once (the first occurrence wins).
std::vector<Tile> commandedBy(const Tile& orchestrator, const std::vector<Tile>& tiles,
                              const std::vector<Board::Group>& groups);

// What the order language says of one line, as routing needs it: the names mentioned (without
// "@") and the message without them, for an order with targets; nothing for any other line.
struct Mentions {
    QStringList names;
    QString text;
};
// The order language as routing reads it. Filled by the orders library (its parser and its
// resolver of names); until then no line is an order with targets.
struct RouteLanguage {
    std::function<std::optional<Mentions>(const QString& line)> mentions;
    // The agent tiles one name stands for among `tiles`, in board order.
    std::function<std::vector<Tile>(const QString& name, const std::vector<Tile>& tiles,
                                     const std::vector<Board::Group>& groups)>
        resolve;
};
RouteLanguage& routeLanguage();

// Where one input line of an orchestrator goes: every member with the line unchanged when it is
// not an order with targets; else the members the names stand for (first name first, each
// once) with the message. `error` holds the card's message when a name is not a member.
struct Route {
    std::vector<Tile> members;
    QString text;
    std::optional<QString> error;
};
Route route(const QString& line, const std::vector<Tile>& members, const std::vector<Tile>& tiles,
            const std::vector<Board::Group>& groups);

} // namespace Teams

} // namespace vesk
