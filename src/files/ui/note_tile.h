#pragma once
// The card of a "note" tile: the tile's Markdown file rendered, checked once a second and
// rendered again when its date changed (a missing or unreadable file shows "File not found: "
// and its path, and comes back when the file does). A note link opens the linked note in the
// notes studio. The card never writes the file. Main thread.
#include "board/board.h"

#include <QDateTime>
#include <QWidget>

#include <optional>

namespace vesk {

class MarkdownView;
class NoteStudio;

class NoteTile : public QWidget {
    Q_OBJECT
public:
    // Links open in `notes` (which outlives the card).
    NoteTile(const Tile& tile, NoteStudio& notes, QWidget* parent = nullptr);
    // The note's path: `file` when absolute, else under `cwd`; empty without a file.
    QString path() const;
    // Renders the page again when the file's date changed or nothing is shown yet.
    void reload();
    QString html() const { return m_html; }
    MarkdownView* view() const { return m_view; }
    // A `vesk-note:` link: resolved in a vault of the tile's folder, opened in the studio.
    void openNote(const QString& name);
    void openFile(const QString& path);

private:
    Tile m_tile;
    NoteStudio& m_notes;
    QString m_html;
    std::optional<QDateTime> m_modified;
    MarkdownView* m_view;
};

} // namespace vesk
