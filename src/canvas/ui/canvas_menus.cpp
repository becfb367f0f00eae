/*
 * Builds the context menus of tiles and groups and the item lists of the radial menu, reading the
 * board as it is at that moment. Building changes nothing; the work happens when an item is
 * chosen, in one of three ways: a canvas command sent through CanvasCommands, a direct call on the
 * document or the commands, or a hook that the canvas or application has installed. The actions
 * carry copies of the ids, the hooks and the pointers they need and check them when they run, so
 * they can still be called after this builder has been replaced.
 */
#include "canvas/ui/canvas_menus.h"

#include "board/board_document.h"
#include "board/card_kind.h"
#include "orchestration/canvas_command.h"
#include "orchestration/teams.h"
#include "shell/drawing_tool.h"
#include "ui_kit/closure_menu_item.h"
#include "ui_kit/file_dialogs.h"
#include "ui_kit/icons.h"
#include "board/agent.h"
#include "orchestration/orchestration.h"
#include "planning/card_access.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMenu>

#include <algorithm>

namespace vesk {

namespace {

// Returns the first group that lists the tile, so the menus treat a tile as belonging to one group
// at most. The pointer leads into the board and holds only until its groups change; the menus use
// it while building and copy the name or id into the items.
const Board::Group* groupOf(const Board& board, const QUuid& tile)
{
    if (board.groups)
        for (const auto& g : *board.groups)
            if (std::find(g.members.begin(), g.members.end(), tile) != g.members.end())
                return &g;
    return nullptr;
}

// Gives null both for an unknown id and for a board that has no group list.
const Board::Group* findGroup(const Board& board, const QUuid& id)
{
    if (board.groups)
        for (const auto& g : *board.groups)
            if (g.id == id)
                return &g;
    return nullptr;
}

// The menu is the item's parent, so the item and its action are freed with the menu. Without a
// symbol the item is made with none.
void addItem(QMenu* menu, const QString& title, const std::optional<QString>& symbol, std::function<void()> action)
{
    menu->addAction(new ClosureMenuItem(title, symbol, std::move(action), menu));
}

} // namespace

// The document may be null. The tile and group menus are then not built, while the radial items
// are still listed and those that work on the document do nothing.
CanvasMenus::CanvasMenus(BoardDocument* document, Selection* selection, CanvasCommands* commands,
                         ConnectMode& connectMode)
    : m_document(document), m_selection(selection), m_commands(commands), m_connectMode(&connectMode)
{
}

// Turns a command into an action for a menu item. The command is captured by value with its ids,
// and what apply returns is dropped, so the menu does not learn whether it was carried out.
std::function<void()> CanvasMenus::sending(Canvas::Command command) const
{
    // The menu may outlive this builder's caller: the action holds guarded pointers only.
    return [document = m_document, selection = m_selection, commands = m_commands, command] {
        if (document && selection && commands)
            commands->apply(*document, *selection, command);
    };
}

QMenu* CanvasMenus::tileMenu(const QUuid& id, QWidget* parent) const
{
    // Null tells the caller that there is nothing to show, either without a document or for a tile
    // that has just been closed.
    if (!m_document)
        return nullptr;
    const Board& board = m_document->board();
    const Tile* tile = board.tile(id);
    if (!tile)
        return nullptr;
    const Board::Group* own = groupOf(board, id);

    // The actions hold this copy of the hooks, so a hook installed later does not reach a menu
    // that is already open.
    const Hooks h = hooks;
    auto* menu = new QMenu(parent);
    addItem(menu, QStringLiteral("Rename…"), QStringLiteral("pencil"), sending(Canvas::Command::rename(id)));
    // Restart is offered only for terminal tiles, and goes through the hook because the canvas may
    // have to ask before it stops a working agent.
    if (tile->isTerminal())
        addItem(menu, QStringLiteral("Restart"), QStringLiteral("arrow.clockwise"), [h, id] {
            if (h.restart)
                h.restart(id);
        });
    addItem(menu, QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
            [document = m_document, commands = m_commands, id] {
                if (document && commands)
                    commands->duplicate(*document, id);
            });
    // Only for an agent that does not have a worktree yet; once the tile has one the item is gone.
    if (Teams::isAgentKind(tile->kind) && !tile->worktree)
        addItem(menu, QStringLiteral("Work in its own repo copy…"), QStringLiteral("arrow.triangle.branch"),
                sending(Canvas::Command::isolate(id)));
    addItem(menu, QStringLiteral("Fit to screen"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
            [h, id] {
                if (h.frameTile)
                    h.frameTile(id);
            });
    menu->addSeparator();

    // The submenu is never empty, as its last item makes a new group. On a board with groups A and
    // B, a tile in A sees B, a separator and the new group item; if A is the only group, just the
    // last one.
    QMenu* groups = menu->addMenu(QStringLiteral("Add to group"));
    groups->menuAction()->setIcon(Icons::icon(QStringLiteral("rectangle.3.group")));
    int others = 0;
    if (board.groups)
        for (const auto& g : *board.groups) {
            // The tile's own group is left out, since moving there would change nothing; leaving
            // it has an item of its own below.
            if (own && g.id == own->id)
                continue;
            addItem(groups, g.name, std::nullopt, sending(Canvas::Command::moveToGroup(id, g.id)));
            ++others;
        }
    // The separator is added only if there is a group above it to set apart.
    if (others > 0)
        groups->addSeparator();
    addItem(groups, QStringLiteral("New group…"), QStringLiteral("plus"), sending(Canvas::Command::newGroup(id)));

    if (own)
        addItem(menu, QStringLiteral("Leave group «") + own->name + QStringLiteral("»"),
                QStringLiteral("rectangle.badge.minus"), sending(Canvas::Command::leaveGroup(id)));
    menu->addSeparator();
    // Closing calls closeTile directly, not through a command, and hands over the selection along
    // with the id.
    addItem(menu, QStringLiteral("Close"), QStringLiteral("xmark"),
            [document = m_document, selection = m_selection, commands = m_commands, id] {
                if (document && selection && commands)
                    commands->closeTile(*document, *selection, id);
            });
    return menu;
}

QMenu* CanvasMenus::groupMenu(const QUuid& group, QWidget* parent) const
{
    // The same rule as for tiles: no document or no such group gives null instead of a menu of
    // dead items.
    if (!m_document || !findGroup(m_document->board(), group))
        return nullptr;
    auto* menu = new QMenu(parent);
    addItem(menu, QStringLiteral("Order the group…"), QStringLiteral("text.bubble"),
            sending(Canvas::Command::orderGroup(group)));
    addItem(menu, QStringLiteral("Rename…"), QStringLiteral("pencil"), sending(Canvas::Command::renameGroup(group)));
    menu->addSeparator();
    addItem(menu, QStringLiteral("Ungroup"), QStringLiteral("rectangle.3.group.bubble"),
            sending(Canvas::Command::ungroup(group)));
    addItem(menu, QStringLiteral("Close all tiles…"), QStringLiteral("xmark"),
            sending(Canvas::Command::closeGroup(group)));
    return menu;
}

// Lists one of two pages: the common items, or with `more` the planning cards and the rest. Each
// item that adds something keeps `point`, the board position of the click, so it lands there
// however long the menu stays open.
std::vector<RadialItem> CanvasMenus::backgroundItems(QPointF point, bool more) const
{
    const QPointer<BoardDocument> document = m_document;
    const Hooks h = hooks;
    // The agent is copied into the action, so the action does not depend on the reference it was
    // made from. The document pointer is guarded and tested again when the item is chosen.
    auto console = [document, point](const Agent& agent) -> std::function<void()> {
        return [document, point, agent] {
            if (document)
                document->edit([&](BoardDocument::Edit& e) { e.add(agent, std::nullopt, point); });
        };
    };
    auto zoom = [h](const QString& how) -> std::function<void()> {
        return [h, how] {
            if (h.zoom)
                h.zoom(how);
        };
    };

    if (!more) {
        // The title of the first item is fixed text, but its agent is whatever stands first in the
        // catalog, so reordering the catalog changes what the item starts. The last item has an
        // empty function, which must be tested before it is called; its page comes from a call
        // with `more` set.
        return {
            {QStringLiteral("agent"), QStringLiteral("Claude"), QStringLiteral("asterisk"), console(Agent::catalog().front())},
            {QStringLiteral("shell"), QStringLiteral("Shell"), QStringLiteral("terminal"), console(Agent::shell())},
            {QString(CardKinds::web), CardKinds::find(CardKinds::web)->title, CardKinds::find(CardKinds::web)->symbol,
             [h, point] {
                 if (h.addWeb)
                     h.addWeb(point);
             }},
            {QStringLiteral("image"), QStringLiteral("Image"), QStringLiteral("photo"),
             [h, point] {
                 // Both ways of choosing end here. An empty list, as from a cancelled choice, adds
                 // nothing; the others go to the dropFiles hook and so follow the rules of a drop.
                 const auto insert = [h, point](const QList<QUrl>& urls) {
                     if (!urls.isEmpty() && h.dropFiles)
                         h.dropFiles(urls, point);
                 };
                 // An installed chooser replaces the file dialog completely.
                 if (h.chooseImages) {
                     h.chooseImages(insert);
                     return;
                 }
                 // The dialog has no parent and is opened with the application as its context, so
                 // it is not tied to the canvas. The answer may come after the canvas has closed,
                 // which the hook has to allow for.
                 auto* dialog = new QFileDialog(nullptr, QStringLiteral("Insert images"), QString(),
                                                QStringLiteral("Images (*.png *.jpg *.jpeg *.gif *.webp *.bmp *.tif "
                                                               "*.tiff *.svg *.heic)"));
                 dialog->setFileMode(QFileDialog::ExistingFiles);
                 FileDialogs::open(dialog, QCoreApplication::instance(), insert);
             }},
            {QStringLiteral("paste"), QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"),
             [h, point] {
                 if (h.paste)
                     h.paste(point);
             }},
            {QStringLiteral("shapes"), QStringLiteral("Shapes"), QStringLiteral("square.on.circle"),
             [h] {
                 if (h.drawingTool)
                     h.drawingTool->choose(QStringLiteral("rectangle"));
             }},
            {QStringLiteral("group"), QStringLiteral("Group"), QStringLiteral("rectangle.3.group"),
             [h] {
                 if (h.compose)
                     h.compose();
             }},
            {QStringLiteral("more"), QStringLiteral("More"), QStringLiteral("ellipsis"), {}},
        };
    }

    auto planning = [document, point](const QString& kind) -> std::function<void()> {
        return [document, point, kind] {
            if (document)
                BoardOps::addPlanning(*document, kind, point);
        };
    };
    // The lookup is used without a test, so each kind named below must be in the table of card
    // kinds.
    const auto title = [](QLatin1String kind) { return CardKinds::find(kind)->title; };
    const auto symbol = [](QLatin1String kind) { return CardKinds::find(kind)->symbol; };
    // The planning cards come first, in the order of the table, and the fixed items follow. A new
    // kind marked as planning appears here without further changes.
    std::vector<RadialItem> items;
    for (const CardKind& kind : CardKinds::all())
        if (kind.planning)
            items.push_back({kind.id, kind.title, kind.symbol, planning(kind.id)});
    std::vector<RadialItem> rest{
        {QString(CardKinds::memory), title(CardKinds::memory), symbol(CardKinds::memory),
         [h, point, mode = m_connectMode] {
             if (!h.addMemory)
                 return;
             // The new card goes straight into connect mode, to be wired to its agents.
             if (const auto id = h.addMemory(point))
                 mode->setConnecting(*id);
         }},
        {QStringLiteral("orch"), title(CardKinds::orchestrator), symbol(CardKinds::orchestrator),
         [document, point, mode = m_connectMode] {
             if (!document)
                 return;
             // The edit passes on what its function returns, here the id of the new card, or
             // nothing if none was added.
             const auto id =
                 document->edit([&](BoardDocument::Edit& e) { return Teams::addOrchestrator(e, point); });
             if (!id)
                 return;
             // The tiles are read after the edit, so the list is the current one.
             const auto& tiles = document->board().tiles;
             // Straight into connect mode when there is a console to wire.
             if (std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return Teams::isAgentKind(t.kind); }))
                 mode->setConnecting(*id);
         }},
        {QString(CardKinds::branches), title(CardKinds::branches), symbol(CardKinds::branches),
         [h, point] {
             if (h.addBranches)
                 h.addBranches(point);
         }},
        {QStringLiteral("map"), QStringLiteral("Mission Map"), QStringLiteral("map"),
         [h] {
             if (h.missionMap)
                 h.missionMap();
         }},
        {QStringLiteral("fit"), QStringLiteral("All"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
         zoom(QStringLiteral("fit"))},
        {QStringLiteral("100"), QStringLiteral("100%"), QStringLiteral("1.magnifyingglass"), zoom(QStringLiteral("reset"))},
    };
    // The items are moved rather than copied, as `rest` is not used again.
    items.insert(items.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
    return items;
}

} // namespace vesk
