// The bridge's own rules: reading messages, data URLs, the view mapping, which clicks the layer
// takes, image sizes, file names, navigations and the scripts that call the page.
#include "ink/ink_protocol.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Wraps the text in a list because a JSON document is parsed here only with an array or object at
// the top; this way a bare `null` works too. Text that does not parse gives an undefined value.
QJsonValue json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray("[") + text + "]").array().at(0);
}

TEST(InkProtocol, MessageTypesRoundTripAndUnknownOnesAreNone)
{
    // Relies on the enum running without gaps from 0 to `png`. A type added after `png` is not
    // covered until this bound moves.
    for (int i = 0; i <= int(ink::PageMessage::png); ++i) {
        const auto type = ink::PageMessage(i);
        EXPECT_EQ(ink::pageMessageType(ink::pageMessageName(type)), type);
    }
    EXPECT_FALSE(ink::pageMessageType(QStringLiteral("Ready")));
    EXPECT_FALSE(ink::pageMessageType(QStringLiteral("veskLoad")));
    // Pins the size of the function list, so adding or removing a page function means changing
    // this number as well.
    EXPECT_EQ(ink::pageFunctions().size(), 16);
}

TEST(InkProtocol, RectanglesInMessages)
{
    // An entry that is not a number reads as 0 and the rectangle is kept: [5,"x",7,8] becomes (5,
    // 0, 7, 8). A list that is too short loses only itself, while an element that is no list at
    // all empties the whole result, including the good rectangle before it.
    EXPECT_EQ(ink::rectsFrom(json(R"([[1,2,3,4],[5,"x",7,8]])")),
              (QList<QRectF>{QRectF(1, 2, 3, 4), QRectF(5, 0, 7, 8)}));
    EXPECT_EQ(ink::rectsFrom(json(R"([[1,2,3]])")), QList<QRectF>{});  // too short: skipped
    EXPECT_EQ(ink::rectsFrom(json(R"([[1,2,3,4], 5])")), QList<QRectF>{});  // not a list of lists
    EXPECT_EQ(ink::rectsFrom(json(R"({"a":1})")), QList<QRectF>{});
    EXPECT_EQ(ink::rectsFrom(QJsonValue()), QList<QRectF>{});

    // A single rectangle needs exactly four numbers; three or five give nothing.
    EXPECT_EQ(ink::rectFrom(json("[1,2,3,4]")), QRectF(1, 2, 3, 4));
    EXPECT_FALSE(ink::rectFrom(json("[1,2,3]")));
    EXPECT_FALSE(ink::rectFrom(json("[1,2,3,4,5]")));
    EXPECT_FALSE(ink::rectFrom(json("null")));
}

TEST(InkProtocol, DataUrls)
{
    EXPECT_EQ(ink::decodeDataUrl(QStringLiteral("data:image/png;base64,aGk=")), QByteArray("hi"));
    // What stands before the comma is not checked, so even "aGk=" passes as a header.
    EXPECT_EQ(ink::decodeDataUrl(QStringLiteral("aGk=,aGk=")), QByteArray("hi"));  // after the first ","
    EXPECT_FALSE(ink::decodeDataUrl(QStringLiteral("data:image/png;base64")));      // no ","
    // Decoding has to be strict. Qt's default base64 decoding skips characters outside the
    // alphabet and would turn "aG k=" into "hi".
    EXPECT_FALSE(ink::decodeDataUrl(QStringLiteral("data:,aG k=")));                // whitespace
    EXPECT_FALSE(ink::decodeDataUrl(QStringLiteral("data:,a*b=")));
    EXPECT_FALSE(ink::decodeDataUrl(QStringLiteral("data:,aGk\u00e9")));
    // The length is given because the first byte is 0, which would otherwise end the array at
    // once. The pair 00 ff also shows that bytes which are not text survive.
    EXPECT_EQ(ink::decodeDataUrl(ink::dataUrl(QByteArray("\x00\xff", 2), QStringLiteral("image/png"))),
              QByteArray("\x00\xff", 2));
}

TEST(InkProtocol, ViewMappingAndItsInverse)
{
    // The point is the board position shown at the layer's top left, stored negated. To the layer:
    // add the offset, then scale, so (250 - 100) * 2 = 300 and (150 - 50) * 2 = 200. Back: 300 / 2
    // + 100 = 250. A rectangle's size is only scaled, 100 x 50 to 200 x 100.
    const auto v = ink::ViewMapping::showing(QPointF(100, 50), 2);
    EXPECT_EQ(v, (ink::ViewMapping{-100, -50, 2}));
    EXPECT_EQ(v.toLayer(QPointF(250, 150)), QPointF(300, 200));
    EXPECT_EQ(v.toDocument(QPointF(300, 200)), QPointF(250, 150));
    EXPECT_EQ(v.toLayer(QRectF(250, 150, 100, 50)), QRectF(300, 200, 200, 100));
}

TEST(InkProtocol, WhichClicksTheLayerTakes)
{
    const QRectF shape(100, 100, 50, 50);  // board coordinates
    const QRectF control(500, 10, 40, 20);  // layer coordinates
    struct Case {
        const char* what;
        QPointF point;
        QString tool;
        bool gesture;
        ink::ViewMapping view;
        bool takes;
    };
    const QString sel = QStringLiteral("selection");
    const QString rect = QStringLiteral("rectangle");
    const ink::ViewMapping one{0, 0, 1};
    // The shape's right edge is at 150, so 159 and 161 bracket a margin between 9 and 11. The
    // control's right edge is at 540, so 543 and 545 bracket a smaller one, between 3 and 5. In
    // the last row, layer 230 is board 230 / 2 + 50 = 165, which is 15 past the shape.
    const Case cases[] = {
        {"9 outside a shape", {159, 120}, sel, false, one, true},
        {"11 outside a shape", {161, 120}, sel, false, one, false},
        {"inside a shape", {120, 120}, sel, false, one, true},
        {"3 outside a control", {543, 15}, sel, false, one, true},
        {"5 outside a control", {545, 15}, sel, false, one, false},
        {"a drawing tool takes the empty board", {800, 600}, rect, false, one, true},
        {"a wheel never, whatever the tool", {120, 120}, rect, true, one, false},
        {"a wheel over a control neither", {510, 15}, sel, true, one, false},
        {"outside the layer", {1200, 10}, rect, false, one, false},
        {"negative", {-1, 10}, rect, false, one, false},
        // Zoom 2 showing board (50, 50) at the top left: layer (200, 200) is board (150, 150).
        {"a shape through the view", {200, 200}, sel, false, ink::ViewMapping{-50, -50, 2}, true},
        {"beyond it through the view", {230, 230}, sel, false, ink::ViewMapping{-50, -50, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ink::HitInput in;
        in.layerPoint = c.point;
        in.layerSize = QSizeF(1000, 700);
        in.viewportGesture = c.gesture;
        in.tool = c.tool;
        in.uiRects = {control};
        in.shapes = {shape};
        const ink::ViewMapping view = c.view;
        // Shapes are in board coordinates and controls in layer coordinates, so the hit test needs
        // this conversion for the shapes only. The mapping is captured by value, so the function
        // does not depend on the loop's variable.
        in.toDocument = [view](QPointF p) { return view.toDocument(p); };
        EXPECT_EQ(ink::takesClick(in), c.takes);
    }
}

TEST(InkProtocol, ImagesInsertedAtMost800Wide)
{
    // Only the width is limited, and the height follows in proportion: 800 / 1600 = 0.5, and 900 *
    // 0.5 = 450. Narrower images are not enlarged, and a tall one keeps its 5000.
    EXPECT_EQ(ink::insertSize(QSizeF(1600, 900)), QSizeF(800, 450));
    EXPECT_EQ(ink::insertSize(QSizeF(400, 300)), QSizeF(400, 300));
    EXPECT_EQ(ink::insertSize(QSizeF(1, 5000)), QSizeF(1, 5000));
    for (const char* mime : {"image/png", "image/jpeg", "image/gif", "image/webp", "image/svg+xml"})
        EXPECT_TRUE(ink::isInsertableImageType(QString::fromLatin1(mime))) << mime;
    EXPECT_FALSE(ink::isInsertableImageType(ink::imageMimeForFile(QStringLiteral("scan.TIFF"))));
    EXPECT_EQ(ink::imageMimeForFile(QStringLiteral("a.JPG")), QStringLiteral("image/jpeg"));
    // A name without an extension counts as PNG, which is in the list above, so such a file can be
    // inserted.
    EXPECT_EQ(ink::imageMimeForFile(QStringLiteral("noext")), QStringLiteral("image/png"));
}

TEST(InkProtocol, DrawingAndAttachmentNames)
{
    const QUuid board = QUuid::fromString(QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}"));
    // The id is written in upper case and without its braces. On a file system that tells cases
    // apart, a change of case would name a different file.
    EXPECT_EQ(ink::drawingFileName(board), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E.ink.excalidraw"));

    // One hour ahead of UTC: 10:15:02.500 becomes 09-15-02 in the name, in UTC, without the
    // fraction and with dashes for the colons.
    const QDateTime at(QDate(2025, 3, 4), QTime(10, 15, 2, 500), QTimeZone(3600));
    EXPECT_EQ(ink::attachmentBaseName(at), QStringLiteral("board-2025-03-04T09-15-02.png"));

    // Within one second the names do not repeat.
    QTemporaryDir dir;
    QStringList made;
    // Each file is created before the next path is asked for, so the earlier names really are
    // taken. NewOnly makes the open fail if a path names an existing file.
    for (int i = 0; i < 3; ++i) {
        const QString path = ink::uniqueAttachmentPath(dir.path(), at);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::NewOnly));
        made << QFileInfo(path).fileName();
    }
    EXPECT_EQ(made, (QStringList{QStringLiteral("board-2025-03-04T09-15-02.png"),
                                 QStringLiteral("board-2025-03-04T09-15-02-2.png"),
                                 QStringLiteral("board-2025-03-04T09-15-02-3.png")}));
    // The prompt ends in a space, so text typed after it does not run into the path.
    EXPECT_EQ(ink::attachmentPrompt(QStringLiteral("/a/b.png")),
              QStringLiteral("Look at this image from the Vesk board: /a/b.png "));
}

TEST(InkProtocol, Navigations)
{
    using ink::Navigation;
    // Each row is the address, whether a click caused it, and the answer. The click matters only
    // for web and mail addresses: the page's own addresses pass without one, while file and
    // javascript addresses are cancelled even with one.
    const std::tuple<const char*, bool, Navigation> cases[] = {
        {"vesk-ink://app/index.html", false, Navigation::allow},
        {"about:blank", false, Navigation::allow},
        {"blob:vesk-ink://app/1234", false, Navigation::allow},
        {"data:text/plain,hi", false, Navigation::allow},
        {"https://example.com/", true, Navigation::openExternally},
        {"HTTP://example.com/", true, Navigation::openExternally},
        {"mailto:a@b.c", true, Navigation::openExternally},
        {"https://example.com/", false, Navigation::cancel},  // not a click: only cancelled
        {"file:///etc/passwd", true, Navigation::cancel},
        {"javascript:alert(1)", true, Navigation::cancel},
        {"", false, Navigation::cancel},
    };
    for (const auto& [url, click, expected] : cases)
        EXPECT_EQ(ink::navigationFor(QUrl(QString::fromLatin1(url)), click), expected) << url;
}

TEST(InkProtocol, CallsOnlyThePagesFunctionsWithSpreadJsonArguments)
{
    // The arguments go in as a JSON array that the page spreads into separate parameters. The
    // quote inside the string stays escaped, so an argument cannot end its literal and continue as
    // script.
    EXPECT_EQ(ink::callScript(QStringLiteral("veskTool"), QJsonArray{QStringLiteral("rect\"angle")}),
              QStringLiteral(R"(window.veskTool(...["rect\"angle"]))"));
    EXPECT_EQ(ink::callScript(QStringLiteral("veskDeselect"), {}), QStringLiteral("window.veskDeselect(...[])"));
    // The name is put into the script unquoted, so it must match a known page function as a whole.
    // Otherwise the script is empty; beginning with a valid name is not enough.
    EXPECT_TRUE(ink::callScript(QStringLiteral("alert"), {}).isEmpty());
    EXPECT_TRUE(ink::callScript(QStringLiteral("veskTool);alert(1"), {}).isEmpty());

    EXPECT_TRUE(ink::isMarkupFunction(QStringLiteral("veskMarkupSave")));
    EXPECT_TRUE(ink::isMarkupFunction(QStringLiteral("veskExportForAgent")));
    EXPECT_FALSE(ink::isMarkupFunction(QStringLiteral("veskExportPNG")));
    EXPECT_FALSE(ink::isMarkupFunction(QStringLiteral("veskMarkupEvil")));  // not a page function
}

} // namespace
