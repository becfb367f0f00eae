#include "orders/orders.h"

#include "board/board.h"
#include "common/event_bus.h"
#include "common/text.h"
#include "orchestration/orchestration.h"
#include "orders/status_pass.h"

#include <QVariantMap>

#include <algorithm>

namespace vesk {


Orders& Orders::shared()
{
    static Orders* o = new Orders;
    return *o;
}

Orders::Orders() : m_pass(new StatusPass(*this, this))
{
    EventBus::shared().observe<Events::AgentStatusChanged>(nullptr, [this](const Events::AgentStatusChanged::Payload& event) {
        onAgentStatus(event);
    });
    m_timer.setInterval(1000);
    connect(&m_timer, &::QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
    connect(&Orchestration::current().openBoard(), &OpenBoard::documentChanged, this,
            [this](BoardDocument* document) { follow(document); });
    follow(Orchestration::current().openBoard().document());
    // Orchestrators route their input lines with the order language.
    Teams::routeLanguage() = {
        [](const QString& line) -> std::optional<Teams::Mentions> {
            const std::optional<Command> command = parse(line);
            const auto* order = command ? std::get_if<OrderCommands::Order>(&*command) : nullptr;
            if (!order)
                return std::nullopt;
            return Teams::Mentions{order->targets, order->text};
        },
        [](const QString& name, const std::vector<Tile>& tiles, const std::vector<Board::Group>& groups) {
            return resolve({name}, tiles, groups);
        },
    };
}

void Orders::follow(BoardDocument* document)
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

// Only consoles the registry already lists are mirrored: a title or session of a tile
// without a running console means nothing here. Consoles of other boards keep theirs.
void Orders::mirrorTile(const QUuid& id)
{
    const Tile* tile = m_document ? m_document->tile(id) : nullptr;
    if (!tile)
        return;
    if (m_titles.contains(id) && m_titles.value(id) != tile->title)
        editTitles([&](Titles& t) { t.insert(id, tile->title); });
    if (m_sessions.contains(id) && tile->sessionID && m_sessions.value(id) != *tile->sessionID)
        editSessions([&](Sessions& s) { s.insert(id, *tile->sessionID); });
}

void Orders::mirrorAll()
{
    QSet<QUuid> ids;
    for (auto it = m_titles.cbegin(); it != m_titles.cend(); ++it)
        ids.insert(it.key());
    for (auto it = m_sessions.cbegin(); it != m_sessions.cend(); ++it)
        ids.insert(it.key());
    for (const QUuid& id : ids)
        mirrorTile(id);
}

QString Orders::key(const QString& name)
{
    return nameKey(name);
}

void Orders::note(const QString& text, std::optional<QUuid> tile)
{
    editThread([&](QList<Entry>& thread) {
        thread.append({QUuid::createUuid(), QDateTime::currentDateTimeUtc(), tile, text, Entry::Kind::note});
    });
}

void Orders::onAgentStatus(const Events::AgentStatusChanged::Payload& event)
{
    const QUuid tile = event.tile;
    const AgentStatus status = event.status;

    editHookStatus([&](Statuses& map) { map.insert(tile, status); });
    editHookAt([&](Dates& map) { map.insert(tile, now()); });

    if (event.session) {
        const QUuid session = *event.session;
        auto known = m_sessions.constFind(tile);
        if (known != m_sessions.constEnd() && *known != session) {
            editSessions([&](Sessions& map) { map.insert(tile, session); });
            // Stored on the open board whether or not a canvas shows it, so the console resumes
            // the right session.
            Orchestration::current().commands().send(Canvas::Command::update(
                tile, [session](Tile& t) { t.sessionID = session; }, BoardDocument::Part::session));
        }
    }
    tick();
}

namespace {
std::function<QDateTime()>& testClock()
{
    static std::function<QDateTime()> c;
    return c;
}
} // namespace

QDateTime Orders::now()
{
    return testClock() ? testClock()() : QDateTime::currentDateTimeUtc();
}

void Orders::setClock(std::function<QDateTime()> c) { testClock() = std::move(c); }

void Orders::tick()
{
    m_pass->run(now());
    // Then the queue of orders is worked off.
    flush();
}

} // namespace vesk
