/*
 * Combines what agent hooks report with passes over the consoles' terminals, and answers title and
 * session lookups from the followed board document. Hook reports and interruptions store a status
 * with its time and then run a pass at once through tick(), while a change of the terminals only
 * asks for one soon through passWithin(). Each pass may return a delay, which arms the one shared
 * timer for the next. The stored reports have to be written before tick(), so that the pass works
 * on them.
 */
#include "consoles/console_status.h"

#include "board/board_document.h"
#include "common/clock.h"
#include "common/event_bus.h"
#include "consoles/status_pass.h"
#include "consoles/terminals.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"

#include <algorithm>
#include <limits>

namespace vesk {

ConsoleStatus::ConsoleStatus(Terminals& terminals, Clock& clock, Orchestration* orchestration, QObject* parent)
    : QObject(parent), m_terminals(terminals), m_clock(clock), m_orchestration(orchestration),
      m_pass(new StatusPass(*this, this))
{
    EventBus::shared().observe<Events::AgentStatusChanged>(this, [this](const Events::AgentStatusChanged::Payload& event) {
        onHookReport(event.tile, event.status, event.session);
    });
    m_timer.setSingleShot(true);
    connect(&m_timer, &::QTimer::timeout, this, [this] { tick(); });
    connect(&terminals, &Terminals::changed, this, [this] { passWithin(StatusPass::kLatency); });
    // Covers terminals that were already running before the connection above was made.
    passWithin(StatusPass::kLatency);
    if (orchestration) {
        connect(&orchestration->openBoard(), &OpenBoard::documentChanged, this,
                [this](BoardDocument* document) { follow(document); });
        follow(orchestration->openBoard().document());
    }
}

ConsoleStatus::~ConsoleStatus() = default;

void ConsoleStatus::follow(BoardDocument* document)
{
    // Dropped even when the same document is followed again; otherwise its signals would be
    // connected twice and each change announced twice.
    for (auto& c : m_followed)
        disconnect(c);
    const bool other = document != m_document;
    m_document = document;
    if (document) {
        m_followed[0] = connect(document, &BoardDocument::tileChanged, this,
                                [this](const QUuid&, BoardDocument::Parts parts) {
                                    if (parts & BoardDocument::Part::title)
                                        Q_EMIT titlesChanged();
                                    if (parts & BoardDocument::Part::session)
                                        Q_EMIT sessionsChanged();
                                });
        const auto all = [this] {
            Q_EMIT titlesChanged();
            Q_EMIT sessionsChanged();
        };
        m_followed[1] = connect(document, &BoardDocument::tilesRemoved, this, all);
        m_followed[2] = connect(document, &BoardDocument::replaced, this, all);
    }
    // Following the same document again only renews the connections and announces nothing.
    if (other) {
        Q_EMIT titlesChanged();
        Q_EMIT sessionsChanged();
    }
}

BoardDocument* ConsoleStatus::document() const { return m_document; }

QString ConsoleStatus::title(const QUuid& tile, const QString& fallback) const
{
    const Tile* t = m_document ? m_document->tile(tile) : nullptr;
    return t && !t->title.isEmpty() ? t->title : fallback;
}

std::optional<QUuid> ConsoleStatus::session(const QUuid& tile) const
{
    const Tile* t = m_document ? m_document->tile(tile) : nullptr;
    return t ? t->sessionID : std::nullopt;
}

ConsoleStatus::Titles ConsoleStatus::titles() const
{
    Titles out;
    // Starts from the terminals' tiles, so a board tile without a running program is left out, as
    // is one whose title is empty.
    if (m_document)
        for (const QUuid& id : m_terminals.tiles())
            if (const Tile* t = m_document->tile(id); t && !t->title.isEmpty())
                out.insert(id, t->title);
    return out;
}

ConsoleStatus::Sessions ConsoleStatus::sessions() const
{
    Sessions out;
    if (m_document)
        for (const QUuid& id : m_terminals.tiles())
            if (const Tile* t = m_document->tile(id); t && t->sessionID)
                out.insert(id, *t->sessionID);
    return out;
}

void ConsoleStatus::onHookReport(const QUuid& tile, AgentStatus status, const std::optional<QUuid>& reported)
{
    editHookStatus([&](Statuses& map) { map.insert(tile, status); });
    editHookAt([&](Dates& map) { map.insert(tile, m_clock.now()); });

    // A console's hooks report another session than its tile's: the tile takes the new id, so
    // the console resumes the right session, whether or not a canvas shows the board.
    const Tile* known = reported && m_document ? m_document->tile(tile) : nullptr;
    // A tile without a session id is not given one here, and a report repeating the known id
    // causes no edit.
    if (known && known->sessionID && *known->sessionID != *reported) {
        const QUuid session = *reported;
        // The command channel belongs to the open board. Without an orchestration, or while
        // another document is followed, the tile is edited directly.
        if (m_orchestration && m_orchestration->openBoard().document() == m_document)
            m_orchestration->commands().send(Canvas::Command::update(
                tile, [session](Tile& t) { t.sessionID = session; }, BoardDocument::Part::session));
        else
            m_document->editTile(tile, BoardDocument::Part::session, [session](Tile& t) { t.sessionID = session; });
    }
    tick();
}

bool ConsoleStatus::turnRunning(const QUuid& tile) const
{
    // Only the hooks say when a turn starts and ends. A screen that changes says less: a
    // console that just started, or just printed its last reply, changes too.
    const auto hook = m_hookStatus.constFind(tile);
    // needsYou counts as a running turn too. A tile with no report yet, or one set to idle by
    // interrupted(), gives false.
    return hook != m_hookStatus.constEnd() && (*hook == AgentStatus::working || *hook == AgentStatus::needsYou);
}

void ConsoleStatus::interrupted(const QUuid& tile)
{
    if (!m_terminals.running(tile))
        return;
    // Kept as a report of the console's own, so it takes the hooks' precedence over the screen,
    // which still moves while the agent prints that it stopped.
    editHookStatus([&](Statuses& map) { map.insert(tile, AgentStatus::idle); });
    editHookAt([&](Dates& map) { map.insert(tile, m_clock.now()); });
    tick();
}

void ConsoleStatus::tick()
{
    // A pass asked for from inside a pass (an observer of its changes) is that pass.
    if (!m_pass->running()) {
        // This pass replaces the pending one. Stopping the timer first also lets a request made
        // during the run arm it anew, and the returned delay can then only bring that forward.
        m_timer.stop();
        if (const auto due = m_pass->run(m_clock.now()))
            passWithin(*due);
    }
    // Sent for a nested call as well, in which case the outer pass has not finished yet.
    Q_EMIT passed();
}

void ConsoleStatus::passWithin(std::chrono::milliseconds delay)
{
    const auto ms = std::max<std::chrono::milliseconds::rep>(0, delay.count());
    // A request can bring the next pass forward but never push it back: with 200 ms left, asking
    // for 500 changes nothing, while asking for 50 restarts the timer at 50.
    if (m_timer.isActive() && m_timer.remainingTime() <= ms)
        return;
    // The timer takes an int, so a longer delay is capped instead of overflowing.
    m_timer.start(int(std::min<std::chrono::milliseconds::rep>(ms, std::numeric_limits<int>::max())));
}

} // namespace vesk

#include "moc_console_status.cpp"
