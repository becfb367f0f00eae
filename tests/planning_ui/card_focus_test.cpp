// The keyboard handed into a card on the board the ways a user does it (a click into a field, Tab
// and Shift+Tab from the board, a wheel turn over a card and a click), on a board of several
// large cards. The cards' widgets share one focus chain; the keyboard ends inside one card whose
// proxy has the scene's focus, and no hand-over starts another (one that walked the shared chain
// went from card to card round the board until the stack ran out).
#include "app/install/calendar_installer.h"
#include "app/install/planning_installer.h"
#include "board/board_document.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_proxy.h"
#include "canvas/ui/tile_view.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "support/board_owners.h"
#include "support/wait.h"

#include <QApplication>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>
#include <memory>
#include <vector>

namespace vesk {
namespace {

// Drives a real board canvas with synthetic mouse, wheel and key events and reads back which card
// holds the keyboard. SetUp registers the card factories, opens the document on the board, exposes
// the window and only then inserts four heavy tiles, whose widgets reach the view through the
// bridge. The test sends its input to the view or its window rather than to a card, so focus
// travels by way of the scene and the cards' proxies. The helpers find a card again by tile id at
// each use, and the depth counter in TileProxy is shared static state that SetUp sets back last.
class CardFocus : public testing::Test {
protected:
    void SetUp() override
    {
        PlanningInstaller::install();
        CalendarInstaller::installCards();
        owners.orchestration.openBoard().setDocument(&doc);
        view.resize(1400, 900);
        view.show();
        // The window is made active before the cards arrive, because Qt gives keyboard focus only
        // inside an active window.
        QApplication::setActiveWindow(&view);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        bridge = std::make_unique<BoardCanvas>(owners.orchestration, owners.consoles, orders, &view);
        bridge->followOpenBoard();
        // Large cards side by side, each with a field that takes the keyboard.
        const QStringList kinds = {QStringLiteral("checklist"), QStringLiteral("kanban"), QStringLiteral("calendar"),
                                   QStringLiteral("checklist")};
        doc.edit([&](BoardDocument::Edit& e) {
            // Frames start at x = 20, 360, 700 and 1040, so cards 320 wide keep gaps of 20 and the
            // last one ends at 1360.
            for (int i = 0; i < kinds.size(); ++i) {
                Tile t;
                t.kind = kinds[i];
                t.title = kinds[i];
                t.frame = QRectF(20 + i * 340, 20, 320, 520);
                if (t.kind == QLatin1String("checklist")) {
                    Checklist c;
                    for (int n = 0; n < 5000; ++n)
                        c.items.push_back(Checklist::Item{QUuid::createUuid(), QStringLiteral("Item %1").arg(n), n % 3 == 0, std::nullopt});
                    t.checklist = c;
                } else if (t.kind == QLatin1String("kanban")) {
                    Kanban k;
                    // The cards are dealt out in turn, which needs a default Kanban to bring at
                    // least one column, as none is added here. The priorities run through 0 to 3
                    // the same way.
                    for (int n = 0; n < 5000; ++n)
                        k.columns[n % k.columns.size()].cards.push_back(
                            Kanban::Card{QUuid::createUuid(), QStringLiteral("Card %1").arg(n), QString(), std::nullopt, n % 4, false,
                                         std::nullopt, std::nullopt});
                    t.kanban = k;
                } else {
                    std::vector<CalendarEvent> events;
                    for (int n = 0; n < 2000; ++n) {
                        CalendarEvent ev;
                        ev.title = QStringLiteral("Event %1").arg(n);
                        // The days run from 30 before today to 29 after it, as n % 60 goes from 0
                        // to 59.
                        ev.day = Date::fromDateTime(QDateTime(QDate::currentDate().addDays(n % 60 - 30), QTime(0, 0)));
                        // Steps of 37 minutes wrap at 1440, so the start times scatter over the
                        // day: n = 39 gives 1443, which becomes 3.
                        ev.minutes = (n * 37) % (24 * 60);
                        events.push_back(ev);
                    }
                    t.events = events;
                }
                // The ids are kept in the order of the kinds, so tiles[1] is the kanban card and
                // tiles[0] and tiles[3] are the checklists.
                tiles.push_back(t.id);
                e.insert(t);
            }
        });
        // The edit alone does not promise widgets, so this polls until each tile has one. The test
        // body then uses card() without a null check.
        ASSERT_TRUE(test::waitFor([&] {
            for (const QUuid& id : tiles)
                if (!card(id))
                    return false;
            return true;
        })) << "the cards did not show";
        // Set back last, so that hand-overs made while the cards were being shown do not count
        // against the test.
        TileProxy::resetDeepestFocusHandOver();
    }
    void TearDown() override
    {
        // The bridge goes first, while the document it follows is still open. GoogleTest runs
        // TearDown after a failed SetUp too, and then the bridge may still be null, which reset()
        // accepts.
        bridge.reset();
        owners.orchestration.openBoard().setDocument(nullptr);
    }

    // Null while the tile has no view, or its view no content; the callers either wait for it or
    // skip that card.
    QWidget* card(const QUuid& id)
    {
        TileView* v = bridge->sync().tileView(id);
        return v ? v->contentWidget() : nullptr;
    }
    // The card that has the keyboard, if any: its proxy has the scene's focus, and the widget
    // that gets the keys in the window the cards share lies inside it.
    std::optional<QUuid> focusedCard()
    {
        QGraphicsItem* item = view.scene()->focusItem();
        for (const QUuid& id : tiles) {
            QWidget* c = card(id);
            if (!c || !item || item != c->graphicsProxyWidget())
                continue;
            // The cards share one window and so one focus widget, which may lie in another card
            // than the one whose proxy has the scene's focus.
            QWidget* keys = c->window()->focusWidget();
            // The first card whose proxy matches settles the answer: if the keys are elsewhere the
            // result is empty, and no later card is tried.
            return keys && (keys == c || c->isAncestorOf(keys)) ? std::optional<QUuid>(id) : std::nullopt;
        }
        return std::nullopt;
    }
    // Where the keyboard is, for a failure.
    std::string describeFocus()
    {
        QGraphicsItem* item = view.scene()->focusItem();
        // Both indices stay -1 when no card matches; two different numbers show the scene and the
        // window disagreeing.
        int proxyOf = -1, keysIn = -1;
        QWidget* keys = nullptr;
        for (int i = 0; i < int(tiles.size()); ++i) {
            QWidget* c = card(tiles[i]);
            if (!c)
                continue;
            keys = c->window()->focusWidget();
            if (item && item == c->graphicsProxyWidget())
                proxyOf = i;
            if (keys && (keys == c || c->isAncestorOf(keys)))
                keysIn = i;
        }
        return QStringLiteral("scene focus: %1 (card %2); keys: %3 in card %4; focus widget %5")
            .arg(item ? QString::fromLatin1(typeid(*item).name()) : QStringLiteral("none"))
            .arg(proxyOf)
            .arg(keys ? QString::fromLatin1(keys->metaObject()->className()) : QStringLiteral("none"))
            .arg(keysIn)
            .arg(QApplication::focusWidget() ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                                             : QStringLiteral("none"))
            .toStdString();
    }
    // Goes by way of global coordinates, since the widget lives in the scene and not among the
    // viewport's children.
    QPoint onViewport(QWidget* w) const { return view.viewport()->mapFromGlobal(w->mapToGlobal(w->rect().center())); }
    // The point, 30 pixels in from the bottom right corner, has to stay clear of the cards for the
    // click to count as one on the board.
    void clickBoard() { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(view.viewport()->width() - 30, view.viewport()->height() - 30)); }
    void wheelOver(QWidget* w)
    {
        const QPoint at = onViewport(w);
        // An angle delta of -240 is two ordinary wheel notches of 120 towards the user.
        QWheelEvent e(QPointF(at), QPointF(view.viewport()->mapToGlobal(at)), QPoint(), QPoint(0, -240), Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.viewport(), &e);
    }
    // The key goes to the native window, not to a chosen widget, so Qt itself picks the receiver
    // and Tab takes its normal path.
    void keyToWindow(int key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(view.windowHandle(), Qt::Key(key), mods); }

    BoardDocument doc{Board{}};
    test::BoardOwners owners;
    TerminalTable terminals;
    Orders orders{terminals};
    CanvasView view;
    std::unique_ptr<BoardCanvas> bridge;
    std::vector<QUuid> tiles;
};

TEST_F(CardFocus, TheKeyboardHandedIntoACardStaysInThatCard)
{
    // Finds the card's first line edit afresh at each call.
    const auto field = [&](int i) { return card(tiles[i])->findChild<QLineEdit*>(); };
    ASSERT_NE(field(0), nullptr);
    // The ways run in this order on one board, each from the focus the last one left: the two Tab
    // ways "in the field" rely on the click before them.
    const struct Way {
        const char* what;
        std::function<void()> act;
    } ways[] = {
        {"a click into a card's field", [&] { QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onViewport(field(3))); }},
        {"Shift+Tab in the field", [&] { keyToWindow(Qt::Key_Tab, Qt::ShiftModifier); }},
        {"Tab in the field", [&] { keyToWindow(Qt::Key_Tab); }},
        {"Shift+Tab from the board", [&] {
             clickBoard();
             keyToWindow(Qt::Key_Tab, Qt::ShiftModifier);
         }},
        {"Tab from the board", [&] {
             clickBoard();
             keyToWindow(Qt::Key_Tab);
         }},
        {"a wheel turn over a card, then a click into it", [&] {
             wheelOver(card(tiles[1]));
             QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, onViewport(field(0)));
         }},
        {"Shift+Tab twice from the board", [&] {
             clickBoard();
             keyToWindow(Qt::Key_Tab, Qt::ShiftModifier);
             keyToWindow(Qt::Key_Tab, Qt::ShiftModifier);
         }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        way.act();
        QCoreApplication::processEvents();
        EXPECT_TRUE(focusedCard()) << "the keyboard is not inside a card whose proxy has the scene's focus: " << describeFocus();
        // The counter is not set back between the ways, so a chain started by one of them also
        // fails those that follow.
        EXPECT_LE(TileProxy::deepestFocusHandOver(), 1) << "a focus hand-over started another";
    }
}

} // namespace
} // namespace vesk
