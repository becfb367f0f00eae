#pragma once
// The document studio: pick a kind (or write a request) and an effort, generate, watch the
// preview stream in, browse the repository's library, and show, copy, export, remove or pin
// the shown document. The run and the selection belong to the DocumentStudio it is handed and
// outlive the panel; the panel's kind, request and effort start afresh each time it is shown.
#include "board/board_fwd.h"
#include "studios/documents/document.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace vesk {

class DocumentStudio;
class MarkdownStandIn;
class MarkdownView;
class MiniSpinner;
class VeskButton;

class DocumentPanel : public QWidget {
    Q_OBJECT
public:
    // The studio of `repo`, running and selecting in `studio` (which outlives the panel).
    DocumentPanel(const QString& repo, DocumentStudio& studio, std::function<void()> close, QWidget* parent = nullptr);

    // Puts a new tile on the open board (installed by the studio's host).
    std::function<void(const VeskDocument&)> pinToBoard;

    DocKind kind() const { return m_kind; }
    void setKind(DocKind kind);
    void setCustom(const QString& custom);
    void setEffort(Effort effort);
    bool canGenerate() const;
    void generate();
    // The document shown when no run is under way: the selected one, else the newest.
    std::optional<VeskDocument> shown() const;
    QString headerTitle() const;
    void addToBoard();
    void removeShown(bool confirmed);
    void refresh();

    // Parts, for tests.
    MarkdownView* view() const { return m_view; }
    QListWidget* libraryList() const { return m_library; }
    VeskButton* generateButton() const { return m_generate; }
    MiniSpinner* runSpinner() const { return m_runSpinner; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString m_repo;
    DocumentStudio& m_studio;
    std::function<void()> m_close;
    DocKind m_kind = DocKind::overview;
    QString m_custom;
    Effort m_effort = Effort::balanced;

    QListWidget* m_kinds;
    QPlainTextEdit* m_customField;
    QList<QPushButton*> m_effortButtons;
    QWidget* m_runRow;
    MiniSpinner* m_runSpinner;
    VeskButton* m_generate;
    QWidget* m_librarySection;
    QListWidget* m_library;
    QLabel* m_title;
    QLabel* m_badge;
    VeskButton* m_addButton;
    QToolButton* m_exportButton;
    QStackedWidget* m_stack;
    // The rendered document: a web page, or where web views are off its stand-in.
    MarkdownView* m_view = nullptr;
    MarkdownStandIn* m_text = nullptr;
    QWidget* m_empty;
    QLabel* m_emptyTitle;
    QLabel* m_emptyBlurb;
    VeskButton* m_emptyGenerate;
};

} // namespace vesk
