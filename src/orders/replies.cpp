// Reply pick-up: after an order is pasted into a console with a known session, the reply that
// belongs to it is read from the session's transcript into the thread and counted towards the
// team reports of the leads that wait for it.
#include "orders/replies.h"

#include "common/clock.h"
#include "common/event_bus.h"
#include "consoles/console_status.h"
#include "orders/delivery.h"
#include "orders/order_thread.h"

#include <QFutureWatcher>

namespace vesk {

namespace {

// A packet along the wire from `from` to `to` (or to none), animated by the board.
void flow(const QUuid& from, const std::optional<QUuid>& to)
{
    EventBus::shared().post<Events::WirePulse>({from, to});
}

} // namespace

void Delivery::awaitReply(const QUuid& session, int index, const QUuid& tile, const QString& title,
                        std::optional<QUuid> lead)
{
    const QString key = session.toString(QUuid::WithoutBraces).toUpper() + u'#' + QString::number(index);
    // One wait per reply; every lead that waits for the same reply is told.
    if (auto running = m_replyWaits.find(key); running != m_replyWaits.end()) {
        if (lead && !running->leads.contains(*lead))
            running->leads.append(*lead);
        return;
    }
    m_replyWaits.insert(key, {tile, title, lead ? QList<QUuid>{*lead} : QList<QUuid>{}});
    editWaiting([&](QSet<QString>& w) { w.insert(key); });

    auto* watcher = new QFutureWatcher<std::optional<QString>>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
        std::optional<QString> reply;
        if (!watcher->isCanceled() && watcher->future().resultCount() > 0)
            reply = watcher->result();
        watcher->deleteLater();
        const ReplyWait wait = m_replyWaits.take(key);
        editWaiting([&](QSet<QString>& w) { w.remove(key); });
        if (reply) {
            m_thread.append(OrderThread::Entry::Kind::reply, *reply, wait.tile);
            flow(wait.tile, std::nullopt);
        }
        for (const QUuid& lead : wait.leads)
            m_reports.done(wait.tile, wait.title, reply, lead);
    });
    watcher->setFuture(nextReply(session, index, limits().replySeconds));
}

TeamReports::TeamReports(ConsoleStatus& consoles, OrderThread& thread, Delivery& delivery)
    : m_consoles(consoles), m_thread(thread), m_delivery(delivery)
{
}

void TeamReports::expect(const QUuid& tile, const QUuid& lead)
{
    m_outstanding[lead].insert(tile);
}

void TeamReports::done(const QUuid& tile, const QString& title, const std::optional<QString>& reply, const QUuid& lead)
{
    auto owed = m_outstanding.find(lead);
    if (owed == m_outstanding.end() || !owed->remove(tile))
        return;
    m_finished[lead].append(reply ? title : title + QStringLiteral(" (no reply)"));
    flow(tile, lead);
    if (!owed->isEmpty())
        return;
    const QStringList lines = m_finished.take(lead);
    if (lines.isEmpty())
        return;
    m_outstanding.erase(owed);

    const QString leadTitle = m_consoles.title(lead, QStringLiteral("lead"));
    m_thread.note(QStringLiteral("📋 Team reports → %1 (%2)").arg(leadTitle).arg(lines.size()), lead);
    m_delivery.deliver(QStringLiteral("The team has finished: ") + lines.join(QStringLiteral(", "))
                       + QStringLiteral(". Read their replies with team_status, combine the result and report back to me briefly."),
                   lead, leadTitle);
}

} // namespace vesk
