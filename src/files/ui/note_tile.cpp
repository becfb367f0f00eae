#include "files/ui/note_tile.h"

#include "ui_kit/theme.h"
#include "canvas/ui/live_page.h"
#include "common/text_file.h"
#include "files/board_files.h"
#include "files/markdown.h"
#include "files/ui/note_studio.h"
#include "files/vault.h"
#include "studios/ui/markdown_view.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace vesk {

NoteTile::NoteTile(const Tile& tile, NoteStudio& notes, QWidget* parent)
    : QWidget(parent), m_tile(tile), m_notes(notes)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    pal.setColor(QPalette::WindowText, Theme::text());
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 14);
    m_light = new QLabel(this);
    m_light->setObjectName(QStringLiteral("noteText"));
    m_light->setTextFormat(Qt::PlainText);
    m_light->setWordWrap(true);
    m_light->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_light->setFont(Theme::systemFont(13));
    col->addWidget(m_light, 1);
    m_page = new LivePage(this, this, [this](QWidget* parent) { return makeView(parent); });
    m_page->setShowsWhenReady(true);
    connect(m_page, &LivePage::liveChanged, this, [this] { showLight(); });
    // The file is checked while the card can be seen; coming back on screen checks it at once.
    connect(m_page, &LivePage::awayChanged, this, [this](bool away) {
        if (away) {
            m_poll.stop();
        } else {
            reload();
            m_poll.start();
        }
    });
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &NoteTile::reload);
    m_poll.start();
    reload();
}

QWidget* NoteTile::makeView(QWidget* parent)
{
    auto* view = new MarkdownView(parent);
    view->openNote = [this](const QString& name) { openNote(name); };
    view->openFile = [this](const QString& p) { openFile(p); };
    // The text or the still stays until the page has loaded.
    connect(view, &QWebEngineView::loadFinished, m_page, &LivePage::pageReady);
    view->setPageText(m_html, m_base);
    if (m_html.isEmpty())
        m_page->pageReady();
    return view;
}

MarkdownView* NoteTile::view() const
{
    return static_cast<MarkdownView*>(m_page->view());
}

QString NoteTile::lightText() const
{
    return m_light->text();
}

void NoteTile::showLight()
{
    // The still stands in for the page while there is one; else the note's text does.
    m_light->setVisible(m_page->live() || m_page->still().isNull());
    update();
}

void NoteTile::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_page->live() || m_page->still().isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_page->still());
}

QString NoteTile::path() const
{
    return BoardFiles::tilePath(m_tile);
}

namespace {

// A note tile shows Markdown pages, not books.
constexpr qint64 kNoteReadLimit = 4'000'000;
// The plain text shown in place of the page: as much as a card can hold.
constexpr int kLightTextLimit = 4000;

} // namespace

void NoteTile::reload()
{
    const QString file = path();
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    const std::optional<QDateTime> modified = info.exists() ? std::optional(info.lastModified()) : std::nullopt;
    if (!m_html.isEmpty() && modified == m_modified)
        return;
    m_modified = modified;
    FileProblem problem = FileProblem::none;
    const QString text = readUtf8File(file, kNoteReadLimit, &problem).value_or(problemNote(problem, file, kNoteReadLimit));
    m_html = Markdown::page(text, {.imageRoot = m_tile.cwd, .imageFolder = info.absolutePath()});
    m_base = QUrl::fromLocalFile(info.absolutePath() + QLatin1Char('/'));
    m_light->setText(text.left(kLightTextLimit));
    if (MarkdownView* v = view()) {
        v->setPageText(m_html, m_base);
    } else if (!m_page->still().isNull()) {
        // The picture shows the page as it was; the text shows it as it is.
        m_page->clearStill();
        showLight();
    }
    m_page->setAvailable(true);
}

void NoteTile::openNote(const QString& name)
{
    const QString file = path();
    if (file.isEmpty())
        return;
    Vault vault(m_tile.cwd);
    vault.refresh();
    const auto found = vault.resolve(name, QDir::cleanPath(file));
    if (m_notes.isOpen()) {
        if (found)
            m_notes.setSelected(*found);
        return;
    }
    m_notes.open(found);
}

void NoteTile::openFile(const QString& p)
{
    if (m_notes.isOpen())
        m_notes.setSelected(p);
    else
        m_notes.open(p);
}

} // namespace vesk

#include "moc_note_tile.cpp"
