/*
 * Adds lines to the end of the thread, each with a fresh id and the time of the injected clock.
 */
#include "orders/order_thread.h"

#include "common/clock.h"

namespace vesk {

OrderThread::OrderThread(Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {}

void OrderThread::append(Entry::Kind kind, const QString& text, std::optional<QUuid> tile)
{
    editEntries([&](QList<Entry>& entries) { entries.append({QUuid::createUuid(), m_clock.now(), tile, text, kind}); });
}

} // namespace vesk

#include "moc_order_thread.cpp"
