#include "automation/ui/memory_views.h"

#include "app/overlays.h"
#include "app/ui/overlay_host.h"
#include "automation/project_memory.h"
#include "automation/ui/memory_card_view.h"
#include "automation/ui/memory_panel.h"
#include "board/board_document.h"
#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"

#include <QHideEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

bool openBoardHasRepo()
{
    const BoardDocument* d = Orchestration::shared().document();
    return d && d->board().repo;
}

void closePanel() { Overlays::shared().setOpen(Overlays::Studio::memory, false); }

// The host's view of the panel: an inset frame that makes the panel when it is shown, drops
// it when it is hidden, and paints the panel's shadow.
class MemoryFrame : public QWidget {
public:
    MemoryFrame()
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(84, 64, 84, 24);
        // A board without a repository folder never shows the panel.
        connect(&Orchestration::shared(), &Orchestration::documentChanged, this, [this] { followBoard(); });
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QWidget::showEvent(event);
        if (!m_panel)
            make();
    }
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (event->spontaneous() || !m_panel)
            return;
        // Later: the hide may come from inside the panel (its close button).
        m_panel->hide();
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!m_panel)
            return;
        // Black at 45 %, radius 30, 10 downwards: rings of falling opacity around the panel.
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        const QRectF r = QRectF(m_panel->geometry()).translated(0, 10);
        constexpr int rings = 15;
        for (int i = rings; i >= 1; --i) {
            const double grow = 30.0 * i / rings;
            QPainterPath path;
            path.addRoundedRect(r.adjusted(-grow, -grow, grow, grow), 16 + grow, 16 + grow);
            p.setBrush(QColor(0, 0, 0, int(255 * 0.45 / rings * (1.0 - double(i - 1) / rings))));
            p.drawPath(path);
        }
    }

private:
    void followBoard()
    {
        if (!isVisible())
            return;
        if (!openBoardHasRepo())
            closePanel();
    }
    void make()
    {
        if (!openBoardHasRepo()) {
            QTimer::singleShot(0, this, [] { closePanel(); });
            return;
        }
        m_panel = new MemoryPanel(MemoryStore::shared(), [] { closePanel(); }, this);
        layout()->addWidget(m_panel);
        m_panel->setFocus();
    }

    QPointer<QWidget> m_panel;
};

} // namespace

namespace MemoryViews {

void installCards()
{
    TileContent::registerFactory(QStringLiteral("memory"), [](const Tile& tile) -> QWidget* {
        return new MemoryCardView(Orchestration::shared().document(), tile.id, tile.cwd, MemoryStore::shared());
    });
}

void install(OverlayHost* host)
{
    installCards();
    host->setView(Overlays::Studio::memory, new MemoryFrame);
    // A check's message goes to the repository of the board open when the check ends.
    MemoryStore::shared().messageRepo = []() -> std::optional<QUrl> {
        const BoardDocument* d = Orchestration::shared().document();
        return d ? d->board().repo : std::nullopt;
    };
}

} // namespace MemoryViews

} // namespace vesk
