#pragma once
// The notes studio: the repository's Markdown notes in a sidebar (search over names and
// text), the selected note rendered with its backlinks, as editable source, or the link graph
// of all notes. Typing is written 0.6 s after it stops; the shown note is re-read when it
// changes on disk and has no unsaved edits. Before a write the file is compared with what was
// last read or written (date, size and content hash): a change asks "Reload" or "Keep mine";
// a file deleted meanwhile asks before it is written back. A failed write keeps the edits and
// says so. The panel is made afresh each time the studio opens. Main thread.
#include "files/note_file.h"
#include "files/vault.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace vesk {

class MarkdownStandIn;
class MarkdownView;
class NoteGraphView;
class NoteStudio;
class VeskButton;

class NoteStudioPanel : public QWidget {
    Q_OBJECT
public:
    enum class Mode { reading, source, graph };
    // What the panel asks before it writes over a file that changed under it.
    enum class Question { changedOnDisk, deletedOnDisk };

    // The notes of `repo`; the selection is `studio`'s (which outlives the panel).
    NoteStudioPanel(const QString& repo, NoteStudio& studio, std::function<void()> close, QWidget* parent = nullptr);
    ~NoteStudioPanel() override;

    // Puts the question and hands `answer` (now or later) true: write the user's text anyway
    // ("Keep mine", "Write back"); false: take the disk's state ("Reload", or drop the edits of
    // a deleted note). The application's alert by default; its answer comes after the panel
    // may have gone, and then still writes a kept text.
    std::function<void(Question, std::function<void(bool keepMine)> answer)> ask;
    // Tells the user that a write failed (an alert by default).
    std::function<void(const QString& path, const QString& error)> reportFailure;
    // Adds a note tile for `file` (stored path) titled `title` to the open board.
    std::function<void(const QString& file, const QString& title)> pinToBoard;

    const Vault* vault() const { return m_vault.get(); }
    Mode mode() const { return m_mode; }
    void setMode(Mode mode);
    // The text as the user edits it, and whether it differs from the file's last known text.
    QString text() const { return m_text; }
    bool dirty() const { return m_text != m_saved; }
    void setSearch(const QString& query);
    // The notes the sidebar lists, in order.
    QStringList listed() const;

    // Builds the vault and picks the first note (the selection kept when its file exists,
    // else the first README, else the first note).
    void load();
    // Writes the pending edits of `note` (after the conflict check). Nothing when clean.
    void flush(const QString& note);
    // Re-reads the selected note when its file changed on disk and there are no edits.
    void reloadIfChanged();
    // "Add to board": a note tile for `note`, then the studio closes.
    void pin(const QString& note);
    // A `vesk-note:` link in the rendered note.
    void openLink(const QString& name);
    // The light page "Export PDF…" prints (edits included, no backlinks).
    QString exportPage() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void show(const QString& note);
    void selectionChanged(const QString& previous, const QString& current);
    void textEdited();
    void refreshList();
    void refreshContent();
    void refreshToolbar();
    bool write(const QString& note);

    QString m_repo;
    NoteStudio& m_studio;
    std::function<void()> m_close;
    std::unique_ptr<Vault> m_vault;
    Mode m_mode = Mode::reading;
    QString m_query;
    QString m_text;
    QString m_saved;
    NoteFile::Stamp m_stamp;
    QByteArray m_hash;  // of the file's bytes when last read or written

    QTimer* m_saveTimer = nullptr;
    QTimer* m_watch = nullptr;
    QLineEdit* m_search = nullptr;
    QListWidget* m_list = nullptr;
    QLabel* m_empty = nullptr;
    QLabel* m_title = nullptr;
    QButtonGroup* m_modes = nullptr;
    VeskButton* m_pin = nullptr;
    QToolButton* m_more = nullptr;
    QStackedWidget* m_content = nullptr;
    QLabel* m_pick = nullptr;
    // The rendered note: a web page, or where web views are off its stand-in.
    MarkdownView* m_reading = nullptr;
    MarkdownStandIn* m_readingText = nullptr;
    QPlainTextEdit* m_source = nullptr;
    NoteGraphView* m_graph = nullptr;
    bool m_settingText = false;
    // The note whose question is open; its answer writes the text as it is then.
    QString m_asking;
};

} // namespace vesk
