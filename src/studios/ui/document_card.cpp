/*
 * Draws one tile from the card's own copy of it. The constructor and the board subscription both
 * go through display(), which replaces the copy and the rendered text together, so the two stay in
 * step. Export turns that same copy into a print record through printPage().
 */
#include "studios/ui/document_card.h"

#include "board/tile_followers.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "board/board_document.h"
#include "common/clock.h"
#include "studios/documents/document_html.h"
#include "files/markdown.h"
#include "studios/ui/markdown_text.h"
#include "studios/ui/paged_pdf.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vesk {

DocumentCard::DocumentCard(const Tile& tile, BoardDocument* document, QWidget* parent) : QWidget(parent), m_tile(tile)
{
    Look::setBackground(this, Theme::surface1());
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(38);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(12, 0, 12, 0);
    hl->addStretch(1);
    auto* exportButton = new VeskButton(QStringLiteral("Export PDF"), false, header);
    exportButton->setObjectName(QStringLiteral("exportPdf"));
    hl->addWidget(exportButton);
    layout->addWidget(header);
    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    Look::setBackground(divider, Theme::border());
    layout->addWidget(divider);
    m_view = new MarkdownText(this);
    m_view->setObjectName(QStringLiteral("documentText"));
    layout->addWidget(m_view, 1);
    display(tile);

    // Reads m_tile at the click rather than the constructor's argument, so an export after an edit
    // carries the new title and text.
    connect(exportButton, &QPushButton::clicked, this, [this] {
        PagedPDF::exportWithDialog(printPage(m_tile), {}, m_tile.title, PagedPDF::kA4, DocumentHTML::pageMarginsMm(), this);
    });
    if (BoardDocument* doc = document) {
        // The guard turns null if the board document is destroyed before the card; the callback
        // then does nothing. A tile that is no longer found leaves the last text on show.
        const QPointer<BoardDocument> guard(doc);
        TileFollowers::of(*doc).subscribe(m_tile.id, this, [this, guard](BoardDocument::Parts parts) {
            if (!(parts & (BoardDocument::Part::payload | BoardDocument::Part::title)) || !guard)
                return;
            if (const Tile* t = guard->tile(m_tile.id))
                display(*t);
        });
    }
}

QString DocumentCard::printPage(const Tile& tile)
{
    VeskDocument doc;
    doc.kind = QStringLiteral("custom");
    doc.title = tile.title;
    doc.date = Clock::system().now();
    doc.markdown = tile.text.value_or(QString());
    doc.complete = true;
    // cleanPath() drops a trailing slash, without which fileName() would be empty: "/work/app/"
    // becomes "/work/app" and gives "app".
    return DocumentHTML::pdf(doc, QFileInfo(QDir::cleanPath(tile.cwd)).fileName());
}

void DocumentCard::display(const Tile& tile)
{
    m_tile = tile;
    m_view->setPageText(Markdown::richTextHtml(tile.text.value_or(QString()), tile.cwd));
}

} // namespace vesk

#include "moc_document_card.cpp"
