/*
 * Builds the texts that pass work between agent consoles and sends them through the Delivery owned
 * by `orders`. A handoff finishes later: it sends the brief request, waits on a future for the
 * reply and adds the successor tile in the future's callback. Forward, pause and resume do their
 * work within the call. `pauseAll` fills the caller's `paused` set and `resumeAll` empties it, so
 * both need the same set.
 */
#include "orders/handoff.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "common/text.h"
#include "orders/order_language.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "consoles/terminals.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QSet>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace vesk::Handoff {

namespace {

// Both limits count grapheme clusters, not bytes or UTF-16 units. Three replies cut to 24000 use
// up the whole 72000, and a fourth source then adds nothing.
constexpr int kForwardBudget = 72000;
constexpr int kForwardPerSource = 24000;

void orderLine(OrderThread& thread, const QString& text) { thread.append(OrderThread::Entry::Kind::order, text); }

// Compares ids exactly, with no key folding; null when no agent has the id.
const Agent* catalogAgent(const QString& id)
{
    const auto& catalog = Agent::catalog();
    auto it = std::find_if(catalog.begin(), catalog.end(), [&](const Agent& a) { return a.id == id; });
    return it == catalog.end() ? nullptr : &*it;
}

} // namespace

QString briefRequest()
{
    return QStringLiteral(
        "Prepare a concise brief for handing this task over to another agent: the goal, what has been done, the "
        "current state, open questions, next steps, key files. Don't change anything — reply with text only.");
}

QString successorPrompt(const QString& sourceTitle, const QString& brief)
{
    return QStringLiteral("You've been handed a task from agent ") + sourceTitle + QStringLiteral(". Their brief:\n\n")
           + brief + QStringLiteral("\n\nContinue the work from this state.");
}

QString resumeText() { return QStringLiteral("Continue from where you stopped."); }

// Cuts only at grapheme boundaries, so a surrogate pair or a letter with its combining accent
// stays whole. For "e" + U+0301 + "x" and a count of 1, the result is the first two UTF-16 units
// and 1. A shorter text comes back whole with its own smaller count.
std::pair<QString, int> firstCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int taken = 0;
    qsizetype end = 0;
    while (taken < count) {
        const qsizetype next = finder.toNextBoundary();
        if (next < 0)
            break;
        // A boundary that doesn't advance closes no cluster and must not be counted.
        if (next == end)
            continue;
        end = next;
        ++taken;
    }
    return {text.left(end), taken};
}

void handoff(Orders& orders, BoardDocument& document, const Tile& source, const Agent& agent)
{
    Delivery& delivery = orders.delivery();
    OrderThread& thread = orders.thread();
    // A turn running now ends with a reply of its own before the brief.
    const int seen = int(delivery.replies(source.sessionID).size())
                     + (orders.consoles().turnRunning(source.id) ? 1 : 0);
    orderLine(thread, QStringLiteral("→ handoff ") + source.title + QStringLiteral(" → ") + agent.name);
    // `seen` is taken before this delivery, so a turn started by the request itself isn't counted.
    // With three replies and a turn running it is 4, which passes over the running turn's reply.
    delivery.deliver(briefRequest(), source.id, source.title);

    QPointer<BoardDocument> board(&document);
    auto* watcher = new QFutureWatcher<std::optional<QString>>(&delivery);
    // The callback outlives this call, so the source and agent are copied and the board is held by
    // a QPointer that turns null with it. Delivery is the context object, so nothing runs after it
    // is gone; the raw thread pointer relies on Orders destroying Delivery before the thread.
    QObject::connect(watcher, &QFutureWatcherBase::finished, &delivery, [watcher, board, source, agent, notes = &thread] {
        std::optional<QString> brief;
        // A cancelled future may hold no result to read; the brief then stays empty and is handled
        // like a reply that never came.
        if (!watcher->isCanceled() && watcher->future().resultCount() > 0)
            brief = watcher->result();
        watcher->deleteLater();
        if (!brief) {
            notes->note(QStringLiteral("Handoff: ") + source.title + QStringLiteral(" gave no brief within 4 min — cancelled"));
            return;
        }
        if (!board)
            return;
        const QPointF origin(source.frame.right() + 40, source.frame.top());
        // A profile carries over only to a claude successor; another agent starts without one.
        const std::optional<QUuid> profile = agent.id == u"claude" ? source.profile : std::nullopt;
        const std::optional<QUuid> id = board->edit([&](BoardDocument::Edit& e) {
            return e.add(agent, std::nullopt, origin, successorPrompt(source.title, *brief), profile);
        });
        if (const Tile* successor = id ? board->tile(*id) : nullptr)
            notes->note(QStringLiteral("Handoff: ") + successor->title + QStringLiteral(" continues ") + source.title
                 + QStringLiteral("'s task"));
    });
    // Set after the connection, so that a future that has already finished still reaches the
    // callback.
    watcher->setFuture(delivery.nextReply(source.sessionID, seen, delivery.limits().briefSeconds));
}

void forward(Orders& orders, BoardDocument& document, const std::vector<Tile>& sources, const QString& target)
{
    Delivery& delivery = orders.delivery();
    OrderThread& thread = orders.thread();
    int budget = kForwardBudget;
    QStringList pieces;
    for (const Tile& source : sources) {
        if (budget <= 0)
            break;
        const QStringList replies = delivery.replies(source.sessionID);
        if (replies.isEmpty())
            continue;
        // The smaller limit applies, so the budget can't go below zero: with 10000 left, a reply
        // of 30000 is cut to 10000.
        const auto [text, count] = firstCharacters(replies.last(), std::min(budget, kForwardPerSource));
        budget -= count;
        pieces.append(QStringLiteral("### ") + source.title + u'\n' + text);
    }
    if (pieces.isEmpty()) {
        thread.note(QStringLiteral("Forward: sources have no replies yet"));
        return;
    }
    const QString message = QStringLiteral("Results from other agents:\n\n") + pieces.join(QStringLiteral("\n\n"));
    QStringList titles;
    for (const Tile& source : sources)
        titles.append(source.title);
    orderLine(thread, QStringLiteral("→ forward ") + titles.join(QStringLiteral(", ")) + QStringLiteral(" → ") + target);

    const Board& board = document.board();
    const auto found = OrderLanguage::resolve({target}, board.tiles, board.groups.value_or(std::vector<Board::Group>{}));
    // `resolve` also matches agent kinds, groups and "all", so the title is checked as well. A
    // target "claude" that finds a console titled "Claude 1" by its kind goes on to the catalog
    // and starts a new console.
    if (!found.empty() && nameKey(found.front().title) == target) {
        delivery.deliver(message, found.front().id, found.front().title);
        return;
    }
    if (const Agent* agent = catalogAgent(target)) {
        // An empty `sources` has already returned with the "no replies yet" note, so back() is
        // valid here.
        const Tile& last = sources.back();
        const QPointF origin(last.frame.right() + 40, last.frame.top());
        const std::optional<QUuid> profile = agent->id == u"claude" ? last.profile : std::nullopt;
        document.edit([&](BoardDocument::Edit& e) { e.add(*agent, std::nullopt, origin, message, profile); });
        return;
    }
    thread.note(QStringLiteral("Forward: no target «") + target + QStringLiteral("»"));
}

void pauseAll(Orders& orders, const Board& board, QSet<QUuid>& paused)
{
    int count = 0;
    for (const Tile& tile : OrderLanguage::resolve({QStringLiteral("all")}, board.tiles, {})) {
        // A console without a recorded status counts as idle and isn't interrupted.
        if (orders.consoles().status().value(tile.id, AgentStatus::idle) != AgentStatus::working)
            continue;
        orders.delivery().interrupt(tile.id);
        paused.insert(tile.id);
        ++count;
    }
    orders.thread().note(QStringLiteral("Pause: %1 agent(s)").arg(count));
}

void resumeAll(Orders& orders, const Board& board, QSet<QUuid>& paused)
{
    // Collected before the set is cleared, since the filter reads it. With three paused and one no
    // longer running, two get the text and all three ids are forgotten.
    std::vector<Tile> running;
    for (const Tile& tile : board.tiles)
        if (paused.contains(tile.id) && orders.terminals().running(tile.id))
            running.push_back(tile);
    paused.clear();
    for (const Tile& tile : running)
        orders.delivery().deliver(resumeText(), tile.id, tile.title);
    orders.thread().note(QStringLiteral("Resume: %1 agent(s)").arg(running.size()));
}

} // namespace vesk::Handoff
