#pragma once
// The code studio: the repository's files as a tree with a search by path on the left, the
// open file in the editor on the right under a header with its path, Save, Add to board and
// close. Text and Markdown files open for editing; other files go to the system. Saves are
// atomic UTF-8 and change only what was edited: the file's line ends (CR LF, LF, mixed), its
// final line end or its absence, and its byte order mark stay as they were. Once a second the
// open file's modification date is read: a change on disk reaches the editor, or, over unsaved
// edits, shows a banner (Reload / Keep mine).
//
// Files the editor must not write open read-only with a note: a link that resolves outside
// the repository, a Markdown file above the editor's size limit, a file holding characters the
// editor cannot keep as they are, and a file that changed on disk into something the editor
// does not open (it is handed to the system once).
//
// Made afresh each time the studio opens; main thread only.
#include "studios/code/text_form.h"

#include <QDateTime>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QStackedWidget;
class QTimer;

namespace vesk {

class CodeEditor;
class VeskButton;

class CodePanel : public QWidget {
    Q_OBJECT
public:
    // `repo`: the repository folder's path; `close` closes the studio.
    CodePanel(const QString& repo, std::function<void()> close, QWidget* parent = nullptr);
    ~CodePanel() override;

    // The answers of the unsaved-edits question.
    enum class Answer { save, dontSave, cancel };

    // Replaceable for tests; by default the application's alerts and the system's opener.
    // `askSave` hands its answer to `answer`, now or later.
    std::function<void(const QString& fileName, std::function<void(Answer)> answer)> askSave;
    std::function<void(const QString& error)> showSaveError;
    std::function<void(const QString& path)> handToSystem;
    std::function<void(const QString& path)> addFileToBoard;

    void open(const QString& path);
    bool load(const QString& path);
    bool save();
    // Runs `go` once the unsaved edits may be dropped: at once without any, else after the
    // question's answer (saved first on "Save"); "Cancel" runs nothing.
    void confirmDiscard(std::function<void()> go);
    void checkDisk();
    void addToBoard(const QString& path);
    void reload();
    void keepMine();
    void requestClose();
    QString relative(const QString& path) const;

    // State, for the views and for tests.
    std::optional<QString> file() const { return m_file; }
    QString text() const { return m_text; }
    bool hasUnsavedEdits() const { return m_text != m_saved; }
    bool changedOnDisk() const { return m_changedOnDisk; }
    bool readOnly() const { return m_readOnly; }
    QString note() const { return m_note; }
    void setQuery(const QString& query);
    void toggleFolder(const QString& path);
    // The rows of the list as shown: label, depth, path, folder or not, and the row's icon.
    struct Row {
        QString label;
        int depth = 0;
        QString path;
        bool folder = false;
        bool link = false;
        bool current = false;
        QString icon;  // the symbol drawn before the label: "doc", "chevron.right" or "chevron.down"; none for a link
    };
    std::vector<Row> rows() const;
    CodeEditor* editor() const { return m_editor; }
    void setText(const QString& text);  // as if typed

    static std::optional<QDateTime> modified(const QString& path);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildList();
    void refreshHeader();
    void rowClicked(QListWidgetItem* item);
    void rowMenu(const QPoint& pos);

    QString m_repo;
    std::function<void()> m_close;
    std::optional<QString> m_file;
    QString m_text;
    QString m_saved;
    TextForm m_form;  // how the open file is written on disk
    std::optional<QDateTime> m_modified;
    bool m_changedOnDisk = false;
    bool m_readOnly = false;
    QString m_note;
    QString m_query;
    QSet<QString> m_expanded;

    QLineEdit* m_search;
    QListWidget* m_list;
    QLabel* m_title;
    QLabel* m_modifiedLabel;
    VeskButton* m_saveButton;
    VeskButton* m_addButton;
    QWidget* m_banner;
    QLabel* m_noteLabel;
    QStackedWidget* m_stack;
    QWidget* m_empty;
    CodeEditor* m_editor = nullptr;
    QTimer* m_poll;
};

} // namespace vesk
