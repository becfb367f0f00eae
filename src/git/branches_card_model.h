#pragma once
// The branches card's state for one repository: the current branch, the agent branches read
// last, whether a read has come back yet, the branch whose merge or removal runs, the
// sentence that action answered and the review text on show. While active it reads the list
// again 5 s after each read ends. Git runs on workers and its answers are applied only while
// the model exists. Main thread only.
#include "git/branch_list.h"

#include <QObject>
#include <QString>
#include <QTimer>

#include <optional>

namespace vesk {

class BranchesCardModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kPollMs = 5000;

    struct Diff {
        QString branch;
        QString text;
        bool operator==(const Diff&) const = default;
    };

    explicit BranchesCardModel(QString repo, QObject* parent = nullptr);

    const QString& repo() const { return m_repo; }
    const std::optional<QString>& base() const { return m_base; }
    const std::vector<BranchList::Item>& items() const { return m_items; }
    bool loaded() const { return m_loaded; }
    const std::optional<QString>& busy() const { return m_busy; }
    const std::optional<QString>& message() const { return m_message; }
    const std::optional<Diff>& diff() const { return m_diff; }

    // On: reads now, then 5 s after each read ends. Off: stops polling.
    void setActive(bool active);
    bool active() const { return m_active; }

    void refresh();
    // Runs the merge or removal without asking; the card asks first for a merge.
    void merge(const QString& branch);
    void remove(const BranchList::Item& item);
    void showDiff(const QString& branch);
    void closeDiff();

    // "2 commits · 3 files +10 −4 · 1 uncommitted", or "merged".
    static QString summary(const BranchList::Item& item);
    // "Merge <branch> into <base or the current branch>"
    QString mergeTitle(const QString& branch) const;

Q_SIGNALS:
    // The list (base, items, loaded) changed.
    void listChanged();
    // busy, message or diff changed.
    void stateChanged();

private:
    void read(bool poll);
    void run(const QString& label, std::function<std::optional<QString>(const QString&)> work);

    QString m_repo;
    std::optional<QString> m_base;
    std::vector<BranchList::Item> m_items;
    bool m_loaded = false;
    std::optional<QString> m_busy;
    std::optional<QString> m_message;
    std::optional<Diff> m_diff;
    bool m_active = false;
    bool m_polling = false;  // a poll read is out or its timer runs
    QTimer m_poll;
};

} // namespace vesk
