#pragma once
// Team reports: per lead, the teammates that still owe it a reply. When the last one has
// answered (or is known to give none), the lead gets one order naming them all. The replies
// themselves reach the orders thread through the reply wait that delivery starts.
// Main thread only; nothing is stored on disk.
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

namespace vesk {

class TeamReports {
public:
    static TeamReports& shared();

    // `tile` owes `lead` a reply. Called before the teammate's order is delivered with that lead.
    void expect(const QUuid& tile, const QUuid& lead);
    // `tile` answered `lead` (`reply` none: it gave no reply). Only expected teammates count,
    // each expectation once; the last one sends the lead its report.
    void done(const QUuid& tile, const QString& title, const std::optional<QString>& reply, const QUuid& lead);

    const QHash<QUuid, QSet<QUuid>>& outstanding() const { return m_outstanding; }
    const QHash<QUuid, QStringList>& finished() const { return m_finished; }

private:
    TeamReports() = default;
    QHash<QUuid, QSet<QUuid>> m_outstanding;
    QHash<QUuid, QStringList> m_finished;
};

} // namespace vesk
