// The orchestrator card on the canvas, used with real clicks through the view: a console row's
// Stop session button. The question the button asks comes up once the click is over, in the
// application's alert, and is answered as a user would (each button, Esc, Return); the card
// that rebuilt its rows meanwhile keeps working.
#include "canvas_fixture.h"

#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_status.h"
#include "orchestration/orchestration.h"
#include "orchestration/ui/orchestrator_card.h"
#include "orders/delivery.h"
#include "platform/terminal/terminal_session.h"
#include "support/alerts.h"
#include "ui_kit/alert_prompts.h"

#include <QContextMenuEvent>
#include <QGraphicsProxyWidget>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVariantAnimation>
#include <QWindow>

#include <algorithm>

namespace vesk::test {
namespace orchestrator_clicks {

class OrchestratorClicks : public CanvasFixture {
protected:
    void SetUp() override
    {
        CanvasFixture::SetUp();
        TileContent::registerFactory(QStringLiteral("orchestrator"), [](const Tile& t, const CardContext& cards) -> QWidget* {
            return cards.orchestration && cards.orders ? new OrchestratorCard(*cards.orchestration, *cards.orders, t.id)
                                                       : nullptr;
        });
        owners.orchestration.openBoard().setDocument(doc.get());
        // A console whose program runs until it is stopped, wired to an orchestrator beside it.
        Tile console = cardTile(QStringLiteral("Claude 1"), QRectF(1500, 100, 640, 420), QStringLiteral("claude"));
        console.command = QStringLiteral("cat"); // what the canvas's own console of the tile runs
        agent = console.id;
        Tile o = cardTile(QStringLiteral("Orchestrator 1"), QRectF(1000, 100, 360, 440), QStringLiteral("orchestrator"));
        o.links = std::vector<QUuid>{agent};
        orchestrator = o.id;
        doc->edit([&](BoardDocument::Edit& e) {
            e.insert(console);
            e.insert(o);
        });
        ASSERT_TRUE(runs());
        orders.consoles().follow(doc.get());
        orders.delivery().setPrompts(&alerts);
        // The new tiles glide into view; the test's own viewport is set once that is over.
        ASSERT_TRUE(waitFor([&] {
            const auto animations = view->findChildren<QVariantAnimation*>();
            return std::none_of(animations.begin(), animations.end(),
                                [](QVariantAnimation* a) { return a->state() == QAbstractAnimation::Running; });
        }));
        view->setViewport(QPointF(900, 0), 1);
    }
    void TearDown() override
    {
        orders.delivery().setPrompts(nullptr);
        if (VeskAlert* left = shownAlert())
            left->done(QDialog::Rejected);
        terminals.clear();
        TileContent::registerFactory(QStringLiteral("orchestrator"), {});
        owners.orchestration.openBoard().setDocument(nullptr);
        CanvasFixture::TearDown();
    }

    OrchestratorCard* card() const
    {
        TileView* tile = bridge->sync().tileView(orchestrator);
        return tile ? qobject_cast<OrchestratorCard*>(tile->contentWidget()) : nullptr;
    }
    // The console's row in the members list.
    QWidget* row() const
    {
        OrchestratorCard* c = card();
        return c ? c->findChild<QWidget*>(QStringLiteral("agent:") + agent.toString()) : nullptr;
    }
    // The point of the view over `local` of a widget of the card.
    QPoint over(const QWidget* widget, QPoint local) const
    {
        OrchestratorCard* c = card();
        QGraphicsProxyWidget* proxy = c ? c->graphicsProxyWidget() : nullptr;
        if (!proxy)
            return {};
        return view->mapFromScene(proxy->mapToScene(QPointF(widget->mapTo(c, local))));
    }
    // Moves the pointer over the console's row; answers the row's Stop session button once it
    // shows.
    QToolButton* hoverStop()
    {
        QWidget* r = nullptr;
        if (!waitFor([&] { return (r = row()) != nullptr && r->isVisible(); }))
            return nullptr;
        const QPoint at = over(r, QPoint(20, r->height() / 2));
        QTest::mouseMove(view->viewport(), at);
        drag(at, Qt::NoButton);
        QToolButton* stop = nullptr;
        waitFor([&] {
            QWidget* now = row();
            if (!now)
                return false;
            for (QToolButton* b : now->findChildren<QToolButton*>())
                if (b->toolTip() == QLatin1String("Stop session") && b->isVisible())
                    stop = b;
            return stop != nullptr;
        });
        return stop;
    }

    // The answers, given to the alert as a user gives them.
    struct Reply {
        const char* name;
        std::function<void(VeskAlert*)> give;
        bool stops;
    };
    static std::vector<Reply> replies()
    {
        return {
            {"Stop", [](VeskAlert* a) { answerAlert(a, QStringLiteral("Stop")); }, true},
            {"Cancel", [](VeskAlert* a) { answerAlert(a, QStringLiteral("Cancel")); }, false},
            {"Esc", [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Escape); }, false},
            {"Return", [](VeskAlert* a) { QTest::keyClick(a, Qt::Key_Return); }, true},
        };
    }

    // Answers the alert with `answer` as soon as it is up, wherever the test is waiting then;
    // the question's texts are kept.
    void answerWhenAsked(const Reply& answer)
    {
        asked.clear();
        answering = std::make_unique<QTimer>();
        QObject::connect(answering.get(), &QTimer::timeout, [this, give = answer.give] {
            VeskAlert* alert = shownAlert();
            if (!alert || !asked.isEmpty())
                return;
            asked = {alert->messageText(), alert->informativeText()};
            for (QPushButton* b : alert->buttons())
                asked << b->text();
            // The pointer goes over to the alert: the row it was on is left, and the card
            // rebuilds its rows without the hover actions.
            drag(QPoint(5, 5), Qt::NoButton);
            QCoreApplication::processEvents();
            give(alert);
        });
        answering->start(20);
    }

    // The console's program runs (started again after a stop), and the card shows it so.
    bool runs()
    {
        if (!session || !session->isRunning()) {
            session = std::make_unique<TerminalSession>();
            session->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("echo ready; exec sleep 300")},
                           {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm")});
            terminals.insert(agent, session.get());
        }
        if (!waitFor([&] { return session->visibleLines().join('\n').contains("ready"); }, 30000))
            return false;
        if (OrchestratorCard* c = card())
            c->refresh();
        return true;
    }
    // The session ended after an answer that stops it, and runs on after any other.
    void expectOutcome(const Reply& answer)
    {
        if (answer.stops) {
            EXPECT_TRUE(waitFor([&] { return !session->isRunning(); })) << "the session runs on";
            return;
        }
        drain();
        EXPECT_TRUE(session->isRunning()) << "the session stopped";
    }
    static QStringList question()
    {
        return {QStringLiteral("Stop the Claude 1 session?"),
                QStringLiteral("The agent process will stop; the tile stays on the board and the conversation can be "
                               "resumed."),
                QStringLiteral("Stop"), QStringLiteral("Cancel")};
    }

    AlertPrompts alerts;
    std::unique_ptr<TerminalSession> session;
    QUuid agent, orchestrator;
    QStringList asked;
    std::unique_ptr<QTimer> answering;
};

// The row's ■ pressed and released through the view: the question comes after the click, and
// only "Stop" (or Return) ends the session; the card goes on working after every answer.
TEST_F(OrchestratorClicks, StopSessionFromTheRowsButtonAnswersEachWay)
{
    ASSERT_TRUE(card());
    for (const Reply& answer : replies()) {
        SCOPED_TRACE(answer.name);
        ASSERT_TRUE(runs());
        QPointer<QToolButton> stop = hoverStop();
        ASSERT_TRUE(stop);
        const QPoint at = over(stop, stop->rect().center());
        answerWhenAsked(answer);
        QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        ASSERT_TRUE(waitFor([&] { return !asked.isEmpty(); })) << "no question came up";
        EXPECT_EQ(asked, question());
        ASSERT_TRUE(waitFor([&] { return shownAlert() == nullptr; }));
        answering.reset();
        expectOutcome(answer);
        // The card is alive and rebuilds its rows.
        ASSERT_TRUE(card());
        card()->refresh();
        EXPECT_TRUE(row());
        EXPECT_TRUE(doc->tile(agent));
    }
}

// The console's status changes while ■ is held down (an agent's status changes at any time): the
// list the button is in is not built again under the press, and the release still clicks it;
// the list shows the new status once the button is let go.
TEST_F(OrchestratorClicks, StopSessionClickSurvivesAStatusChangeUnderThePress)
{
    ASSERT_TRUE(card());
    QPointer<QToolButton> stop = hoverStop();
    ASSERT_TRUE(stop);
    const QPoint at = over(stop, stop->rect().center());
    const Reply cancel = replies()[1];
    answerWhenAsked(cancel);
    QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(stop && stop->isDown()) << "the press did not reach the button";
    orders.consoles().setStatus({{agent, AgentStatus::working}});
    // The event loop goes round while the button is held, as between a hand's press and release:
    // the card's refresh on the status change and what it leaves for later are done.
    bool turned = false;
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, [&] { turned = true; }); });
    ASSERT_TRUE(waitFor([&] { return turned; }));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseRelease(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_TRUE(waitFor([&] { return !asked.isEmpty(); })) << "the click was lost";
    EXPECT_EQ(asked, question());
    ASSERT_TRUE(waitFor([&] { return shownAlert() == nullptr; }));
    answering.reset();
    expectOutcome(cancel);
    // Let go, the list caught up with the status: the row offers to interrupt the turn.
    card()->setHovered(agent);
    EXPECT_TRUE(waitFor([&] {
        QWidget* r = row();
        if (!r)
            return false;
        const auto buttons = r->findChildren<QToolButton*>();
        return std::any_of(buttons.begin(), buttons.end(),
                           [](QToolButton* b) { return b->toolTip() == QLatin1String("Interrupt turn"); });
    })) << "the list kept the old status";
}

// The first right click on a row, with the card not focused: the window not yet active (a fresh
// start, where the window system activates it on the press) or just back from a question in a
// window of its own. It opens the row's menu as the next one does.
TEST_F(OrchestratorClicks, TheFirstRightClickOnARowOpensItsMenu)
{
    ASSERT_TRUE(card());
    QWidget* r = nullptr;
    ASSERT_TRUE(waitFor([&] { return (r = row()) != nullptr && r->isVisible(); }));
    QWindow* window = view->window()->windowHandle();
    ASSERT_TRUE(window);
    QWidget elsewhere;
    elsewhere.resize(200, 100);
    elsewhere.show();
    const struct {
        const char* state;
        std::function<void()> reach;
    } cases[] = {
        {"the window not active", [&] { QApplication::setActiveWindow(&elsewhere); }},
        {"the window active, nothing of the card focused",
         [&] {
             QApplication::setActiveWindow(view.get());
             view->setFocus();
             view->scene()->clearFocus();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        c.reach();
        ASSERT_TRUE(waitFor([&] { return (r = row()) != nullptr && r->isVisible(); }));
        ASSERT_FALSE(card()->graphicsProxyWidget()->hasFocus());
        const QPoint at = view->viewport()->mapTo(view->window(), over(r, QPoint(60, r->height() / 2)));
        QTest::mouseMove(window, at);
        QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
        QMenu* menu = nullptr;
        ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
            << "no menu opened";
        EXPECT_EQ(menu->actions().value(0) ? menu->actions().value(0)->text() : QString(), QStringLiteral("Show"));
        menu->close();
        ASSERT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
    }
}

// A right click on a console's row, pressed and released through the view's window as the
// window system gives it: the row's menu opens as a window of its own with the row's actions, and
// the chosen action acts after the click on the board as it is then, by the tile's id.
TEST_F(OrchestratorClicks, RowMenuOpensFromARightClickAndActsOnTheLiveBoard)
{
    ASSERT_TRUE(card());
    QWidget* r = nullptr;
    ASSERT_TRUE(waitFor([&] { return (r = row()) != nullptr && r->isVisible(); }));
    QWindow* window = view->window()->windowHandle();
    ASSERT_TRUE(window);
    const QPoint at = view->viewport()->mapTo(view->window(), over(r, QPoint(60, r->height() / 2)));
    QTest::mouseMove(window, at);
    QTest::mousePress(window, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(window, Qt::RightButton, Qt::NoModifier, at);
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }))
        << "no menu opened";
    EXPECT_TRUE(menu->isWindow());
    EXPECT_EQ(menu->graphicsProxyWidget(), nullptr) << "the menu is drawn inside the scene";
    QStringList texts;
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Show"), QStringLiteral("Restart session"),
                                  QStringLiteral("Stop session"), QStringLiteral("-"),
                                  QStringLiteral("Disconnect from orchestrator"), QStringLiteral("Close tile")}));

    // The rows are rebuilt while the menu is open; the choice still reaches the console's tile.
    card()->setHovered(agent);
    card()->refresh();
    QAction* disconnect = nullptr;
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String("Disconnect from orchestrator"))
            disconnect = a;
    ASSERT_TRUE(disconnect);
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(disconnect).center());
    EXPECT_TRUE(waitFor([&] {
        const Tile* o = doc->tile(orchestrator);
        return o && o->links && std::find(o->links->begin(), o->links->end(), agent) == o->links->end();
    })) << "the console is still wired";
    EXPECT_TRUE(waitFor([&] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(doc->tile(agent));
}

} // namespace orchestrator_clicks
} // namespace vesk::test
