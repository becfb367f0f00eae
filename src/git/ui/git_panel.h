#pragma once
// The git panel: a floating card over the board for the open board's repository. Header
// with the branch line and the sync buttons, the tabs Changes (choose paths, message,
// commit), Branches (switch, create) and History, the configuration warning and the last
// error. It draws a GitPanelModel and hands every click to it.
//
// GitPanelSlot is what the window holds in its git panel layer: it makes a fresh panel (and
// model) each time the git studio opens or the open board's repository changes, and drops it
// when hidden with the studio closed, so every opening starts afresh (and reads once).
#include "git/git_panel_model.h"
#include "ui_kit/mini_spinner.h"

#include <QFrame>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class ElidedLabel;
class Overlays;
class PillButton;
class VeskButton;

class GitPanel : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;
    static constexpr int kMaxHeight = 560;

    // Reads the repository once at once; `close` is the close button's action.
    GitPanel(const QString& repo, std::function<void()> close, QWidget* parent = nullptr);

    GitPanelModel& model() { return *m_model; }

    // Parts, for tests and the window.
    ElidedLabel* syncLabel() const { return m_sync; }
    QLabel* warningLabel() const { return m_warning; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* busyLabel() const { return m_busy; }
    MiniSpinner* busySpinner() const { return m_busySpinner; }
    QPushButton* pullButton() const;
    QPushButton* pushButton() const;
    QPushButton* publishButton() const;
    QToolButton* webButton() const { return m_web; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* closeButton() const { return m_close; }
    PillButton* tabButton(int tab) const { return m_tabs[tab]; }
    QLabel* countLabel() const { return m_count; }
    QListWidget* changeList() const { return m_changes; }
    QLabel* conflictLabel() const { return m_conflict; }
    QPlainTextEdit* messageField() const { return m_message; }
    // The commit buttons on show: "Commit only" and "Commit & Push", or the single "Commit".
    QList<QPushButton*> commitButtons() const;
    QLineEdit* branchField() const { return m_branchField; }
    QPushButton* createButton() const;
    QListWidget* branchList() const { return m_branchList; }
    QWidget* historyList() const { return m_historyBox; }

    QSize sizeHint() const override;

private:
    void follow();
    void fillChanges();
    void fillBranches();
    void fillHistory();
    // Gives the error box the height of the whole text at the panel's width.
    void fitError();
    QWidget* buildChanges();
    QWidget* buildBranches();
    QWidget* buildHistory();

    GitPanelModel* m_model;
    QLabel* m_name = nullptr;
    ElidedLabel* m_sync = nullptr;
    MiniSpinner* m_busySpinner = nullptr;
    QLabel* m_busy = nullptr;
    VeskButton* m_pull = nullptr;
    VeskButton* m_push = nullptr;
    VeskButton* m_publish = nullptr;
    QToolButton* m_web = nullptr;
    QToolButton* m_refresh = nullptr;
    QToolButton* m_close = nullptr;
    PillButton* m_tabs[3] = {};
    QLabel* m_warning = nullptr;
    QStackedWidget* m_stack = nullptr;
    QScrollArea* m_errorBox = nullptr;
    QLabel* m_error = nullptr;

    QLabel* m_count = nullptr;
    QListWidget* m_changes = nullptr;
    QLabel* m_conflict = nullptr;
    QPlainTextEdit* m_message = nullptr;
    VeskButton* m_commitOnly = nullptr;
    VeskButton* m_commitPush = nullptr;
    VeskButton* m_commit = nullptr;

    QLineEdit* m_branchField = nullptr;
    VeskButton* m_create = nullptr;
    QListWidget* m_branchList = nullptr;

    QWidget* m_historyBox = nullptr;
    QVBoxLayout* m_historyRows = nullptr;

    // What the lists show now, so a redraw rebuilds only what changed.
    std::vector<GitChange> m_shownChanges;
    QStringList m_shownBranches;
    std::optional<QString> m_shownCurrent;
    std::vector<GitCommit> m_shownHistory;
};

class GitPanelSlot : public QWidget {
    Q_OBJECT
public:
    // `repo` answers the open board's repository folder (none without one); the panel's close
    // button clears the git flag of `overlays` (outliving the slot).
    GitPanelSlot(std::function<std::optional<QString>()> repo, Overlays& overlays, QWidget* parent = nullptr);

    GitPanel* panel() const { return m_panel; }
    // Makes a new panel when the repository is not the one shown (while shown).
    void follow();

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Deletes the panel (later, when it is inside an event).
    void drop();

    std::function<std::optional<QString>()> m_repo;
    Overlays& m_overlays;
    QPointer<GitPanel> m_panel;
};

} // namespace vesk
