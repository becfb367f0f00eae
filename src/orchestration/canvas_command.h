#pragma once
// One edit of the open board that other parts (the orders registry, consoles, cards, tools)
// send through the command channel.
#include "board/board_fwd.h"
#include "board/tile_parts.h"

#include <QUuid>

#include <functional>
#include <utility>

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
    TileParts parts = TilePart::all;
    QUuid group;
    QUuid target;

    static Command update(const QUuid& tile, std::function<void(Tile&)> edit,
                          TileParts parts = TilePart::all)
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

} // namespace vesk
