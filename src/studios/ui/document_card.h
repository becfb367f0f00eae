#pragma once
// The content of a "document" tile: the tile's Markdown rendered as a page, read-only, under
// a header with "Export PDF" (a paged A4 PDF with a cover dated at the export). It shows the
// tile's own text and follows its changes on the board's document; it never touches the library.
// The page is a web view only while it can be read on screen (LivePage); otherwise the card
// shows the page's last picture, or the text itself.
#include "board/board.h"

#include <QPointer>
#include <QWidget>

class QLabel;

namespace vesk {

class LivePage;
class MarkdownView;
class BoardDocument;

class DocumentCard : public QWidget {
    Q_OBJECT
public:
    // Follows the tile's changes in `document` (none: the text stays as given).
    DocumentCard(const Tile& tile, BoardDocument* document, QWidget* parent = nullptr);

    // The record printed for the tile: its title and text, dated now, complete.
    static QString printPage(const Tile& tile);
    const Tile& tile() const { return m_tile; }
    // The live view of the page, while there is one.
    MarkdownView* view() const;
    LivePage* page() const { return m_page; }

private:
    void display(const Tile& tile);
    QWidget* makeView(QWidget* parent);
    Tile m_tile;
    QString m_html;
    QWidget* m_pageArea;
    QLabel* m_light;
    LivePage* m_page;
};

} // namespace vesk
