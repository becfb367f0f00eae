#include "orders/orders.h"

#include "board/board.h"
#include "common/event_bus.h"
#include "orchestration/orchestration.h"

#include <QVariantMap>

namespace vesk {

const QString Orders::tileStatusChanged = QStringLiteral("VeskTileStatusChanged");
const QString Orders::focusTile = QStringLiteral("VeskFocusTile");
const QString Orders::resumeAll = QStringLiteral("VeskResumeAll");
const QString Orders::localServer = QStringLiteral("VeskLocalServer");

Orders& Orders::shared()
{
    static Orders* o = new Orders;
    return *o;
}

Orders::Orders()
{
    EventBus::shared().observe(AgentStatus::changed, nullptr, [this](const QVariant& info) { onAgentStatus(info); });
    m_timer.setInterval(1000);
    connect(&m_timer, &::QTimer::timeout, this, [this] { tick(); });
    m_timer.start();
}

QString Orders::key(const QString& name)
{
    QString out;
    out.reserve(name.size());
    const QString lower = name.toLower();
    for (QChar c : lower)
        if (!c.isSpace())
            out.append(c);
    return out;
}

void Orders::note(const QString& text, std::optional<QUuid> tile)
{
    editThread([&](QList<Entry>& thread) {
        thread.append({QUuid::createUuid(), QDateTime::currentDateTimeUtc(), tile, text, Entry::Kind::note});
    });
}

void Orders::onAgentStatus(const QVariant& object)
{
    const QVariantMap info = object.toMap();
    const QVariant tileValue = info.value(QStringLiteral("tile"));
    const QVariant statusValue = info.value(QStringLiteral("status"));
    if (tileValue.metaType() != QMetaType::fromType<QUuid>()
        || statusValue.metaType() != QMetaType::fromType<AgentStatus>())
        return;
    const QUuid tile = tileValue.value<QUuid>();
    const AgentStatus status = statusValue.value<AgentStatus>();

    editHookStatus([&](Statuses& map) { map.insert(tile, status); });
    editHookAt([&](Dates& map) { map.insert(tile, QDateTime::currentDateTimeUtc()); });

    const QVariant sessionValue = info.value(QStringLiteral("session"));
    if (sessionValue.metaType() == QMetaType::fromType<QUuid>()) {
        const QUuid session = sessionValue.value<QUuid>();
        auto known = m_sessions.constFind(tile);
        if (known != m_sessions.constEnd() && *known != session) {
            editSessions([&](Sessions& map) { map.insert(tile, session); });
            Orchestration::shared().send(
                Canvas::Command::update(tile, [session](Tile& t) { t.sessionID = session; }));
        }
    }
    tick();
}

void Orders::tick()
{
    // The status pass merges screens and hook states; it arrives with the screen reading
    // and the delivery queue, which it drives as well.
}

} // namespace vesk
