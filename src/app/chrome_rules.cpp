/*
 * Turns board, session and spawner state into the texts, counts and armed values of the window
 * chrome, keeping nothing between calls. For a card, arming only builds a Spawner::Armed value;
 * the tile comes into being when the place action in it is called with a document and an optional
 * origin. Consoles and custom commands carry an empty place action instead. Only the diagram
 * request sends something out, through the delivery of the orders it is given.
 */
#include "app/chrome_rules.h"
#include "automation/memory_card.h"
#include "board/agent.h"
#include "orchestration/connect_mode.h"

#include "board/board_document.h"
#include "board/board_ops.h"
#include "board/card_kind.h"
#include "common/event_bus.h"
#include "common/events.h"
#include "common/text.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/orders.h"
#include "planning/card_access.h"
#include "web/web_tile_state.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace vesk::Chrome {

std::vector<QUuid> waitingTiles(const Board& board, const QHash<QUuid, AgentStatus>& status)
{
    std::vector<QUuid> ids;
    for (const Tile& t : board.tiles) {
        const auto it = status.constFind(t.id);
        // A tile without an entry in the map does not count as waiting.
        if (it != status.constEnd() && *it == AgentStatus::needsYou)
            ids.push_back(t.id);
    }
    return ids;
}

// The test is for the key alone; the pointer stored under it is not looked at.
int liveCount(const Board& board, const QHash<QUuid, QPointer<TerminalSession>>& terminals)
{
    int n = 0;
    for (const Tile& t : board.tiles)
        if (t.kind != QLatin1String("shell") && terminals.contains(t.id))
            ++n;
    return n;
}

std::optional<int> nextAttention(int index, int count)
{
    // Keeps the remainder below from dividing by zero.
    if (count <= 0)
        return std::nullopt;
    // The stored index may be -1 or lie beyond a list that has shrunk since.
    const int next = (index + 1) % count;
    // In C++ the remainder takes the sign of the dividend, so a negative one is shifted up: index
    // -3 of 5 gives -2, then 3. Index 7 in a list that shrank to 3 gives 8 % 3 = 2.
    return next < 0 ? next + count : next;
}

std::vector<Board> otherRepositories(const std::vector<Board>& boards, const Board& open)
{
    std::vector<Board> out;
    QSet<QUrl> seen;
    for (const Board& b : boards) {
        // The test for a missing folder comes first because the later ones dereference it. An
        // unset archived flag counts as not archived.
        if (!b.repo || b.archived.value_or(false) || (open.repo && *b.repo == *open.repo) || seen.contains(*b.repo))
            continue;
        // Only a board that passed the filter marks its folder as seen, so an archived board does
        // not hide a later unarchived one of the same folder.
        seen.insert(*b.repo);
        out.push_back(b);
    }
    return out;
}

std::optional<QString> repoName(const Board& board)
{
    if (!board.repo)
        return std::nullopt;
    return QFileInfo(BoardOps::repoPath(*board.repo)).fileName();
}

QString projectTitle(const Board& board) { return repoName(board).value_or(QStringLiteral("No repository")); }

QString projectAccessibleName(const Board& board)
{
    return QStringLiteral("Project: ") + repoName(board).value_or(QStringLiteral("none"));
}

QString zoomPercent(double zoom)
{
    // std::lround rounds halves away from zero.
    return QString::number(std::lround(zoom * 100)) + QLatin1Char('%');
}

QString hintMention(const Board& board)
{
    // The title is copied because remove() changes the string in place: "Claude 2" gives
    // "@Claude2" and the tile keeps its space.
    for (const Tile& t : board.tiles)
        if (t.sessionID)
            return QLatin1Char('@') + QString(t.title).remove(QLatin1Char(' '));
    return QStringLiteral("@Claude1");
}

QStringList hints(const Board& board)
{
    const QString mention = hintMention(board);
    // The handoff hint takes the bare name, so mid(1) cuts off the "@" that hintMention() puts
    // first in both of its results.
    return {
        QStringLiteral("Try «") + mention + QStringLiteral(" find and fix the failing test»"),
        QStringLiteral("«@all briefly: what are you doing?» — report from everyone"),
        QStringLiteral("«handoff ") + mention.mid(1) + QStringLiteral("» — pass the task to a new agent with a brief"),
        QStringLiteral("«spawn 3 claude» — three agents at once"),
    };
}

QString hintAt(const Board& board, int index)
{
    const QStringList all = hints(board);
    const int n = int(all.size());
    // Wraps in both directions: with four hints, index 5 gives 1, and index -1 gives -1, then 3.
    // The list is never empty, so n is not zero.
    return all.at(((index % n) + n) % n);
}

BadgeState badgeState(const std::optional<GitStatus>& status)
{
    if (!status)
        return {};
    return {status->branch ? status->branch : status->oid, int(status->changes.size())};
}

// Cards answer here too, since card() stores the kind as the agent id and no profile: with the web
// card armed, the web kind without a profile matches.
bool isArmed(const Spawner& spawner, const QString& id, const std::optional<QUuid>& profile)
{
    const auto& armed = spawner.armed();
    return armed && armed->agent.id == id && armed->profile == profile;
}

// A different profile of the same agent is not a match, so it replaces what is armed instead of
// clearing it.
void toggleConsole(Spawner& spawner, const Agent& agent, const std::optional<QUuid>& profile, const QString& title)
{
    if (isArmed(spawner, agent.id, profile)) {
        spawner.setArmed(std::nullopt);
        return;
    }
    spawner.setArmed(Spawner::Armed{agent, profile, title, std::nullopt, QSizeF(640, 420), {}});
}

bool claudeArmed(const Spawner& spawner)
{
    const auto& armed = spawner.armed();
    return armed && armed->agent.id == QLatin1String("claude");
}

QSizeF planningSize(const QString& kind)
{
    const CardKind* card = CardKinds::find(kind);
    // An unknown kind, or one that is not a planning card, gets the calendar's size. That fallback
    // is dereferenced unchecked, so the calendar must stay a registered kind.
    return card && card->planning ? card->size : CardKinds::find(CardKinds::calendar)->size;
}

namespace {

// Puts a card the board has no adder for yet at `origin` (or a free spot), titled uniquely.
// Nothing on a board without a repository folder. The new tile's id.
std::optional<QUuid> insertCard(BoardDocument& document, const QString& kind, const QString& title,
                                const QSizeF& size, std::optional<QPointF> origin)
{
    // Tested before the edit begins, so a refused card changes nothing and the folder can be
    // dereferenced inside.
    if (!document.board().repo)
        return std::nullopt;
    // Filled by reference from the lambda, so the return value relies on edit() having run it
    // before coming back.
    std::optional<QUuid> id;
    document.edit([&](BoardDocument::Edit& e) {
        // Collected from the board under edit, in the nameKey() form, so the new title is checked
        // against the tiles as they stand now.
        QSet<QString> taken;
        for (const Tile& t : e.board().tiles)
            taken.insert(nameKey(t.title));
        Tile t;
        t.kind = kind;
        t.title = BoardOps::unique(title, taken);
        t.cwd = BoardOps::repoPath(*e.board().repo);
        // The argument of value_or() is evaluated first, so a free spot is worked out even when an
        // origin was given.
        const QPointF at = origin.value_or(BoardOps::freeOrigin(e.board(), e.placement().view, size,
                                                                e.placement().drawings));
        t.frame = QRectF(at, size);
        id = e.insert(std::move(t)).id;
    });
    return id;
}

// The kind doubles as the agent id, and the title serves both as the agent's name and as the tile
// title.
Spawner::Armed card(const QString& kind, const QString& title, QSizeF size, Spawner::Place place)
{
    return Spawner::Armed{Agent{kind, title, QString()}, std::nullopt, title, std::nullopt, size, std::move(place)};
}

} // namespace

Spawner::Armed planningCard(const QString& kind, const QString& title)
{
    // The kind is captured by value because the action outlives this call and its reference
    // parameter.
    return card(kind, title, planningSize(kind), [kind](BoardDocument& document, std::optional<QPointF> origin) {
        BoardOps::addPlanning(document, kind, origin);
    });
}

Spawner::Armed webCard()
{
    return card(CardKinds::web, QStringLiteral("Web"), QSizeF(WebTiles::kWidth, WebTiles::kHeight),
                [](BoardDocument& document, std::optional<QPointF> origin) {
                    WebTiles::addWeb(document, std::nullopt, std::nullopt, origin);
                });
}

Spawner::Armed orchestratorCard()
{
    // The size stands here for the armed value and again in the insertion below; change both
    // together, or the placed tile differs from the armed size.
    return card(CardKinds::orchestrator, QStringLiteral("Orchestrator"), QSizeF(360, 440),
                [](BoardDocument& document, std::optional<QPointF> origin) {
                    insertCard(document, CardKinds::orchestrator, QStringLiteral("Orchestrator"),
                               QSizeF(360, 440), origin);
                });
}

// The action keeps the plain pointer, so the ConnectMode has to outlive the armed value.
Spawner::Armed memoryCard(ConnectMode* connectMode)
{
    // The new card goes straight into connect mode, to be wired to the consoles it briefs.
    return card(CardKinds::memory, QStringLiteral("Memory card"), MemoryCards::kSize,
                [connectMode](BoardDocument& document, std::optional<QPointF> origin) {
                    const auto id = MemoryCards::add(document, origin);
                    // Without a new card there is nothing to connect, so the mode is left as it
                    // was.
                    if (id && connectMode)
                        connectMode->setConnecting(*id);
                });
}

// The text becomes both the title and the command. Only a zero-length text is turned down; one
// made of spaces is armed as it stands.
std::optional<Spawner::Armed> customCommand(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return Spawner::Armed{Agent{QStringLiteral("custom"), QStringLiteral("Custom"), QString()}, std::nullopt, text, text,
                          QSizeF(640, 420), {}};
}

const std::vector<ShapeTool>& shapeTools()
{
    // Built once on first use, so the returned reference stays valid for later callers.
    static const std::vector<ShapeTool> tools = {
        {"rectangle", "Rectangle", "rectangle"}, {"ellipse", "Ellipse", "circle"},
        {"diamond", "Diamond", "diamond"},       {"arrow", "Arrow", "arrow.up.right"},
        {"line", "Line", "line.diagonal"},       {"sticky", "Sticky note", "note.text"},
    };
    return tools;
}

QString shapesSymbol(const QString& activeTool)
{
    // "ellipse" gives "circle"; an empty or unknown tool id matches no entry and falls through to
    // the general symbol.
    for (const ShapeTool& s : shapeTools())
        if (activeTool == QLatin1String(s.id))
            return QString::fromLatin1(s.symbol);
    return QStringLiteral("square.on.circle");
}

// ---- Diagram by agent ------------------------------------------------------------------

std::optional<QString> requestDiagram(Orders& orders, const QString& what, const std::optional<QUuid>& agent,
                                      const std::optional<QString>& repoFolder)
{
    // This has to come before the delivery, which dereferences the agent and relies on
    // canRequestDiagram() turning down a missing one.
    if (!repoFolder || !canRequestDiagram(what, agent))
        return std::nullopt;
    // Chosen once, so the path in the prompt and the path returned are the same.
    const QString file = diagramFile(*repoFolder);
    orders.delivery().deliver(diagramPrompt(what, file), *agent,
                              orders.consoles().title(*agent, QStringLiteral("Claude")));
    return file;
}

} // namespace vesk::Chrome
