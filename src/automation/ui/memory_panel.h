#pragma once
// The project-memory panel over the board: the open board's repository facts (or those kept
// for every repository) grouped by kind, each editable in place, checkable against the
// repository and deletable; a menu to add an empty fact of a kind; the proposals of the last
// scan to select and add; the scan with its effort; and the button that places a memory card.
//
// The panel keeps only its view state (which list is shown, the effort of the next scan, the
// ticked proposals). Facts, proposals, running scans and checks and messages live in the
// store, so what the panel starts goes on after it closes and shows again when it reopens.
#include "automation/memory_scan.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTextEdit>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class BoardDocument;
class MemoryStore;
class Orchestration;
class MiniSpinner;
class VeskButton;

// A plain-text field without a frame that grows downwards with its text.
class GrowingTextEdit : public QTextEdit {
    Q_OBJECT
public:
    explicit GrowingTextEdit(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
};

class MemoryPanel : public QWidget {
    Q_OBJECT
public:
    // Works on the board open in `orchestration` and on `store` (both outliving the panel).
    MemoryPanel(Orchestration& orchestration, MemoryStore& store, std::function<void()> close, QWidget* parent = nullptr);

    // --- The actions --------------------------------------------------------------------------
    void setAllRepos(bool all);
    void setEffort(MemoryScan::Effort effort);
    void scan();
    void refresh(const QUuid& fact);
    void placeCard();
    void addFact(Fact::Kind kind);
    void toggleAccepted(const QUuid& proposal);
    void selectAll();
    void discard();
    void addAccepted();

    // --- For tests ----------------------------------------------------------------------------
    bool allRepos() const { return m_allRepos; }
    MemoryScan::Effort effort() const { return m_effort; }
    const QSet<QUuid>& accepted() const { return m_accepted; }
    QString viewKey() const;
    QString repoKey() const;
    // The field of a fact row, its check button (hidden while it is checked) and its spinner.
    GrowingTextEdit* field(const QUuid& fact) const;
    QToolButton* checkButton(const QUuid& fact) const;
    QWidget* checkSpinner(const QUuid& fact) const;
    QToolButton* deleteButton(const QUuid& fact) const;
    // The section headings shown, in order, and the fact ids under them.
    QStringList sections() const;
    std::vector<QUuid> rowOrder() const;
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* saveErrorLabel() const { return m_saveError; }
    QWidget* proposalsBlock() const { return m_proposals; }
    QPushButton* selectAllButton() const;
    VeskButton* addAcceptedButton() const { return m_addAccepted; }
    VeskButton* discardButton() const { return m_discard; }
    VeskButton* scanButton() const { return m_scan; }
    MiniSpinner* scanSpinner() const { return m_scanSpinner; }
    QCheckBox* proposalBox(const QUuid& proposal) const { return m_boxes.value(proposal); }
    QToolButton* addFactButton() const { return m_addFact; }
    QPushButton* repoChoice() const { return m_repoChoice; }
    QPushButton* allChoice() const { return m_allChoice; }

private:
    struct Row {
        QWidget* widget = nullptr;
        GrowingTextEdit* field = nullptr;
        QToolButton* check = nullptr;
        QWidget* spinner = nullptr;
        QToolButton* remove = nullptr;
    };

    BoardDocument* document() const;
    std::optional<QUrl> repo() const;
    void follow(BoardDocument* document);
    void refreshAll();
    void refreshFacts();
    void refreshProposals();
    void refreshScan();
    void refreshHeader();
    Row makeRow(const Fact& fact);

    Orchestration& m_orchestration;
    MemoryStore& m_store;
    std::function<void()> m_close;
    bool m_allRepos = false;
    MemoryScan::Effort m_effort = MemoryScan::Effort::balanced;
    QSet<QUuid> m_accepted;
    QPointer<BoardDocument> m_followed;
    QMetaObject::Connection m_docChanged;

    QPushButton* m_repoChoice = nullptr;
    QPushButton* m_allChoice = nullptr;
    VeskButton* m_place = nullptr;
    QToolButton* m_closeButton = nullptr;

    QWidget* m_proposals = nullptr;
    QWidget* m_proposalHeader = nullptr;
    VeskButton* m_selectAll = nullptr;
    VeskButton* m_discard = nullptr;
    VeskButton* m_addAccepted = nullptr;
    QVBoxLayout* m_proposalRows = nullptr;
    QHash<QUuid, QCheckBox*> m_boxes;

    QWidget* m_facts = nullptr;
    QVBoxLayout* m_factsLayout = nullptr;
    QLabel* m_saveError = nullptr;
    QLabel* m_empty = nullptr;
    QToolButton* m_addFact = nullptr;
    QHash<QUuid, Row> m_rows;
    std::vector<std::pair<QUuid, Fact::Kind>> m_shape;  // the rows as laid out
    QList<QWidget*> m_headings;
    QString m_shapeKey;
    bool m_applying = false;

    QList<QPushButton*> m_effortChoices;
    VeskButton* m_scan = nullptr;
    MiniSpinner* m_scanSpinner = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace vesk
