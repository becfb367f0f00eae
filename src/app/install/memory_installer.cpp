/*
 * Connects two views to the one shared memory store: a card on the canvas and a panel inside an
 * overlay frame. The overlays' memory flag decides whether the panel is open; the panel's close
 * callback, an opening over a board without a repository and a later change to such a board all
 * clear that flag instead of hiding a widget themselves. The frame paints the shadow because a
 * widget cannot paint outside its own area.
 */
#include "app/install/memory_installer.h"

#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "shell/window_state.h"
#include "ui_kit/studio_frame.h"
#include "automation/project_memory.h"
#include "automation/ui/memory_card_view.h"
#include "automation/ui/memory_panel.h"
#include "board/board_document.h"
#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace vesk {

namespace {

bool openBoardHasRepo(const OpenBoard& board)
{
    const BoardDocument* d = board.document();
    return d && d->board().repo;
}

void closePanel(Overlays& overlays) { overlays.setOpen(Overlays::Studio::memory, false); }

// The host's view of the panel: a studio frame that also paints the panel's shadow.
class MemoryFrame : public StudioFrame {
public:
    MemoryFrame(Orchestration& orchestration, Overlays& overlays)
        : StudioFrame([o = &orchestration, flags = &overlays](StudioFrame* frame) -> QWidget* {
              // The zero timer puts the closing off until control is back in the event loop, so
              // the flag does not change while the frame is still making its panel. With the frame
              // as context, the call is dropped if the frame is destroyed first.
              if (!openBoardHasRepo(o->openBoard())) {
                  QTimer::singleShot(0, frame, [flags] { closePanel(*flags); });
                  return nullptr;
              }
              return new MemoryPanel(*o, MemoryStore::shared(), [flags] { closePanel(*flags); }, frame);
          })
    {
        // A board without a repository folder never shows the panel.
        OpenBoard& board = orchestration.openBoard();
        // Covers a board change while the panel is open, which the check at making time cannot
        // see. A hidden frame leaves the flag alone.
        connect(&board, &OpenBoard::documentChanged, this, [this, b = &board, flags = &overlays] {
            if (isVisible() && !openBoardHasRepo(*b))
                closePanel(*flags);
        });
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The shadow is measured from the panel's geometry, so there is nothing to paint without
        // one.
        if (!panel())
            return;
        // Black at 45 %, radius 30, 10 downwards: rings of falling opacity around the panel.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = QRectF(panel()->geometry()).translated(0, 10);
        constexpr int rings = 15;
        // Drawn from the largest to the smallest, and the filled shapes overlap, so the darkness
        // adds up towards the panel. At i = 8 the shape grows by 16 with corner radius 32 and
        // alpha 4; at i = 1 it grows by 2 with radius 18 and alpha 7.
        for (int i = rings; i >= 1; --i) {
            const double grow = 30.0 * i / rings;
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-grow, -grow, grow, grow), 16 + grow, 16 + grow);
            p.setBrush(QColor(0, 0, 0, int(255 * 0.45 / rings * (1.0 - double(i - 1) / rings))));
            p.drawPath(path);
        }
    }
};

} // namespace

namespace MemoryInstaller {

void installCards()
{
    TileContent::registerFactory(QStringLiteral("memory"), [](const Tile& tile, const CardContext& cards) -> QWidget* {
        // The card takes the orders by reference, so a context without them gets no card; connect
        // mode and overlays are pointers and may be null.
        if (!cards.orders)
            return nullptr;
        return new MemoryCardView(cards.document(), *cards.orders, tile.id, tile.cwd, MemoryStore::shared(),
                                  cards.orchestration ? &cards.orchestration->connectMode() : nullptr,
                                  cards.windowState ? &cards.windowState->overlays : nullptr);
    });
}

void install(OverlayHost* host, Orchestration& orchestration)
{
    installCards();
    host->setView(Overlays::Studio::memory, new MemoryFrame(orchestration, host->overlays()));
}

} // namespace MemoryInstaller

} // namespace vesk
