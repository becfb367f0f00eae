#include "files/ui/note_tile.h"

#include "ui_kit/theme.h"
#include "common/text_file.h"
#include "files/board_files.h"
#include "files/markdown.h"
#include "files/ui/note_studio.h"
#include "files/vault.h"
#include "studios/ui/markdown_view.h"

#include <QDir>
#include <QFileInfo>
#include <QTimer>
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
    m_view = new MarkdownView(this);
    m_view->openNote = [this](const QString& name) { openNote(name); };
    m_view->openFile = [this](const QString& p) { openFile(p); };
    col->addWidget(m_view);
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &NoteTile::reload);
    timer->start();
    reload();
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
    if (!m_html.isEmpty() && modified == m_modified)
        return;
    m_modified = modified;
    FileProblem problem = FileProblem::none;
    const QString text = readUtf8File(file, kNoteReadLimit, &problem).value_or(problemNote(problem, file, kNoteReadLimit));
    m_html = Markdown::page(text, {.imageRoot = m_tile.cwd, .imageFolder = info.absolutePath()});
    m_view->setPageText(m_html, QUrl::fromLocalFile(info.absolutePath() + QLatin1Char('/')));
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
