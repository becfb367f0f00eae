/*
 * Builds the overlay frames for the code and document studios with one shared function that
 * branches on the studio. Each frame holds a maker that reads the board's repository folder when
 * it runs, so a panel works on the folder open at that time. Panels put tiles on the board through
 * an edit of the current document. The code studio also registers a question with the overlays,
 * which has to be removed again when its panel goes.
 */
#include "app/install/studio_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "ui_kit/studio_frame.h"
#include "ui_kit/alert_prompts.h"
#include "board/board_document.h"
#include "canvas/ui/tile_content.h"
#include "orchestration/open_board.h"
#include "studios/code/studio_tiles.h"
#include "studios/documents/document_studio.h"
#include "studios/ui/code_panel.h"
#include "studios/ui/document_card.h"
#include "studios/ui/document_panel.h"

#include <QPointer>

namespace vesk {

namespace {

// The host's view of one studio: its panel, made afresh for the open board's repository at
// each opening (none without a repository).
StudioFrame* studioFrame(Overlays::Studio studio, OpenBoard& board, Overlays& overlays, DocumentStudio& documents)
{
    // The captured pointers are used long after this function returns, so board, overlays and
    // documents must outlive the frame.
    auto* frame = new StudioFrame([studio, b = &board, o = &overlays, d = &documents](StudioFrame* frame) -> QWidget* {
        const QString repo = b->repositoryFolder();
        if (repo.isEmpty())
            return nullptr;
        auto close = [studio, o] { o->setOpen(studio, false); };
        if (studio == Overlays::Studio::code) {
            auto* panel = new CodePanel(repo, close, frame);
            panel->addFileToBoard = [b](const QString& path) {
                // The document is fetched when the file is added, not when the panel is made, and
                // nothing happens if none is open.
                if (BoardDocument* doc = b->document())
                    doc->edit([&](BoardDocument::Edit& e) {
                        // The tile is optional: when none can be made for the path, the edit
                        // inserts nothing.
                        if (auto tile = StudioTiles::fileTile(e.board(), e.placement(), path))
                            e.insert(*tile);
                    });
            };
            // The overlays keep the question, so it can outlive the panel. Once the panel is gone
            // there is nothing to discard and go runs at once; dropping that call would leave the
            // waiting action undone.
            const QPointer<CodePanel> guard(panel);
            o->setDiscardQuestion([guard](std::function<void()> go) {
                if (guard)
                    guard->confirmDiscard(std::move(go));
                else if (go)
                    go();
            });
            return panel;
        }
        auto* panel = new DocumentPanel(repo, *d, close, frame);
        // Title and text are passed to the tile as they are at the moment of pinning; as with
        // files, no tile means no insertion.
        panel->pinToBoard = [b](const VeskDocument& pinned) {
            if (BoardDocument* doc = b->document())
                doc->edit([&](BoardDocument::Edit& e) {
                    if (auto tile = StudioTiles::documentTile(e.board(), e.placement(), pinned.title, pinned.markdown))
                        e.insert(*tile);
                });
        };
        return panel;
    }, studio == Overlays::Studio::document ? StudioFrame::Drawing::webPages : StudioFrame::Drawing::widgets);
    // Takes back the question set by the maker above. Only the code studio sets one, so the
    // document frame must not clear it.
    if (studio == Overlays::Studio::code)
        frame->onDrop = [o = &overlays] { o->setDiscardQuestion(nullptr); };
    return frame;
}

} // namespace

namespace StudioInstaller {

void installCards()
{
    TileContent::registerFactory(
        QStringLiteral("document"),
        [](const Tile& tile, const CardContext& cards) { return new DocumentCard(tile, cards.document()); });
}

void install(OverlayHost* host, OpenBoard& board, DocumentStudio& documents)
{
    installCards();
    host->setView(Overlays::Studio::code, studioFrame(Overlays::Studio::code, board, host->overlays(), documents));
    host->setView(Overlays::Studio::document,
                  studioFrame(Overlays::Studio::document, board, host->overlays(), documents));
    // The host is both the parent for the message and the context of the connection, so failures
    // reported after it is destroyed no longer reach the lambda.
    QObject::connect(&documents, &DocumentStudio::failed, host, [host](const QString& message, const QString& detail) {
        alertPrompts().inform(message, detail, host);
    });
}

} // namespace StudioInstaller

} // namespace vesk
