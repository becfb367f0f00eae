// The orchestrator card's members list on the canvas, used with the pointer moving over the
// view: the row under the pointer shows its actions, also after the rows were built again under
// a resting pointer, and no row keeps them once the pointer is elsewhere.
#include "canvas_fixture.h"

#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_status.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/orchestrator_card.h"

#include <QCursor>
#include <QGraphicsProxyWidget>
#include <QLineEdit>

namespace vesk::test {
namespace orchestrator_rows {

class OrchestratorRows : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        TileContent::registerFactory(QStringLiteral("orchestrator"), [](const Tile& t, const CardContext& cards) -> QWidget* {
            return cards.orchestration && cards.orders ? new OrchestratorCard(*cards.orchestration, *cards.orders, t.id)
                                                       : nullptr;
        });
        owners.orchestration.openBoard().setDocument(doc.get());
        Tile one = cardTile(QStringLiteral("Claude 1"), QRectF(1500, 100, 300, 200), QStringLiteral("claude"));
        Tile two = cardTile(QStringLiteral("Claude 2"), QRectF(1500, 400, 300, 200), QStringLiteral("claude"));
        first = one.id;
        second = two.id;
        Tile o = cardTile(QStringLiteral("Orchestrator 1"), QRectF(1000, 100, 360, 440), QStringLiteral("orchestrator"));
        o.links = std::vector<QUuid>{first, second};
        orchestrator = o.id;
        doc->edit([&](BoardDocument::Edit& e) {
            e.insert(one, BoardDocument::Edit::Arrival::quiet);
            e.insert(two, BoardDocument::Edit::Arrival::quiet);
            e.insert(o, BoardDocument::Edit::Arrival::quiet);
        });
        view->setViewport(QPointF(900, 0), 1);
    }
    void TearDown() override
    {
        TileContent::registerFactory(QStringLiteral("orchestrator"), {});
        owners.orchestration.openBoard().setDocument(nullptr);
        CanvasFixture::TearDown();
    }

    OrchestratorCard* card() const
    {
        TileView* tile = bridge->sync().tileView(orchestrator);
        return tile ? qobject_cast<OrchestratorCard*>(tile->contentWidget()) : nullptr;
    }
    // The point of the view over the middle of `widget` of the card.
    QPoint over(const QWidget* widget) const
    {
        OrchestratorCard* c = card();
        QGraphicsProxyWidget* proxy = c ? c->graphicsProxyWidget() : nullptr;
        if (!proxy)
            return {};
        return view->mapFromScene(proxy->mapToScene(QPointF(widget->mapTo(c, widget->rect().center()))));
    }
    // The console's row in the list on show (a list built again goes later).
    QWidget* row(const QUuid& tile) const
    {
        OrchestratorCard* c = card();
        if (!c)
            return nullptr;
        for (QWidget* r : c->findChildren<QWidget*>(QStringLiteral("agent:") + tile.toString()))
            if (r->isVisible())
                return r;
        return nullptr;
    }
    // Whether the console's row shows its hover actions (its Show button).
    bool showsActions(const QUuid& tile) const
    {
        QWidget* r = row(tile);
        if (!r)
            return false;
        for (QWidget* b : r->findChildren<QWidget*>())
            if (b->toolTip() == QLatin1String("Show") && b->isVisibleTo(r))
                return true;
        return false;
    }
    // Moves the pointer to `pos` of the view in a few steps, as a hand does.
    void moveTo(QPoint pos)
    {
        drag(pos, Qt::NoButton);
        QCoreApplication::processEvents();
    }

    QUuid first, second, orchestrator;
};

TEST_F(OrchestratorRows, OnlyTheRowUnderThePointerShowsItsActions)
{
    ASSERT_TRUE(waitFor([&] { return card() && row(first) && row(first)->isVisible(); }));

    // Onto the first row: it shows its actions once the card has built its rows again.
    moveTo(over(row(first)));
    ASSERT_TRUE(waitFor([&] { return showsActions(first); })) << "no actions under the pointer";
    EXPECT_FALSE(showsActions(second));

    // A status change builds the rows again under the resting pointer; the pointer then goes
    // straight to the input: no row keeps its actions.
    QWidget* list = card()->middleWidget();
    orders.consoles().setStatus({{second, AgentStatus::working}});
    ASSERT_TRUE(waitFor([&] { return card()->middleWidget() != list && row(second); })) << "not built again";
    moveTo(over(card()->input()));
    EXPECT_TRUE(waitFor([&] { return !card()->hovered() && !showsActions(first) && !showsActions(second); }))
        << "a row the pointer left keeps its actions";

    // Over the second row, rebuilt again, then off the tile in one step.
    ASSERT_TRUE(waitFor([&] { return row(second) != nullptr; }));
    moveTo(over(row(second)));
    ASSERT_TRUE(waitFor([&] { return showsActions(second); }));
    list = card()->middleWidget();
    orders.consoles().setStatus({{second, AgentStatus::ready}});
    ASSERT_TRUE(waitFor([&] { return card()->middleWidget() != list && row(second) && showsActions(second); }));
    moveTo(at(QPointF(950, 700)));
    EXPECT_TRUE(waitFor([&] { return !card()->hovered() && !showsActions(second); }))
        << "the row keeps its actions after the pointer left the tile";
}

// The pointer rests over the list while the rows move under it (the list scrolled by the wheel,
// the board zoomed from the menu): the row under the pointer shows its actions, and no other.
TEST_F(OrchestratorRows, TheActionsFollowTheRowsMovingUnderARestingPointer)
{
    std::vector<QUuid> links{first, second};
    doc->edit([&](BoardDocument::Edit& e) {
        for (int i = 3; i <= 10; ++i) {
            Tile t = cardTile(QStringLiteral("Claude %1").arg(i), QRectF(2000, 100 + 250 * i, 300, 200), QStringLiteral("claude"));
            links.push_back(t.id);
            e.insert(t, BoardDocument::Edit::Arrival::quiet);
        }
    });
    doc->editTile(orchestrator, BoardDocument::Part::links, [&](Tile& t) { t.links = links; });
    ASSERT_TRUE(waitFor([&] { return card() && row(links.back()) != nullptr; }));
    // The row whose rectangle holds the pointer now, if any.
    const auto under = [&]() -> std::optional<QUuid> {
        OrchestratorCard* c = card();
        const QPoint p = view->viewport()->mapFromGlobal(QCursor::pos());
        const QPointF local = c->graphicsProxyWidget()->mapFromScene(view->mapToScene(p));
        for (const QUuid& id : links)
            if (QWidget* r = row(id); r && QRect(r->mapTo(c, QPoint(0, 0)), r->size()).contains(local.toPoint())
                                      && c->middleWidget()->geometry().contains(local.toPoint()))
                return id;
        return std::nullopt;
    };
    const auto followed = [&] {
        const std::optional<QUuid> now = under();
        return card()->hovered() == now && (!now || showsActions(*now));
    };

    // The pointer comes to rest on the second row.
    const QPoint rest = over(row(second));
    QCursor::setPos(view->viewport()->mapToGlobal(rest));
    moveTo(rest);
    ASSERT_TRUE(waitFor([&] { return showsActions(second); })) << "no actions under the pointer";

    // The wheel scrolls the list under it by a few rows.
    wheel(rest, QPoint(0, -240));
    ASSERT_NE(under(), std::optional<QUuid>(second)) << "the list did not scroll";
    EXPECT_TRUE(waitFor(followed)) << "the actions stayed on the row the list took away";

    // The board zooms about its middle: the rows move away from the pointer.
    view->setViewport(view->origin(), 1.25);
    EXPECT_TRUE(waitFor(followed)) << "the actions stayed where the pointer was before the zoom";
    view->setViewport(view->origin() + QPointF(0, 60), 1.25);
    EXPECT_TRUE(waitFor(followed)) << "the actions stayed where the pointer was before the board moved";
}

} // namespace orchestrator_rows
} // namespace vesk::test
