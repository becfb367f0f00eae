// The shared drawing state: defaults, notifications only on change, the markup requests.
#include "ink/ink_state.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// GoogleTest builds a new fixture for each test, so every test starts with an untouched state and
// none sees another's changes.
class InkState : public ::testing::Test {
protected:
    Ink ink;
};

TEST_F(InkState, StartsAtItsDefaults)
{
    EXPECT_EQ(ink.tool(), QStringLiteral("selection"));
    EXPECT_EQ(ink.selection(), 0);
    EXPECT_FALSE(ink.selectedImage());
    EXPECT_FALSE(ink.marking());
    EXPECT_EQ(ink.markTool(), QStringLiteral("arrow"));
    EXPECT_EQ(ink.markColor(), QStringLiteral("#e03131"));
    EXPECT_EQ(ink.markWidth(), 2);
    EXPECT_TRUE(ink.drawings().isEmpty());
}

TEST_F(InkState, NotifiesOnlyOnChangeButEveryDrawingsWrite)
{
    // The first seven calls set the values that are already there, so they must match the defaults
    // checked in the test above. If a default changes, change it here too, or the count is no
    // longer 0.
    QSignalSpy changed(&ink, &Ink::changed);
    ink.setTool(QStringLiteral("selection"));
    ink.setSelection(0);
    ink.setSelectedImage(std::nullopt);
    ink.setMarking(false);
    ink.setMarkTool(QStringLiteral("arrow"));
    ink.setMarkColor(QStringLiteral("#e03131"));
    ink.setMarkWidth(2);
    EXPECT_EQ(changed.count(), 0);

    ink.setTool(QStringLiteral("ellipse"));
    ink.setSelectedImage(QStringLiteral("img"));
    ink.setMarkWidth(4);
    // One notification for each of the three real changes.
    EXPECT_EQ(changed.count(), 3);

    const Ink::Drawing d{QUuid::createUuid(), QPointF(1, 2), std::nullopt, QDateTime::currentDateTimeUtc()};
    ink.setDrawing(QStringLiteral("/r/diagrams/diagram-1.excalidraw"), d);
    ink.setDrawing(QStringLiteral("/r/diagrams/diagram-1.excalidraw"), d);  // same value: still notifies
    ink.setDrawingModified(QStringLiteral("/r/diagrams/diagram-1.excalidraw"), d.started);
    // The three from before, two for the identical writes and one for the modification time: 3 + 2
    // + 1 = 6.
    EXPECT_EQ(changed.count(), 6);
    EXPECT_EQ(ink.drawings().value(QStringLiteral("/r/diagrams/diagram-1.excalidraw")).modified, d.started);
}

// Markup requests and a tool the application chooses are announced, the tool also when already
// set; one the editor chose itself is not.
TEST_F(InkState, MarkupRequestsAndToolChoicesAreAnnounced)
{
    // `ink` belongs to the fixture and outlives the lists below, which the handlers capture by
    // reference. Tying the connections to this local object cuts them when the test body ends.
    QObject context;
    struct Markup {
        QString fn;
        QVariantList args;
    };
    std::vector<Markup> markups;
    QStringList tools;
    QObject::connect(&ink, &Ink::markupRequested, &context,
                     [&](const QString& fn, const QVariantList& args) { markups.push_back({fn, args}); });
    QObject::connect(&ink, &Ink::toolChosen, &context, [&](const QString& t) { tools << t; });

    // Sends the current mark tool, colour and width as one request, here the defaults, through the
    // same signal that `markup` uses.
    ink.applyMarkTool();
    ink.markup(QStringLiteral("veskMarkupClear"));
    ASSERT_EQ(markups.size(), 2u);
    EXPECT_EQ(markups[0].fn, QStringLiteral("veskMarkupTool"));
    EXPECT_EQ(markups[0].args, (QVariantList{QStringLiteral("arrow"), QStringLiteral("#e03131"), 2}));
    EXPECT_EQ(markups[1].fn, QStringLiteral("veskMarkupClear"));
    EXPECT_EQ(markups[1].args, QVariantList{});

    // Changes the tool without announcing it: "freedraw" is absent from the list checked below,
    // while the repeated "diamond" is there twice.
    ink.setTool(QStringLiteral("freedraw"));
    ink.chooseTool(QStringLiteral("diamond"));
    ink.chooseTool(QStringLiteral("diamond"));
    EXPECT_EQ(ink.tool(), QStringLiteral("diamond"));
    EXPECT_EQ(tools, (QStringList{QStringLiteral("diamond"), QStringLiteral("diamond")}));
}

} // namespace
