#include "studios/ui/document_card.h"

#include "board/tile_followers.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "board/board_document.h"
#include "common/clock.h"
#include "canvas/ui/live_page.h"
#include "studios/documents/document_html.h"
#include "files/markdown.h"
#include "studios/ui/markdown_view.h"
#include "studios/ui/paged_pdf.h"

#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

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
    // The page area: the page's last picture while no live view shows it, else the text.
    struct PageArea : QWidget {
        using QWidget::QWidget;
        std::function<const QImage*()> still;
        void paintEvent(QPaintEvent*) override
        {
            const QImage* image = still ? still() : nullptr;
            if (!image || image->isNull())
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(QRectF(rect()), *image);
        }
    };
    auto* area = new PageArea(this);
    m_pageArea = area;
    auto* column = new QVBoxLayout(m_pageArea);
    column->setContentsMargins(16, 14, 16, 14);
    m_light = new QLabel(m_pageArea);
    m_light->setTextFormat(Qt::PlainText);
    m_light->setWordWrap(true);
    m_light->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_light->setFont(Theme::systemFont(13));
    QPalette lightPalette = m_light->palette();
    lightPalette.setColor(QPalette::WindowText, Theme::text());
    m_light->setPalette(lightPalette);
    column->addWidget(m_light, 1);
    layout->addWidget(m_pageArea, 1);
    m_page = new LivePage(this, m_pageArea, [this](QWidget* parent) { return makeView(parent); });
    m_page->setShowsWhenReady(true);
    area->still = [this]() -> const QImage* { return m_page->live() ? nullptr : &m_page->still(); };
    connect(m_page, &LivePage::liveChanged, this, [this](bool live) {
        m_light->setVisible(live || m_page->still().isNull());
        m_pageArea->update();
    });
    display(tile);

    connect(exportButton, &QPushButton::clicked, this, [this] {
        PagedPDF::exportWithDialog(printPage(m_tile), {}, m_tile.title, PagedPDF::kA4, DocumentHTML::pageMarginsMm(), this);
    });
    if (BoardDocument* doc = document) {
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
    return DocumentHTML::pdf(doc, QFileInfo(QDir::cleanPath(tile.cwd)).fileName());
}

QWidget* DocumentCard::makeView(QWidget* parent)
{
    auto* view = new MarkdownView(parent);
    // The text or the still stays until the page has loaded.
    connect(view, &QWebEngineView::loadFinished, m_page, &LivePage::pageReady);
    view->setPageText(m_html);
    if (m_html.isEmpty())
        m_page->pageReady();
    return view;
}

MarkdownView* DocumentCard::view() const
{
    return static_cast<MarkdownView*>(m_page->view());
}

void DocumentCard::display(const Tile& tile)
{
    m_tile = tile;
    Markdown::PageOptions options;
    options.imageRoot = tile.cwd;
    const QString text = tile.text.value_or(QString());
    m_html = Markdown::page(text, options);
    // As much of the text as a card can hold.
    m_light->setText(text.left(4000));
    if (MarkdownView* v = view()) {
        v->setPageText(m_html);
    } else if (!m_page->still().isNull()) {
        // The picture shows the page as it was; the text shows it as it is.
        m_page->clearStill();
        m_light->setVisible(true);
        m_pageArea->update();
    }
    m_page->setAvailable(true);
}

} // namespace vesk

#include "moc_document_card.cpp"
