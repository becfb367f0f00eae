// Needs-you notifications of the consoles and the launcher count.
#include "consoles/console_status.h"
#include "platform/notify/notifier.h"

namespace vesk {

// Takes over the notifier, deleting the previous one, turns clicks whose id is a tile id into
// tileActivated, and hands on the last count, so that a notifier set late shows it too; notify and
// setBadge then work with or without one.
void ConsoleStatus::setNotifier(Notifier* notifier)
{
    if (m_notifier == notifier)
        return;
    delete m_notifier.data();
    m_notifier = notifier;
    if (!notifier)
        return;
    notifier->setParent(this);
    connect(notifier, &Notifier::activated, this, [this](const QString& id) {
        const QUuid tile(id);
        if (!tile.isNull())
            Q_EMIT tileActivated(tile);
    });
    notifier->setBadge(m_badge);
}

Notifier* ConsoleStatus::notifier() const { return m_notifier; }

void ConsoleStatus::notify(const QString& body, const QString& id)
{
    if (!m_notifier || (m_inFront && m_inFront()))
        return;
    m_notifier->notify(QStringLiteral("Vesk"), body, id);
}

void ConsoleStatus::setBadge(int count)
{
    // Passed on even when the count is unchanged; only badgeChanged waits for a change.
    if (m_notifier)
        m_notifier->setBadge(count);
    if (count == m_badge)
        return;
    m_badge = count;
    Q_EMIT badgeChanged(count);
}

} // namespace vesk
