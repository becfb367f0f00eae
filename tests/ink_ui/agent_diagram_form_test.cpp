/*
 * Checks the form that asks a running agent for a diagram and the chip that shows while one is
 * awaited. A helper puts a tile with a session on the board and registers a terminal for it, which
 * is what the form offers as an agent. Sending the form records an awaited drawing in the shared
 * drawing state, keyed by its file path. The chip reads the same records, which its test writes
 * directly, and takes the agent's name from the consoles. The agents are added before the form is
 * built.
 */
#include "ui_kit/pill_button_style.h"
#include "ui_kit/vesk_button_style.h"
#include "ink/agent_diagram.h"
#include "ink/ui/agent_diagram_form.h"
#include "consoles/console_status.h"
#include "consoles/terminals.h"
#include "orders/orders.h"
#include "platform/terminal/terminal_session.h"
#include "support/orders_set.h"
#include "surface_fixture.h"

#include <QLabel>
#include <QPlainTextEdit>

namespace vesk::test {
namespace {

class AgentDiagramViewsTest : public SurfaceFixture {
protected:
    // Owns the sessions, while the orders table holds plain pointers to them. Each is allocated on
    // its own, so its address stays valid when the vector grows.
    std::vector<std::unique_ptr<TerminalSession>> terminals;
    // A console with an agent session and a running terminal, as the form offers them.
    QUuid claude(const std::optional<QString>& title)
    {
        // A card stands in for the console's tile (the canvas starts no program for it): only its
        // title and session count here.
        Tile t;
        t.kind = QStringLiteral("note");
        t.title = title.value_or(QString());
        t.sessionID = QUuid::createUuid();
        doc->edit([&](BoardDocument::Edit& e) { e.insert(t); });
        orders->consoles().follow(doc.get());
        // Keyed by the tile's id, not the session's; the same id is what the form later reports as
        // the chosen agent.
        orders.table.insert(t.id, terminals.emplace_back(std::make_unique<TerminalSession>()).get());
        return t.id;
    }
};

TEST_F(AgentDiagramViewsTest, TheFormOffersRunningClaudesAndReservesAPlaceForTheDiagram)
{
    {
        AgentDiagramForm empty(doc.get(), inkState, orders.orders, {});
        ASSERT_NE(empty.noAgentsNote(), nullptr);
        EXPECT_EQ(empty.noAgentsNote()->text(), QStringLiteral("No running Claude \u2014 add an agent to the board."));
        empty.what()->setPlainText(QStringLiteral("the modules"));
        // Text alone is not enough without an agent, and `send` refuses by itself too, not just
        // through the disabled button.
        EXPECT_FALSE(empty.drawButton()->isEnabled());
        EXPECT_FALSE(empty.send());
    }

    const QUuid zed = claude(QStringLiteral("Zed"));
    const QUuid untitled = claude(std::nullopt);
    // Drawn shapes are kept clear of.
    doc->setDrawings({QRectF(0, 0, 3000, 3000)});
    int closed = 0;
    AgentDiagramForm form(doc.get(), inkState, orders.orders, [&] { ++closed; });
    ASSERT_EQ(form.agentButtons().size(), 2);
    // The untitled console was added second but comes first, under the name "Claude", and is
    // chosen from the start. The buttons therefore do not follow the order of adding.
    EXPECT_EQ(form.agentButtons()[0]->text(), QStringLiteral("Claude"));
    EXPECT_EQ(form.agent(), untitled);
    form.agentButtons()[1]->click();
    EXPECT_EQ(form.agent(), zed);

    // Blank text counts as no text.
    form.what()->setPlainText(QStringLiteral("   "));
    EXPECT_FALSE(form.drawButton()->isEnabled());
    form.what()->setPlainText(QStringLiteral(" the modules"));
    ASSERT_TRUE(form.drawButton()->isEnabled());
    form.drawButton()->click();
    EXPECT_EQ(closed, 1);

    const QString path = QString::fromStdString(repo.path()) + QStringLiteral("/diagrams/diagram-1.excalidraw");
    ASSERT_TRUE(inkState.drawings().contains(path));
    const Ink::Drawing d = inkState.drawings().value(path);
    EXPECT_EQ(d.agent, zed);
    // The reserved area grown by 20 on every side must still miss the shapes, so the gap is at
    // least 20. Touching edges do not intersect: an area starting at x = 3020 grows to 3000 and
    // passes.
    EXPECT_FALSE(QRectF(d.target, AgentDiagram::kReservedSize).adjusted(-20, -20, 20, 20).intersects(QRectF(0, 0, 3000, 3000)));
    EXPECT_EQ(inkState.diagrams().board(path), boardId);

    // A second request while the first waits gets the next file.
    form.what()->setPlainText(QStringLiteral("the tables"));
    // Nothing here has drawn diagram-1 yet, so the name must count as taken because it is awaited,
    // not because a file exists.
    EXPECT_TRUE(form.send());
    EXPECT_TRUE(inkState.drawings().contains(
        QString::fromStdString(repo.path()) + QStringLiteral("/diagrams/diagram-2.excalidraw")));
}

TEST_F(AgentDiagramViewsTest, TheChipShowsWhileADiagramIsAwaited)
{
    DrawingChip chip(inkState, orders->consoles());
    EXPECT_FALSE(chip.wanted());
    int changes = 0;
    QObject::connect(&chip, &DrawingChip::wantedChanged, [&] { ++changes; });
    const QUuid agent = claude(std::nullopt);
    inkState.setDrawing(QStringLiteral("/r/diagrams/diagram-1.excalidraw"),
                             Ink::Drawing{agent, {}, std::nullopt, QDateTime::currentDateTimeUtc()});
    EXPECT_TRUE(chip.wanted());
    // A console without a title is called "Agent" here, though the form's button says "Claude".
    EXPECT_EQ(chip.text(), QStringLiteral("Agent is drawing a diagram\u2026"));
    doc->edit([&](BoardDocument::Edit& e) { e.rename(agent, QStringLiteral("Claude 2")); });
    EXPECT_EQ(chip.text(), QStringLiteral("Claude 2 is drawing a diagram\u2026"));
    inkState.removeDrawing(QStringLiteral("/r/diagrams/diagram-1.excalidraw"));
    EXPECT_FALSE(chip.wanted());
    // Once for appearing and once for going; the rename changed the text without raising the
    // signal.
    EXPECT_EQ(changes, 2);
}

} // namespace
} // namespace vesk::test
