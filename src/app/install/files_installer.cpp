/*
 * Connects notes and files to the window: factories for the card kinds, the notes studio as an
 * overlay view, and two canvas hooks. The studio frame follows the open board and rebuilds its
 * panel only when the repository folder differs from the one the panel was made for. Of the hooks,
 * one settles which URLs to use, asking when files lie outside the repository, and the other turns
 * a single URL into an inserted image or a file tile.
 */
#include "app/install/files_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "ui_kit/studio_frame.h"
#include "ui_kit/alert_prompts.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "files/board_files.h"
#include "files/ui/file_cards.h"
#include "files/ui/note_studio.h"
#include "files/ui/note_studio_panel.h"
#include "files/ui/note_tile.h"
#include "orchestration/open_board.h"

#include <QImage>

namespace vesk {

namespace {

// The host's view of the notes studio: a studio frame whose panel is made again for a board
// of another repository.
class NotesFrame : public StudioFrame {
public:
    // The lambda given to the base reads m_board and m_notes, which are set only after the base is
    // constructed, so it must not be called before that.
    NotesFrame(OpenBoard& board, NoteStudio& notes)
        : StudioFrame([this](StudioFrame*) { return makePanel(); }, Drawing::webPages), m_board(board), m_notes(notes)
    {
        // Without a panel there is nothing to follow, since makePanel() reads the folder when it
        // runs. A board replaced by another of the same repository keeps its panel and selection.
        const auto follow = [this] {
            if (panel() && m_board.repositoryFolder() != m_repo) {
                // Pending edits are written by the old panel as it goes; the new one starts
                // with no selection and picks the new repository's first note.
                drop();
                m_notes.setSelected(QString());
                if (!m_board.repositoryFolder().isEmpty())
                    make();
                else
                    m_notes.setOpen(false);
            }
        };
        // One connection to the open board's document at a time (a lambda cannot be a unique
        // connection: Qt refuses those outright).
        const auto watch = [this, follow](BoardDocument* doc) {
            disconnect(m_replaced);
            if (doc)
                m_replaced = connect(doc, &BoardDocument::replaced, this, follow);
        };
        connect(&m_board, &OpenBoard::documentChanged, this, [watch, follow](BoardDocument* doc) {
            watch(doc);
            follow();
        });
        // A document that is already open sends no documentChanged, so it is watched from here.
        watch(m_board.document());
    }

private:
    QWidget* makePanel()
    {
        // Remembered even when empty, as the folder that `follow` compares with.
        m_repo = m_board.repositoryFolder();
        if (m_repo.isEmpty())
            return nullptr;
        auto* panel = new NoteStudioPanel(m_repo, m_notes, [n = &m_notes] { n->setOpen(false); }, this);
        // The document is looked up when the user pins, so the note lands on the board open at
        // that moment; with none open nothing happens.
        panel->pinToBoard = [b = &m_board](const QString& file, const QString& title) {
            if (BoardDocument* doc = b->document())
                doc->edit([&](BoardDocument::Edit& e) { e.addNote(file, title); });
        };
        return panel;
    }

    OpenBoard& m_board;
    NoteStudio& m_notes;
    QString m_repo;
    QMetaObject::Connection m_replaced;
};

} // namespace

namespace FilesInstaller {

void installCards()
{
    TileContent::registerFactory(QStringLiteral("folder"), [](const Tile& t, const CardContext& cards) -> QWidget* {
        return cards.notes ? new FolderCard(t, *cards.notes) : nullptr;
    });
    TileContent::registerFactory(QStringLiteral("file"), [](const Tile& t, const CardContext&) { return new FileCard(t); });
    TileContent::registerFactory(QStringLiteral("code"), [](const Tile& t, const CardContext&) { return new CodeCard(t); });
    TileContent::registerFactory(
        QStringLiteral("note"),
        [](const Tile& t, const CardContext& cards) -> QWidget* { return cards.notes ? new NoteTile(t, *cards.notes) : nullptr; });
}

void resolve(const QList<QUrl>& urls, const QString& repo, QObject* context,
             std::function<void(const QList<QUrl>&)> resolved)
{
    // With nothing outside, `resolved` is called before this function returns; otherwise only
    // after the answer, and not at all on Cancel, so a caller must not count on it.
    const QList<QUrl> outside = BoardFiles::outside(urls, repo);
    if (outside.isEmpty()) {
        resolved(urls);
        return;
    }
    alertPrompts().ask(
        Question{QStringLiteral("%1 file(s) outside the repository").arg(outside.size()),
                 QStringLiteral("Copy into the repo's top folder (never overwriting) or keep them where they are and "
                                "link to them?"),
                 {QStringLiteral("Copy into repo"), QStringLiteral("Keep original location"), QStringLiteral("Cancel")},
                 std::nullopt, {}, std::nullopt},
        context, [urls, outside, repo, resolved = std::move(resolved)](const Answer& a) {
            // Answers are numbered in button order: 0 copies, 1 keeps the location, 2 cancels.
            // Reordering the buttons means changing these numbers.
            if (a.is(1)) {
                resolved(urls);
                return;
            }
            if (!a.is(0))
                return;
            QList<QUrl> out;
            for (const QUrl& url : urls) {
                // Files already inside keep their URL, and so do those looksSecret() picks out:
                // they are linked where they are even when copying was chosen.
                if (!outside.contains(url) || BoardFiles::looksSecret(url.toLocalFile())) {
                    out.push_back(url);
                    continue;
                }
                // A file that could not be copied is left out: three URLs with one failed copy
                // give two, in the original order.
                if (const auto copy = BoardFiles::copyIntoRepo(url.toLocalFile(), repo))
                    out.push_back(QUrl::fromLocalFile(*copy));
            }
            resolved(out);
        });
}

} // namespace FilesInstaller

void FilesInstaller::install(OverlayHost* host, OpenBoard& board, BoardCanvas* canvas, NoteStudio& notes)
{
    // Done before the canvas is checked, so the cards and the studio exist without a canvas too.
    installCards();
    host->setView(Overlays::Studio::notes, new NotesFrame(board, notes));
    if (!canvas)
        return;
    canvas->resolveFilesHook = &FilesInstaller::resolve;
    canvas->addFileHook = [canvas](BoardDocument& document, const QUrl& url, QPointF at) {
        const QString path = url.toLocalFile();
        // The image hook is looked up on each call, so it may be set after install(). Without it,
        // or when the image can't be decoded, the file becomes a tile like any other.
        if (BoardFiles::kind(path) == BoardFiles::Kind::image && canvas->insertImageHook) {
            const QImage image(path);
            if (!image.isNull()) {
                canvas->insertImageHook(image, at);
                return;
            }
        }
        // The tile is worked out inside the edit, from the board and placement being edited; when
        // fileTile() gives none, nothing is inserted.
        document.edit([&](BoardDocument::Edit& e) {
            if (auto tile = BoardFiles::fileTile(e.board(), e.placement(), path, at))
                e.insert(*tile);
        });
    };
}

} // namespace vesk
