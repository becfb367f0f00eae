/*
 * Shows one Markdown file as a page and follows the links clicked in it. A timer calls reload()
 * while the widget is shown, and that renders again only if the file's date differs from the one
 * last rendered. Clicks come back from the view through two callbacks: a note name is first looked
 * up in a fresh scan of the tile's folder, while a file path goes to the studio as it is.
 */
#include "files/ui/note_tile.h"

#include "ui_kit/theme.h"
#include "common/text_file.h"
#include "files/board_files.h"
#include "files/markdown.h"
#include "files/ui/note_studio.h"
#include "files/vault.h"
#include "studios/ui/markdown_text.h"

#include <QDir>
#include <QFileInfo>
#include <QVBoxLayout>

namespace vesk {

NoteTile::NoteTile(const Tile& tile, NoteStudio& notes, QWidget* parent)
    : QWidget(parent), m_tile(tile), m_notes(notes)
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_view = new MarkdownText(this);
    m_view->setObjectName(QStringLiteral("noteText"));
    m_view->openNote = [this](const QString& name) { openNote(name); };
    m_view->openFile = [this](const QString& p) { openFile(p); };
    col->addWidget(m_view, 1);
    m_poll.setInterval(1000);
    connect(&m_poll, &QTimer::timeout, this, &NoteTile::reload);
    // Rendered now, so the first frame that shows the card shows the note.
    reload();
}

void NoteTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    reload();
    m_poll.start();
}

void NoteTile::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_poll.stop();
}

QString NoteTile::path() const
{
    return BoardFiles::tilePath(m_tile);
}

namespace {

// A note tile shows Markdown pages, not books.
constexpr qint64 kNoteReadLimit = 4'000'000;

} // namespace

void NoteTile::reload()
{
    const QString file = path();
    if (file.isEmpty())
        return;
    const QFileInfo info(file);
    const std::optional<QDateTime> modified = info.exists() ? std::optional(info.lastModified()) : std::nullopt;
    // For a missing file both dates are empty, so the page stays as rendered until the file has a
    // date again.
    if (!m_html.isEmpty() && modified == m_modified)
        return;
    m_modified = modified;
    FileProblem problem = FileProblem::none;
    // The read is sequenced before the argument of value_or, so problemNote sees what the read
    // left in `problem`.
    const QString text = readUtf8File(file, kNoteReadLimit, &problem).value_or(problemNote(problem, file, kNoteReadLimit));
    m_html = Markdown::richTextHtml(text, m_tile.cwd, info.absolutePath());
    m_base = QUrl::fromLocalFile(info.absolutePath() + QLatin1Char('/'));
    m_view->setPageText(m_html, m_base);
}

void NoteTile::openNote(const QString& name)
{
    const QString file = path();
    if (file.isEmpty())
        return;
    Vault vault(m_tile.cwd);
    vault.refresh();
    const auto found = vault.resolve(name, QDir::cleanPath(file));
    // An open studio keeps its selection when the name matches no note; a closed one is opened
    // even then.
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
