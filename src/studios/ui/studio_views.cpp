/*
 * Connects the code and document studios to the overlay host and to the board. install() registers
 * the card factory, gives the host one frame per studio and shows studio failures as alerts. A
 * frame builds its panel on show, for the repository of the open board, and discards it on hide;
 * the panel's callbacks then insert tiles through the board document.
 */
#include "studios/ui/studio_views.h"

#include "app/overlays.h"
#include "app/ui/overlay_host.h"
#include "app/ui/vesk_alert.h"
#include "board/board_document.h"
#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"
#include "studios/code/studio_tiles.h"
#include "studios/documents/document_studio.h"
#include "studios/ui/code_panel.h"
#include "studios/ui/document_card.h"
#include "studios/ui/document_panel.h"

#include <QHideEvent>
#include <QPointer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Empty when no document is open or its board has no repository; StudioFrame then builds no panel.
QString openRepo()
{
    BoardDocument* doc = Orchestration::shared().document();
    if (!doc || !doc->board().repo)
        return {};
    return BoardOps::repoPath(*doc->board().repo);
}


// The host's view of one studio: an inset frame that makes its panel when it is shown and
// drops it when it is hidden, so each opening starts afresh.
class StudioFrame : public QWidget {
public:
    StudioFrame(Overlays::Studio studio, QWidget* parent = nullptr) : QWidget(parent), m_studio(studio)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(84, 64, 84, 24);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        // A show after a spontaneous hide finds the panel still there and keeps it with its state.
        if (!m_panel)
            make();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        // Spontaneous hides come from the window system, such as minimizing; the panel must
        // survive those.
        if (event->spontaneous() || !m_panel)
            return;
        // The question belongs to the panel about to go, so it is taken back first.
        if (m_studio == Overlays::Studio::code)
            Overlays::shared().setDiscardQuestion(nullptr);
        // Later: the hide may come from inside the panel (its close button).
        m_panel->hide();
        m_panel->deleteLater();
        // Cleared at once, since deletion waits for the event loop and a show before that must
        // build a new panel.
        m_panel = nullptr;
    }

private:
    void make()
    {
        const QString repo = openRepo();
        // The frame stays empty, and the next show tries again.
        if (repo.isEmpty())
            return;
        const Overlays::Studio studio = m_studio;
        auto close = [studio] { Overlays::shared().setOpen(studio, false); };
        if (studio == Overlays::Studio::code) {
            auto* panel = new CodePanel(repo, close, this);
            panel->addFileToBoard = [](const QString& path) {
                // Looked up when the callback runs, so the tile goes to the board open at that
                // moment, and nothing happens without one.
                if (BoardDocument* doc = Orchestration::shared().document())
                    doc->edit([&](BoardDocument::Edit& e) {
                        if (auto tile = StudioTiles::fileTile(e.board(), e.placement(), path))
                            e.insert(*tile);
                    });
            };
            const QPointer<CodePanel> guard(panel);
            // The question may outlive the panel; once the panel is gone it answers true without
            // asking.
            Overlays::shared().setDiscardQuestion([guard] { return guard ? guard->confirmDiscard() : true; });
            m_panel = panel;
        } else {
            auto* panel = new DocumentPanel(repo, close, this);
            panel->pinToBoard = [](const VeskDocument& d) {
                if (BoardDocument* doc = Orchestration::shared().document())
                    doc->edit([&](BoardDocument::Edit& e) {
                        if (auto tile = StudioTiles::documentTile(e.board(), e.placement(), d.title, d.markdown))
                            e.insert(*tile);
                    });
            };
            m_panel = panel;
        }
        layout()->addWidget(m_panel);
        m_panel->setFocus();
    }

    Overlays::Studio m_studio;
    QPointer<QWidget> m_panel;
};

} // namespace

namespace StudioViews {

void installCards()
{
    TileContent::registerFactory(QStringLiteral("document"), [](const Tile& tile) { return new DocumentCard(tile); });
}

void install(OverlayHost* host)
{
    installCards();
    host->setView(Overlays::Studio::code, new StudioFrame(Overlays::Studio::code));
    host->setView(Overlays::Studio::document, new StudioFrame(Overlays::Studio::document));
    // `host` is the connection's context, so the lambda cannot run after the host is destroyed.
    QObject::connect(&DocumentStudio::shared(), &DocumentStudio::failed, host, [host](const QString& message, const QString& detail) {
        auto alert = VeskAlert::vesk(host->window());
        alert->setMessageText(message);
        alert->setInformativeText(detail);
        alert->runModal();
    });
}

} // namespace StudioViews

} // namespace vesk
