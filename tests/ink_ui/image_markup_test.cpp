/*
 * Exercises the markup chip row, the markup bar and the send-to-agent menu without relying on a
 * real drawing. Messages posted as the editor would send them change the drawing state, the
 * widgets follow that state, and each function the state asks the editor to run is recorded in
 * order in `calls`. The second test carries an image on to its end: decoded, stored as a private
 * file, and its path typed into a real terminal. The last test checks the colour and tool tables
 * alone, without the fixture.
 */
#include "ui_kit/chrome_chip.h"
#include "common/paths.h"
#include "ink/image_markup.h"
#include "ink/ui/markup_controls.h"
#include "consoles/terminals.h"
#include "consoles/screen_reading.h"
#include "orders/orders.h"
#include "support/orders_set.h"
#include "platform/terminal/terminal_session.h"
#include "surface_fixture.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QMenu>

namespace vesk::test {
namespace {

// A markup function the drawing state asked the editor to call.
struct Call {
    QString fn;
    QVariantList args;
    // Lets a test compare a recorded call whole, name and arguments together.
    friend bool operator==(const Call&, const Call&) = default;
};

class ImageMarkupTest : public SurfaceFixture {
protected:
    void SetUp() override
    {
        SurfaceFixture::SetUp();
        // Tied to `context`, a member, so the recording lambda is disconnected when the fixture
        // goes.
        QObject::connect(&inkState, &Ink::markupRequested, &context,
                         [this](const QString& fn, const QVariantList& args) { calls.push_back({fn, args}); });
    }
    void TearDown() override
    {
        // The table holds plain pointers to these terminals, so each entry is taken out before its
        // terminal is terminated, and all of this happens before the base fixture is torn down.
        for (auto& [tile, terminal] : consoles) {
            orders.table.remove(tile);
            terminal->terminate();
        }
        SurfaceFixture::TearDown();
    }
    void selection(int count, std::optional<QString> image = std::nullopt)
    {
        QJsonObject m{{"type", "selection"}, {"count", count}};
        // Without an image the key is left out altogether rather than sent as null.
        if (image)
            m.insert("image", *image);
        post(m);
    }
    // A console tile of `kind` whose program (cat) runs in a real terminal.
    Tile console(const QString& kind, const QString& title, bool running = true)
    {
        Tile t = cardTile(title, QRectF(0, 0, 640, 420), kind);
        // A tile that is not running gets no entry in the table; that absence is what marks it as
        // idle.
        if (running) {
            auto terminal = std::make_unique<TerminalSession>(120, 24);
            EXPECT_TRUE(terminal->start(QStringLiteral("/bin/cat"), {},
                                        {QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("TERM=xterm-256color"),
                                         QStringLiteral("LANG=C.UTF-8")},
                                        QString::fromStdString(repo.path())));
            // The table only borrows the terminal; `consoles` owns it. Moving the unique_ptr below
            // leaves the object at the same address, so the borrowed pointer stays valid.
            orders.table.insert(t.id, terminal.get());
            consoles.emplace_back(t.id, std::move(terminal));
        }
        return t;
    }

    QObject context;
    std::vector<Call> calls;
    int exports = 0;
    // Running consoles only, in order of creation, which lets a test find one by its place from
    // the end.
    std::vector<std::pair<QUuid, std::unique_ptr<TerminalSession>>> consoles;
};

TEST_F(ImageMarkupTest, TheChipRowFollowsTheSelectionAndMarkupMode)
{
    MarkupChip chip(owners.orchestration.openBoard(), inkState, orders->terminals());
    QObject::connect(&chip, &MarkupChip::saveSelectionRequested, &context, [this] { ++exports; });
    EXPECT_FALSE(chip.wanted());

    selection(2);
    EXPECT_TRUE(chip.wanted());
    EXPECT_EQ(chip.chipTitles(), QStringList{"Save selection as PNG"});
    chip.chip(QStringLiteral("Save selection as PNG"))->click();
    EXPECT_EQ(exports, 1);

    selection(1, QStringLiteral("img-7"));
    EXPECT_EQ(inkState.selectedImage(), QStringLiteral("img-7"));
    EXPECT_EQ(chip.chipTitles(), (QStringList{"Markup", "Send to agent", "Save selection as PNG"}));
    EXPECT_FALSE(chip.showingBar());

    // Markup: the editor is asked to start; when it says it did, the bar shows and the editor
    // gets the current settings.
    chip.chip(QStringLiteral("Markup"))->click();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0], (Call{QStringLiteral("veskMarkupStart"), {QStringLiteral("img-7")}}));
    // The selection is emptied first, so from here the chip is wanted because of markup mode
    // alone.
    selection(0);
    post({{"type", "markup"}, {"active", true}});
    EXPECT_TRUE(chip.wanted());
    EXPECT_TRUE(chip.showingBar());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1], (Call{QStringLiteral("veskMarkupTool"), {QStringLiteral("arrow"), QStringLiteral("#e03131"), 2}}));

    // Tool, width and colour: each stored and all three sent; the tool by its id.
    MarkupBar* bar = chip.bar();
    bar->toolButton(QStringLiteral("ellipse"))->click();
    bar->widthButton(6)->click();
    bar->colorButton(QStringLiteral("#1971c2"))->click();
    EXPECT_EQ(inkState.markTool(), QStringLiteral("ellipse"));
    EXPECT_EQ(bar->widthButton(6)->toolTip(), QStringLiteral("Width 6"));
    // Two calls so far plus one for each of the three clicks. The last one carries ellipse, the
    // new colour and width 6 together, which shows that earlier choices are kept.
    ASSERT_EQ(calls.size(), 5u);
    EXPECT_EQ(calls[2], (Call{QStringLiteral("veskMarkupTool"), {QStringLiteral("ellipse"), QStringLiteral("#e03131"), 2}}));
    EXPECT_EQ(calls[4], (Call{QStringLiteral("veskMarkupTool"), {QStringLiteral("ellipse"), QStringLiteral("#1971c2"), 6}}));

    // Save markup can still be clicked after Cancel because a click only requests a call; the bar
    // stays until the editor reports that markup has ended.
    for (const auto& [title, fn] : {std::pair("Clear all", "veskMarkupClear"), std::pair("Cancel", "veskMarkupCancel"),
                                    std::pair("Save markup", "veskMarkupSave")}) {
        bar->actionButton(QString::fromLatin1(title))->click();
        EXPECT_EQ(calls.back(), (Call{QString::fromLatin1(fn), {}}));
    }
    EXPECT_EQ(inkState.markColor(), QStringLiteral("#1971c2"));

    // Markup ends: the row (or nothing) again.
    post({{"type", "markup"}, {"active", false}});
    // The selection is still the empty one posted before markup began, so no row takes the bar's
    // place.
    EXPECT_FALSE(chip.showingBar());
    EXPECT_FALSE(chip.wanted());
}

TEST_F(ImageMarkupTest, TheSelectionGoesToARunningAgentAsAnAttachmentTypedIntoItsConsole)
{
    // Only agent consoles that run are offered, in board order.
    MarkupChip chip(owners.orchestration.openBoard(), inkState, orders->terminals());
    const Tile shell = console(QStringLiteral("shell"), QStringLiteral("Shell"));
    const Tile idle = console(QStringLiteral("claude"), QStringLiteral("Claude 0"), false);
    const Tile first = console(QStringLiteral("codex"), QStringLiteral("Codex"));
    const Tile second = console(QStringLiteral("codex"), QStringLiteral("Codex"));
    Board board;
    // One tile of the wrong kind and one agent without a terminal: neither qualifies, leaving just
    // the disabled placeholder.
    board.tiles = {shell, idle};
    BoardDocument open(board);
    owners.orchestration.openBoard().setDocument(&open);
    chip.sendMenu()->popup(QPoint(0, 0));
    ASSERT_EQ(chip.sendMenu()->actions().size(), 1);
    EXPECT_EQ(chip.sendMenu()->actions()[0]->text(), QStringLiteral("No running agents"));
    EXPECT_FALSE(chip.sendMenu()->actions()[0]->isEnabled());
    chip.sendMenu()->hide();

    open.edit([&](BoardDocument::Edit& e) {
        e.insert(first);
        e.insert(second);
    });
    chip.sendMenu()->popup(QPoint(0, 0));
    const QList<QAction*> items = chip.sendMenu()->actions();
    ASSERT_EQ(items.size(), 2);
    // Both entries are titled Codex, so only the position tells them apart: index 1 is `second`,
    // inserted last.
    items[1]->trigger();
    chip.sendMenu()->hide();
    const QString id = second.id.toString(QUuid::WithoutBraces).toUpper();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back(), (Call{QStringLiteral("veskExportForAgent"), {id}}));

    // The editor answers with the image: written to the attachments with a name of its own
    // (two in the same second keep both), private to the user, and its path typed into that
    // console without a return.
    QImage image(8, 8, QImage::Format_ARGB32);
    image.fill(Qt::blue);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    const QString data = QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
    QStringList written;
    QObject::connect(ink(), &InkLayer::attached, &context, [&](const QUuid&, const QString& path) { written << path; });
    post({{"type", "attach"}, {"tile", id}, {"data", data}});
    post({{"type", "attach"}, {"tile", id}, {"data", data}});
    post({{"type", "attach"}, {"tile", "not-a-tile"}, {"data", data}});
    // Three messages but two files: the one whose tile is not a valid id writes nothing.
    ASSERT_EQ(written.size(), 2);
    EXPECT_NE(written[0], written[1]);
    const QString folder = QDir(Paths::agentDir()).filePath(QStringLiteral("attachments"));
    for (const QString& path : written) {
        EXPECT_EQ(QFileInfo(path).absolutePath(), folder);
        // In Qt's flags 0x0070 covers the group and 0x0007 everyone else, so the mask leaves out
        // the owner's bits.
        EXPECT_EQ(QFileInfo(path).permissions() & 0x0077, QFileDevice::Permissions());  // nobody else
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // The stored bytes equal the original PNG, so the data is decoded but not encoded again.
        EXPECT_EQ(f.readAll(), png);
    }
    TerminalSession* terminal = consoles.back().second.get();
    const QString typed = QStringLiteral("Look at this image from the Vesk board: ") + written[0];
    // Since no return is sent, cat has no finished line to print; what shows up is the terminal's
    // own echo of the typed text.
    EXPECT_TRUE(QTest::qWaitFor([&] { return ScreenReading::visibleText(*terminal).contains(typed); }, 20000))
        << ScreenReading::visibleText(*terminal).toStdString();
    // The other codex console got nothing.
    EXPECT_FALSE(ScreenReading::visibleText(*consoles[consoles.size() - 2].second).contains(QStringLiteral("Look at")));
}

TEST(ImageMarkupRules, ColoursAndTables)
{
    EXPECT_EQ(ImageMarkup::rgb(QStringLiteral("#ffffff")), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(ImageMarkup::rgb(QStringLiteral("#1971c2")), (std::array<int, 3>{0x19, 0x71, 0xc2}));
    // Input too short or not hexadecimal yields black instead of an error.
    EXPECT_EQ(ImageMarkup::rgb(QStringLiteral("#")), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(ImageMarkup::rgb(QStringLiteral("#zz0000")), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(ImageMarkup::tools()[2].id, std::string("ellipse"));
    // The colour a fresh drawing state starts with must be one of those offered.
    EXPECT_TRUE(ImageMarkup::colors().contains(Ink().markColor()));
}

} // namespace
} // namespace vesk::test
