#pragma once
// One repository row of the home screen: folder symbol, name, branch, "active" and live count,
// the full path cut in the middle, the workspace names, then on the right "With preset", the
// "Archive and snapshots" menu and "Open". It shows what the home model computed when the list was last read; painting reads
// no file.
#include "app/home_model.h"

#include <QFrame>
#include <QPointer>
#include <QUrl>

class QLabel;
class QMenu;
class QToolButton;

namespace vesk {

class Terminals;
class VeskButton;

class HomeRowView : public QFrame {
    Q_OBJECT
public:
    // The live count reads `terminals`, which outlive the row.
    HomeRowView(HomeModel& model, const Terminals& terminals, const HomeRow& row, QWidget* parent = nullptr);

    const QUrl& repo() const { return m_repo; }
    bool isCurrent() const { return m_current; }
    // Whether the row shows `row` as it is now beside the open board `open`: the same boards,
    // the same current mark, workspace line and history menu. Such a row is kept when the list
    // is read again.
    bool shows(const HomeRow& row, const Board& open) const;

    // Called when the branch answer or the live consoles change.
    void setBranch(const std::optional<QString>& branch);
    void updateLive();

    // For tests: the parts as shown.
    QLabel* nameLabel() const { return m_name; }
    QLabel* branchLabel() const { return m_branch; }
    QLabel* activeLabel() const { return m_active; }
    QLabel* liveLabel() const { return m_live; }
    QLabel* pathLabel() const { return m_path; }
    QLabel* workspacesLabel() const { return m_workspaces; }
    QToolButton* historyButton() const { return m_history; }
    VeskButton* openButton() const { return m_open; }
    // The "With preset" menu: the built-in presets, then the saved ones.
    QToolButton* presetButton() const { return m_presets; }
    void fillPresetMenu(QMenu& menu);
    // Fills the history menu as it is shown (its snapshot lists are read then).
    void fillHistoryMenu(QMenu& menu) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void elidePath();

    HomeModel& m_model;
    const Terminals& m_terminals;
    QUrl m_repo;
    QString m_fullPath;
    bool m_current = false;
    // What the row was built from.
    HomeRow m_row;
    QString m_workspaceLine;
    QLabel* m_name = nullptr;
    QWidget* m_branchBox = nullptr;
    QLabel* m_branch = nullptr;
    QLabel* m_active = nullptr;
    QLabel* m_live = nullptr;
    QLabel* m_path = nullptr;
    QLabel* m_workspaces = nullptr;
    QToolButton* m_history = nullptr;
    QToolButton* m_presets = nullptr;
    VeskButton* m_open = nullptr;
};

} // namespace vesk
