#pragma once
// The content of a "document" tile: the tile's Markdown rendered as a page, read-only, under
// a header with "Export PDF" (a paged A4 PDF with a cover dated at the export). It shows the
// tile's own text and follows its changes on the board's document; it never touches the library.
// The page is drawn natively (MarkdownText), without a browser.
#include "board/board.h"

#include <QPointer>
#include <QWidget>

namespace vesk {

class MarkdownText;
class BoardDocument;

class DocumentCard : public QWidget {
    Q_OBJECT
public:
    // Follows the tile's changes in `document` (none: the text stays as given).
    DocumentCard(const Tile& tile, BoardDocument* document, QWidget* parent = nullptr);

    // The record printed for the tile: its title and text, dated now, complete.
    static QString printPage(const Tile& tile);
    const Tile& tile() const { return m_tile; }
    // The rendered page.
    MarkdownText* view() const { return m_view; }

private:
    void display(const Tile& tile);
    Tile m_tile;
    MarkdownText* m_view;
};

} // namespace vesk
