#pragma once
// Team reports: per lead, the teammates that still owe it a reply. When the last one has
// answered (or is known to give none), the lead gets one order naming them all. The replies
// themselves reach the orders thread through the reply wait that delivery starts. Delivery
// owns the reports of its consoles. Main thread only; nothing is stored on disk.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vesk {

class ConsoleStatus;
class Delivery;
class OrderThread;

class TeamReports {
public:
    // Names the leads from `consoles`' titles, notes the report in `thread` and sends it through
    // `delivery`; all three outlive it.
    TeamReports(ConsoleStatus& consoles, OrderThread& thread, Delivery& delivery);
    TeamReports(const TeamReports&) = delete;
    TeamReports& operator=(const TeamReports&) = delete;

    // `tile` owes `lead` a reply. Called before the teammate's order is delivered with that lead.
    void expect(const QUuid& tile, const QUuid& lead);
    // `tile` answered `lead` (`reply` none: it gave no reply). Only expected teammates count,
    // each expectation once; the last one sends the lead its report.
    void done(const QUuid& tile, const QString& title, const std::optional<QString>& reply, const QUuid& lead);

    const QHash<QUuid, QSet<QUuid>>& outstanding() const { return m_outstanding; }
    const QHash<QUuid, QStringList>& finished() const { return m_finished; }

private:
    ConsoleStatus& m_consoles;
    OrderThread& m_thread;
    Delivery& m_delivery;
    QHash<QUuid, QSet<QUuid>> m_outstanding;
    QHash<QUuid, QStringList> m_finished;
};

} // namespace vesk
