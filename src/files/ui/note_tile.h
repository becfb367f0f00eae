#pragma once
// The card of a "note" tile: the tile's Markdown file rendered, checked once a second while the
// card is shown and rendered again when its date changed (a missing or unreadable file shows
// "File not found: " and its path, and comes back when the file does). A note link opens the
// linked note in the notes studio. The card never writes the file. Main thread.
//
// The page is drawn natively (MarkdownText), not in a browser: a card is cheap to make, shows
// its note in the first frame it is painted in, and scales with its tile on the board.
#include "board/board.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

namespace vesk {

class MarkdownText;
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
    // The page shown (Markdown::richTextHtml of the note), empty before the first.
    QString html() const { return m_html; }
    // The folder the page's links and images resolve against.
    QUrl base() const { return m_base; }
    // The rendered page.
    MarkdownText* view() const { return m_view; }
    // A `vesk-note:` link: resolved in a vault of the tile's folder, opened in the studio.
    void openNote(const QString& name);
    void openFile(const QString& path);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Tile m_tile;
    NoteStudio& m_notes;
    QString m_html;
    QUrl m_base;
    std::optional<QDateTime> m_modified;
    MarkdownText* m_view;
    QTimer m_poll;
};

} // namespace vesk
