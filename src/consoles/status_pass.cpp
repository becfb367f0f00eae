/*
 * Merges what each console shows on screen with what its hooks reported into one status, and posts
 * the changes. Terminal damage marks a Watch entry dirty and asks for a pass; run() then rereads
 * the dirty screens, drops hook statuses that time or later output has overtaken, and picks the
 * status to show. After that it clears the entries of consoles no longer running, sets the badge,
 * and returns the shortest wait any console asked for. The statuses and change times live in
 * ConsoleStatus, while m_watch keeps only what decides whether a screen must be read again.
 */
#include "consoles/status_pass.h"

#include "common/event_bus.h"
#include "consoles/console_status.h"
#include "consoles/screen_reading.h"
#include "consoles/terminals.h"
#include "platform/terminal/terminal_session.h"

#include <algorithm>

namespace vesk {

StatusPass::StatusPass(ConsoleStatus& consoles, QObject* parent)
    : QObject(parent), m_orders(consoles), m_preview(consoles)
{
}

std::optional<std::chrono::milliseconds> StatusPass::run(const QDateTime& now)
{
    // An observer of a status change that runs a pass of its own waits for this one.
    if (m_running)
        return std::nullopt;
    m_running = true;
    using Ms = std::chrono::milliseconds;
    std::optional<Ms> due;
    // Keeps the shortest wait of all consoles; a negative one becomes 0, meaning due at once.
    const auto dueIn = [&](qint64 ms) {
        const Ms in{std::max<qint64>(ms, 0)};
        if (!due || in < *due)
            due = in;
    };
    m_reads = 0;
    const auto older = [](const QDateTime& from, const QDateTime& to, Ms limit) {
        return from.msecsTo(to) > limit.count();
    };

    // A list taken first: observers of the posts below may start or stop consoles.
    const Terminals& terminals = m_orders.terminals();
    for (const QUuid& tile : terminals.tiles()) {
        TerminalSession* terminal = terminals.terminal(tile);
        if (!terminal)
            continue;

        Watch& watch = m_watch[tile];
        // A tile can come back with a new terminal. The old connection is cut so that two don't
        // report for one tile, and the entry is made dirty because the stored prompt belongs to
        // the old screen.
        if (watch.terminal != terminal) {
            QObject::disconnect(watch.damage);
            watch.terminal = terminal;
            watch.dirty = true;
            watch.damage = connect(terminal->model(), &TerminalModel::damaged, this, [this, tile] {
                // Looked up by id on each signal, since a reference into the hash would not
                // survive its growth or the entry's removal.
                if (auto w = m_watch.find(tile); w != m_watch.end())
                    w->dirty = true;
                m_orders.passWithin(kLatency);
            });
        }
        if (watch.dirty || !m_orders.screens().contains(tile)) {
            watch.dirty = false;
            ++m_reads;
            const QString text = ScreenReading::visibleText(*terminal);
            watch.prompt = ScreenReading::isPrompt(text);
            const int hash = ScreenReading::hash(text);
            const auto known = m_orders.screens().constFind(tile);
            // The change time moves only with the hash, so a repaint of the same text, or typing
            // in the agent's input line, does not restart the quiet period.
            if (known == m_orders.screens().constEnd() || known->hash != hash) {
                m_orders.editScreens([&](ConsoleStatus::Screens& s) { s.insert(tile, {hash, now}); });
                m_preview.look(tile, text);
            }
        }
        const bool prompt = watch.prompt;
        const QDateTime changed = m_orders.screens().value(tile).changed;

        if (const auto hook = m_orders.hookStatus().constFind(tile); hook != m_orders.hookStatus().constEnd()) {
            const auto at = m_orders.hookAt().constFind(tile);
            const bool hasAt = at != m_orders.hookAt().constEnd();
            // With a hook event at 0 s and the last screen change at 2.5 s, the question counts as
            // answered; a change at exactly 2 s does not suffice. A hook status without a recorded
            // time is never dropped by these three rules.
            const bool answered = *hook == AgentStatus::needsYou && !prompt && hasAt
                                  && older(*at, changed, kNeedsYouAnswered);
            const bool stale = *hook == AgentStatus::working && hasAt && older(*at, now, kWorkingStale)
                               && older(changed, now, kWorkingStale);
            const bool resumed = *hook == AgentStatus::idle && hasAt && older(*at, changed, kInterruptSettled);
            if (answered || stale || resumed)
                m_orders.editHookStatus([&](ConsoleStatus::Statuses& s) { s.remove(tile); });
        }

        AgentStatus next = AgentStatus::working;
        if (prompt) {
            next = AgentStatus::needsYou;
        } else if (const auto hook = m_orders.hookStatus().constFind(tile); hook != m_orders.hookStatus().constEnd()) {
            next = *hook;
        } else if (changed.msecsTo(now) >= kQuiet.count()) {
            next = AgentStatus::idle;
        } else {
            // A screen that changed 500 ms ago asks for a pass in 1500 ms, when it would turn
            // idle.
            dueIn(kQuiet.count() - changed.msecsTo(now));
        }
        // A working hook status goes stale with time alone (one past the limit: `older` is strict).
        if (const auto hook = m_orders.hookStatus().constFind(tile);
            hook != m_orders.hookStatus().constEnd() && *hook == AgentStatus::working) {
            // Both ages must pass the limit, so the younger one decides: a hook event 4000 ms old
            // and a screen changed 1000 ms ago give 5000 + 1 - 1000 = 4001 ms.
            if (const auto at = m_orders.hookAt().constFind(tile); at != m_orders.hookAt().constEnd())
                dueIn(kWorkingStale.count() + 1 - std::min(at->msecsTo(now), changed.msecsTo(now)));
        }

        if (const auto shown = m_orders.status().constFind(tile);
            shown != m_orders.status().constEnd() && *shown == next)
            continue;
        // Reached only when the status differs from the shown one, so a console that goes on
        // waiting notifies once.
        if (next == AgentStatus::needsYou)
            notifyNeedsYou(tile);
        m_orders.editStatus([&](ConsoleStatus::Statuses& s) { s.insert(tile, next); });
        EventBus::shared().post<Events::TileStatusChanged>({tile, next});
    }

    // Consoles that went away since the last pass.
    const auto running = [&](const QUuid& tile) { return terminals.running(tile); };
    // Collected first, because removing from the map while iterating over it would invalidate the
    // iterator.
    QList<QUuid> gone;
    for (auto it = m_orders.status().cbegin(); it != m_orders.status().cend(); ++it)
        if (!running(it.key()))
            gone.append(it.key());
    for (const QUuid& tile : gone) {
        const auto drop = [&](auto& map) { map.remove(tile); };
        m_orders.editStatus(drop);
        if (m_orders.screens().contains(tile))
            m_orders.editScreens(drop);
        if (m_orders.hookStatus().contains(tile))
            m_orders.editHookStatus(drop);
        if (m_orders.hookAt().contains(tile))
            m_orders.editHookAt(drop);
        EventBus::shared().post<Events::TileStatusChanged>({tile, std::nullopt});
    }
    // Swept separately from the statuses, so that a watch goes with its console and its damage
    // connection is cut too.
    for (auto it = m_watch.begin(); it != m_watch.end();) {
        if (running(it.key())) {
            ++it;
        } else {
            QObject::disconnect(it->damage);
            it = m_watch.erase(it);
        }
    }

    int needingYou = 0;
    for (const AgentStatus s : m_orders.status())
        needingYou += s == AgentStatus::needsYou;
    m_orders.setBadge(needingYou);
    m_running = false;
    return due;
}

void StatusPass::notifyNeedsYou(const QUuid& tile)
{
    m_orders.notify(m_orders.title(tile, QStringLiteral("Agent")) + QStringLiteral(" needs you"),
                    tile.toString(QUuid::WithoutBraces).toUpper());
}

} // namespace vesk

#include "moc_status_pass.cpp"
