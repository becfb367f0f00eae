#pragma once
// The git panel's state and actions for one repository: the last status, history, branches
// and remotes read, the flagged configuration key, the chosen changes and the commit
// message, the running action and the last error. A new model is made each time the panel
// opens, so every opening starts afresh.
//
// Git runs on workers; results reach the main thread only while the model exists. One
// action runs at a time, none while the configuration is flagged, and the repository is read
// again after every action. Main thread only.
#include "git/git.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

class GitPanelModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kShownChanges = 400;
    enum Tab { changesTab = 0, branchesTab = 1, historyTab = 2 };

    explicit GitPanelModel(QString repo, QObject* parent = nullptr);

    const QString& repo() const { return m_repo; }
    const std::optional<GitStatus>& status() const { return m_status; }
    const std::vector<GitCommit>& history() const { return m_history; }
    const QStringList& branches() const { return m_branches; }
    const QStringList& remotes() const { return m_remotes; }
    const std::optional<QString>& risky() const { return m_risky; }
    const QSet<QString>& unchecked() const { return m_unchecked; }
    const QString& message() const { return m_message; }
    const std::optional<QString>& busy() const { return m_busy; }
    const std::optional<QString>& error() const { return m_error; }
    const QString& newBranch() const { return m_newBranch; }
    int tab() const { return m_tab; }
    const std::optional<QUrl>& githubURL() const { return m_githubURL; }
    // True once the first read has come back.
    bool loaded() const { return m_loaded; }
    // A read started and not applied yet.
    bool reading() const { return m_readApplied < m_readsStarted; }

    void setMessage(const QString& message);
    void setNewBranch(const QString& name);
    void setTab(int tab);

    // --- Reading ---------------------------------------------------------------------
    // Reads remotes, the web address, the configuration check, status, log and branches on a
    // worker and applies them (the newest read started wins).
    void refresh();
    // The header's refresh button: a fetch when there is an upstream to fetch from, else a
    // plain reload.
    void refreshOrFetch();

    // --- Header ----------------------------------------------------------------------
    QString syncText() const { return syncText(m_status, m_remotes); }
    static QString syncText(const std::optional<GitStatus>& status, const QStringList& remotes);
    bool offersPull() const;
    bool offersPush() const;
    bool offersPublish() const;
    void pull();
    void pushOrPublish();

    // Runs one action: refused (false) while another runs or the configuration is flagged.
    // `work` runs on a worker; `done` gets its success on the main thread, then the panel is
    // read again.
    bool act(const QString& label, std::function<Git::Result()> work, std::function<void(bool)> done = {});

    // Pushes the current branch, or publishes it ("origin" when there is such a remote, else
    // the first) when `seen` has no upstream. Blocks; only inside an action's work.
    static Git::Result push(const QString& repo, const GitStatus& seen);

    // --- Changes tab -----------------------------------------------------------------
    const std::vector<GitChange>& changes() const;
    // The first 400 changes.
    std::vector<GitChange> shownChanges() const;
    std::vector<GitChange> chosen() const;
    bool isChosen(const QString& path) const { return !m_unchecked.contains(path); }
    void setChosen(const QString& path, bool chosen);
    void chooseAll();
    void chooseNone();
    bool hasConflict() const;
    // Commit only and Commit & Push (true), or the single Commit (false).
    bool offersCommitAndPush() const;
    bool canCommit() const;
    void commit(bool andPush);
    static QString badge(const GitChange& change);

    // Stages and commits exactly the paths of `changes` (a rename's source too), whatever
    // else is staged; while a merge or cherry-pick is being concluded, the staged paths and
    // everything else in the index, as git allows nothing less then. The paths go to git on
    // its standard input, so any number of them commits. Blocks.
    static Git::Result commitChanges(const QString& repo, const std::vector<GitChange>& changes, const QString& message);

    // --- Branches tab ----------------------------------------------------------------
    std::optional<QString> currentBranch() const;
    // Nothing for the current branch; otherwise switches to `branch`.
    void switchTo(const QString& branch);
    // Creates a branch named by the trimmed field at HEAD and switches to it.
    void createBranch();
    bool canCreate() const { return !m_newBranch.isEmpty() && !m_risky; }

Q_SIGNALS:
    // After every change of the state.
    void changed();

private:
    struct Read;
    void apply(Read read);

    QString m_repo;
    std::optional<GitStatus> m_status;
    std::vector<GitCommit> m_history;
    QStringList m_branches;
    QStringList m_remotes;
    std::optional<QString> m_risky;
    QSet<QString> m_unchecked;
    QString m_message;
    std::optional<QString> m_busy;
    std::optional<QString> m_error;
    QString m_newBranch;
    int m_tab = changesTab;
    std::optional<QUrl> m_githubURL;
    bool m_loaded = false;
    quint64 m_readsStarted = 0;
    quint64 m_readApplied = 0;
};

} // namespace vesk
