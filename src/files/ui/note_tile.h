#pragma once
// The card of a "note" tile: the tile's Markdown file rendered, checked once a second and
// rendered again when its date changed (a missing or unreadable file shows "File not found: "
// and its path, and comes back when the file does). A note link opens the linked note in the
// notes studio. The card never writes the file. Main thread.
//
// The page is a web view only while the card can be read on screen (LivePage): on the board a
// card off screen or too small at the current zoom shows the last picture of its page, or the
// note's text as plain text, and checks its file only while its tile is on screen.
#include "board/board.h"

#include <QDateTime>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <optional>

class QLabel;

namespace vesk {

class LivePage;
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
    // The folder the page's links and images resolve against.
    QUrl base() const { return m_base; }
    // The live view of the page, while there is one.
    MarkdownView* view() const;
    LivePage* page() const { return m_page; }
    // The note's text as the card shows it while no live view does.
    QString lightText() const;
    // A `vesk-note:` link: resolved in a vault of the tile's folder, opened in the studio.
    void openNote(const QString& name);
    void openFile(const QString& path);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* makeView(QWidget* parent);
    void showLight();

    Tile m_tile;
    NoteStudio& m_notes;
    QString m_html;
    QUrl m_base;
    std::optional<QDateTime> m_modified;
    LivePage* m_page;
    QLabel* m_light;
    QTimer m_poll;
};

} // namespace vesk
