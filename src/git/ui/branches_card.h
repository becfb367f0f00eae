#pragma once
// The branches card: the content of a tile of kind "branches". "Into" the current branch,
// then one row per agent branch with its console's title, its summary and the actions Diff,
// Merge (after a confirmation) and Remove. It reads the list while it is on screen, every
// 5 s after the last read ended, and after every action.
#include "git/branches_card_model.h"
#include "ui_kit/mini_spinner.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class Prompts;

class OpenBoard;

class BranchesCard : public QWidget {
    Q_OBJECT
public:
    // Names the consoles of the board open in `board` (outliving the card; none: no names)
    // that work on a branch.
    explicit BranchesCard(const QString& repo, OpenBoard* board = nullptr, QWidget* parent = nullptr);

    BranchesCardModel& model() { return *m_model; }

    // Where the merge question is asked; the application's alerts when unset.
    Prompts* prompts = nullptr;

    // The title of the first console tile on the open board working on `branch`.
    std::optional<QString> consoleTitle(const QString& branch) const;

    // Parts, for tests.
    QLabel* baseLabel() const { return m_base; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* emptyLabel() const { return m_empty; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The rows' widgets by branch: the summary label and the buttons (null when not shown).
    struct Row {
        QWidget* widget = nullptr;
        QLabel* console = nullptr;
        QLabel* summary = nullptr;
        MiniSpinner* spinner = nullptr;
        QPushButton* diff = nullptr;
        QPushButton* merge = nullptr;
        QPushButton* remove = nullptr;
    };
    Row row(const QString& branch) const;
    QStringList rowBranches() const;
    QDialog* diffPopup() const { return m_popup; }
    QPlainTextEdit* diffText() const { return m_diffText; }

    void askMerge(const BranchList::Item& item);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    // The console title of every row (a NUL for none), to rebuild only when one changes.
    QStringList consoles() const;
    void follow();
    void followDiff();

    BranchesCardModel* m_model;
    OpenBoard* m_board;
    QLabel* m_base = nullptr;
    QToolButton* m_refresh = nullptr;
    QLabel* m_message = nullptr;
    QWidget* m_emptyBox = nullptr;
    QLabel* m_empty = nullptr;
    QWidget* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<std::pair<QString, Row>> m_rowWidgets;
    QStringList m_consoles;
    bool m_rebuildWhenReleased = false;
    QPointer<QDialog> m_popup;
    QPlainTextEdit* m_diffText = nullptr;
};

} // namespace vesk
