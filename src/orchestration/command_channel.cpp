/*
 * Delivers edit commands to the open board. While a handler is installed, send passes it the
 * command and returns its answer; otherwise apply carries the command out on the document
 * registered with the OpenBoard. Structural edits run inside BoardDocument::edit, where the
 * callback checks the ids against e.board(), makes the change through e and returns whether there
 * was one.
 */
#include "orchestration/command_channel.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "orchestration/canvas_command.h"
#include "orchestration/open_board.h"
#include "orchestration/teams.h"

#include <algorithm>

namespace vesk {

namespace {

const Board::Group* findGroup(const Board& board, const QUuid& id)
{
    if (!board.groups)
        return nullptr;
    for (const auto& g : *board.groups)
        if (g.id == id)
            return &g;
    return nullptr;
}

bool contains(const std::vector<QUuid>& ids, const QUuid& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Removes every group with that id and every link or lead naming it; whether one was there.
bool dissolve(BoardDocument::Edit& e, const QUuid& group)
{
    if (!findGroup(e.board(), group))
        return false;
    std::erase_if(e.groups(), [&](const Board::Group& g) { return g.id == group; });
    // Nothing else can name a group id but links and a lead.
    std::vector<QUuid> holders;
    // Ids are gathered before anything is edited, so the tiles are not changed while being
    // iterated, and only tiles that name the group are opened for a links edit.
    for (const Tile& t : e.board().tiles)
        if ((t.links && contains(*t.links, group)) || t.lead == group)
            holders.push_back(t.id);
    for (const QUuid& id : holders) {
        Tile* t = e.tile(id, BoardDocument::Part::links);
        if (t->links)
            std::erase(*t->links, group);
        if (t->lead == group)
            t->lead.reset();
    }
    return true;
}

} // namespace

CommandChannel::CommandChannel(OpenBoard& board) : m_board(board) {}

void CommandChannel::install(const void* owner, std::function<bool(const Canvas::Command&)> carry)
{
    m_owner = owner;
    m_command = std::move(carry);
}

void CommandChannel::uninstall(const void* owner)
{
    // A handler is removed only by the owner that installed it last: if A installs, then B, a late
    // uninstall by A leaves B's in place. Null never matches, even though m_owner is null when
    // nothing is installed.
    if (!owner || owner != m_owner)
        return;
    m_owner = nullptr;
    m_command = nullptr;
}

bool CommandChannel::send(const Canvas::Command& c) const
{
    // The handler's answer is final: a false from it does not fall back to the document.
    if (m_command)
        return m_command(c);
    BoardDocument* document = m_board.document();
    if (!document)
        return false;
    return apply(*document, c);
}

bool CommandChannel::apply(BoardDocument& document, const Canvas::Command& c)
{
    using Kind = Canvas::Command::Kind;
    switch (c.kind) {
    case Kind::update:
        // A default-constructed Command is an update without an edit; it ends here, because
        // calling an empty std::function throws.
        if (!c.edit)
            return false;
        return document.editTile(c.tile, c.parts, c.edit);
    case Kind::close:
        return document.edit([&](BoardDocument::Edit& e) { return e.remove(c.tile); });
    case Kind::moveToGroup:
        return document.edit([&](BoardDocument::Edit& e) {
            const Board::Group* g = findGroup(e.board(), c.group);
            if (!e.board().tile(c.tile) || !g)
                return false;
            if (g->members == std::vector<QUuid>{c.tile})
                return false; // already its only member: nothing would change
            e.move(c.tile, c.group);
            return true;
        });
    case Kind::leaveGroup:
        return document.edit([&](BoardDocument::Edit& e) {
            if (!e.board().tile(c.tile) || !e.board().groups)
                return false;
            // Taken before the tile leaves, since afterwards no group would show that it had been
            // a member.
            const bool member = std::any_of(e.board().groups->begin(), e.board().groups->end(),
                                            [&](const Board::Group& g) { return contains(g.members, c.tile); });
            if (member)
                e.leaveGroup(c.tile);
            return member;
        });
    case Kind::ungroup:
        return document.edit([&](BoardDocument::Edit& e) { return dissolve(e, c.group); });
    case Kind::toggleLink:
        return document.edit([&](BoardDocument::Edit& e) { return Teams::toggleLink(e, c.tile, c.target); });
    case Kind::spawnLinked:
        return document.edit([&](BoardDocument::Edit& e) {
            const Tile* o = e.board().tile(c.tile);
            if (!o)
                return false;
            // The new tile starts 40 to the right of the orchestrator, tops level: a right edge at
            // 500 and top at 80 give (540, 80). It is worked out before add, and o is not read
            // after that.
            const QPointF origin(o->frame.right() + 40, o->frame.top());
            const auto added = e.add(Agent::catalog().front(), std::nullopt, origin);
            if (!added)
                return false;
            Teams::toggleLink(e, c.tile, *added);
            return true;
        });
    case Kind::rename:
    case Kind::newGroup:
    case Kind::isolate:
    case Kind::renameGroup:
    case Kind::orderGroup:
    case Kind::closeGroup:
        return false; // they ask the user or need the canvas's selection
    }
    // Reached only with a value outside the enumerators, as each of them returns above.
    return false;
}

} // namespace vesk
