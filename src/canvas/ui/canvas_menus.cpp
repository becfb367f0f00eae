#include "canvas/ui/canvas_menus.h"

#include "app/ui/closure_menu_item.h"
#include "app/ui/icons.h"
#include "board/agent.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "orchestration/orchestration.h"
#include "planning/card_access.h"

#include <QMenu>

#include <algorithm>

namespace vesk {

namespace {

const Board::Group* groupOf(const Board& board, const QUuid& tile)
{
    if (board.groups)
        for (const auto& g : *board.groups)
            if (std::find(g.members.begin(), g.members.end(), tile) != g.members.end())
                return &g;
    return nullptr;
}

const Board::Group* findGroup(const Board& board, const QUuid& id)
{
    if (board.groups)
        for (const auto& g : *board.groups)
            if (g.id == id)
                return &g;
    return nullptr;
}

void addItem(QMenu* menu, const QString& title, const std::optional<QString>& symbol, std::function<void()> action)
{
    menu->addAction(new ClosureMenuItem(title, symbol, std::move(action), menu));
}

} // namespace

CanvasMenus::CanvasMenus(BoardDocument* document, Selection* selection, CanvasCommands* commands)
    : m_document(document), m_selection(selection), m_commands(commands)
{
}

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
    if (!m_document)
        return nullptr;
    const Board& board = m_document->board();
    const Tile* tile = board.tile(id);
    if (!tile)
        return nullptr;
    const Board::Group* own = groupOf(board, id);

    auto* menu = new QMenu(parent);
    addItem(menu, QStringLiteral("Rename…"), QStringLiteral("pencil"), sending(Canvas::Command::rename(id)));
    if (tile->isTerminal())
        addItem(menu, QStringLiteral("Restart"), QStringLiteral("arrow.clockwise"),
                [id] { EventBus::shared().post<Events::RestartTile>(id); });
    addItem(menu, QStringLiteral("Duplicate"), QStringLiteral("plus.square.on.square"),
            [document = m_document, commands = m_commands, id] {
                if (document && commands)
                    commands->duplicate(*document, id);
            });
    if (Teams::isAgentKind(tile->kind) && !tile->worktree)
        addItem(menu, QStringLiteral("Work in its own repo copy…"), QStringLiteral("arrow.triangle.branch"),
                sending(Canvas::Command::isolate(id)));
    addItem(menu, QStringLiteral("Fit to screen"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
            [id] { EventBus::shared().post<Events::FrameTiles>(QList<QUuid>{id}); });
    menu->addSeparator();

    QMenu* groups = menu->addMenu(QStringLiteral("Add to group"));
    groups->menuAction()->setIcon(Icons::icon(QStringLiteral("rectangle.3.group")));
    int others = 0;
    if (board.groups)
        for (const auto& g : *board.groups) {
            if (own && g.id == own->id)
                continue;
            addItem(groups, g.name, std::nullopt, sending(Canvas::Command::moveToGroup(id, g.id)));
            ++others;
        }
    if (others > 0)
        groups->addSeparator();
    addItem(groups, QStringLiteral("New group…"), QStringLiteral("plus"), sending(Canvas::Command::newGroup(id)));

    if (own)
        addItem(menu, QStringLiteral("Leave group «") + own->name + QStringLiteral("»"),
                QStringLiteral("rectangle.badge.minus"), sending(Canvas::Command::leaveGroup(id)));
    menu->addSeparator();
    addItem(menu, QStringLiteral("Close"), QStringLiteral("xmark"),
            [document = m_document, selection = m_selection, commands = m_commands, id] {
                if (document && selection && commands)
                    commands->closeTile(*document, *selection, id);
            });
    return menu;
}

QMenu* CanvasMenus::groupMenu(const QUuid& group, QWidget* parent) const
{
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

QMenu* CanvasMenus::backgroundMenu(QPointF point, QWidget* parent) const
{
    if (!m_document)
        return nullptr;
    // Without a repository folder nothing can be added to the board: only what works on the
    // view and the drawing is offered.
    const bool repo = m_document->board().repo.has_value();
    const QPointer<BoardDocument> document = m_document;
    auto addConsole = [document, point](const Agent& agent) {
        return [document, point, agent] {
            if (document)
                document->edit([&](BoardDocument::Edit& e) { e.add(agent, std::nullopt, point); });
        };
    };
    auto hooked = [point](const std::function<void(QPointF)>& hook) { return [hook, point] { hook(point); }; };

    auto* menu = new QMenu(parent);
    if (repo) {
        addItem(menu, QStringLiteral("Claude"), QStringLiteral("asterisk"), addConsole(Agent::catalog().front()));
        addItem(menu, QStringLiteral("Shell"), QStringLiteral("terminal"), addConsole(Agent::shell()));
        if (hooks.addWeb)
            addItem(menu, QStringLiteral("Web"), QStringLiteral("globe"), hooked(hooks.addWeb));
    }
    if (hooks.insertImage)
        addItem(menu, QStringLiteral("Image"), QStringLiteral("photo"), hooked(hooks.insertImage));
    addItem(menu, QStringLiteral("Paste"), QStringLiteral("doc.on.clipboard"),
            [point] { EventBus::shared().post<Events::Paste>(point); });
    addItem(menu, QStringLiteral("Shapes"), QStringLiteral("square.on.circle"),
            [] { EventBus::shared().post<Events::InkTool>(QStringLiteral("rectangle")); });
    if (hooks.compose)
        addItem(menu, QStringLiteral("Group"), QStringLiteral("rectangle.3.group"), hooks.compose);

    auto* more = new QMenu(QStringLiteral("More"), menu);
    more->menuAction()->setIcon(Icons::icon(QStringLiteral("ellipsis")));
    if (repo) {
        const std::pair<QString, QString> planning[] = {
            {QStringLiteral("checklist"), QStringLiteral("Checklist")},
            {QStringLiteral("kanban"), QStringLiteral("Kanban")},
            {QStringLiteral("calendar"), QStringLiteral("Calendar")},
            {QStringLiteral("inbox"), QStringLiteral("Agent questions")},
        };
        const QString symbols[] = {QStringLiteral("checklist"), QStringLiteral("kanban"), QStringLiteral("calendar"),
                                   QStringLiteral("questionmark.bubble")};
        for (std::size_t i = 0; i < std::size(planning); ++i)
            addItem(more, planning[i].second, symbols[i], [document, point, kind = planning[i].first] {
                if (document)
                    BoardOps::addPlanning(*document, kind, point);
            });
        if (hooks.addMemory)
            addItem(more, QStringLiteral("Memory"), QStringLiteral("brain"), hooked(hooks.addMemory));
        addItem(more, QStringLiteral("Orchestrator"), QStringLiteral("waypoints"), [document, point] {
            if (!document)
                return;
            const auto id = document->edit([&](BoardDocument::Edit& e) { return Teams::addOrchestrator(e, point); });
            if (!id)
                return;
            const auto& tiles = document->board().tiles;
            // Straight into connect mode when there is a console to wire.
            if (std::any_of(tiles.begin(), tiles.end(), [](const Tile& t) { return Teams::isAgentKind(t.kind); }))
                Orchestration::shared().setConnecting(*id);
        });
        if (hooks.addBranches)
            addItem(more, QStringLiteral("Branches"), QStringLiteral("arrow.triangle.branch"), hooked(hooks.addBranches));
    }
    if (hooks.missionMap)
        addItem(more, QStringLiteral("Mission Map"), QStringLiteral("map"), hooks.missionMap);
    addItem(more, QStringLiteral("All"), QStringLiteral("arrow.up.left.and.arrow.down.right"),
            [] { EventBus::shared().post<Events::Zoom>(QStringLiteral("fit")); });
    addItem(more, QStringLiteral("100%"), QStringLiteral("magnifyingglass"),
            [] { EventBus::shared().post<Events::Zoom>(QStringLiteral("reset")); });
    menu->addMenu(more);

    if (menu->isEmpty()) {
        delete menu;
        return nullptr;
    }
    return menu;
}

} // namespace vesk
