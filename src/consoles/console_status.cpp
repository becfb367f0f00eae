#include "consoles/console_status.h"

#include "board/board_document.h"
#include "common/clock.h"
#include "common/event_bus.h"
#include "consoles/status_pass.h"
#include "consoles/terminals.h"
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
    for (auto& c : m_followed)
        disconnect(c);
    m_document = document;
    if (!document)
        return;
    m_followed[0] = connect(document, &BoardDocument::tileChanged, this,
                            [this](const QUuid& id, BoardDocument::Parts parts) {
                                if (parts & (BoardDocument::Part::title | BoardDocument::Part::session))
                                    mirrorTile(id);
                            });
    m_followed[1] = connect(document, &BoardDocument::tilesRemoved, this, [this](const QList<QUuid>& ids) {
        const auto gone = [&](auto& map) {
            for (const QUuid& id : ids)
                map.remove(id);
        };
        if (std::any_of(ids.begin(), ids.end(), [&](const QUuid& id) { return m_titles.contains(id); }))
            editTitles(gone);
        if (std::any_of(ids.begin(), ids.end(), [&](const QUuid& id) { return m_sessions.contains(id); }))
            editSessions(gone);
    });
    m_followed[2] = connect(document, &BoardDocument::replaced, this, [this] { mirrorAll(); });
    mirrorAll();
}

// Only consoles already listed are mirrored: a title or session of a tile without a running
// console means nothing here. Consoles of other boards keep theirs.
void ConsoleStatus::mirrorTile(const QUuid& id)
{
    const Tile* tile = m_document ? m_document->tile(id) : nullptr;
    if (!tile)
        return;
    if (m_titles.contains(id) && m_titles.value(id) != tile->title)
        editTitles([&](Titles& t) { t.insert(id, tile->title); });
    if (m_sessions.contains(id) && tile->sessionID && m_sessions.value(id) != *tile->sessionID)
        editSessions([&](Sessions& s) { s.insert(id, *tile->sessionID); });
}

void ConsoleStatus::mirrorAll()
{
    QSet<QUuid> ids;
    for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it)
        ids.insert(it.key());
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it)
        ids.insert(it.key());
    for (const QUuid& id : ids)
        mirrorTile(id);
}

void ConsoleStatus::onHookReport(const QUuid& tile, AgentStatus status, const std::optional<QUuid>& reported)
{
    editHookStatus([&](Statuses& map) { map.insert(tile, status); });
    editHookAt([&](Dates& map) { map.insert(tile, m_clock.now()); });

    if (reported) {
        const QUuid session = *reported;
        auto known = m_sessions.constFind(tile);
        if (known != m_sessions.constEnd() && *known != session) {
            editSessions([&](Sessions& map) { map.insert(tile, session); });
            // Stored on the open board whether or not a canvas shows it, so the console resumes
            // the right session.
            if (m_orchestration)
                m_orchestration->commands().send(Canvas::Command::update(
                    tile, [session](Tile& t) { t.sessionID = session; }, BoardDocument::Part::session));
        }
    }
    tick();
}

bool ConsoleStatus::turnRunning(const QUuid& tile) const
{
    // Only the hooks say when a turn starts and ends. A screen that changes says less: a
    // console that just started, or just printed its last reply, changes too.
    const auto hook = m_hookStatus.constFind(tile);
    return hook != m_hookStatus.constEnd() && (*hook == AgentStatus::working || *hook == AgentStatus::needsYou);
}

void ConsoleStatus::tick()
{
    // A pass asked for from inside a pass (an observer of its changes) is that pass.
    if (!m_pass->running()) {
        m_timer.stop();
        if (const auto due = m_pass->run(m_clock.now()))
            passWithin(*due);
    }
    Q_EMIT passed();
}

void ConsoleStatus::passWithin(std::chrono::milliseconds delay)
{
    const auto ms = std::max<std::chrono::milliseconds::rep>(0, delay.count());
    if (m_timer.isActive() && m_timer.remainingTime() <= ms)
        return;
    m_timer.start(int(std::min<std::chrono::milliseconds::rep>(ms, std::numeric_limits<int>::max())));
}

} // namespace vesk
