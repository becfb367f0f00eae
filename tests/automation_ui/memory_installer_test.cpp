// The memory card and the project-memory panel as the user sees and drives them, over a real
// board document and a store in a temporary folder. Scans and checks are answered by the test
// (the runs themselves are tested against a fake CLI in the core tests).
#include "board/board_document.h"
#include "shell/overlays.h"
#include "shell/overlay_host.h"
#include "ui_kit/mini_spinner.h"
#include "ui_kit/sheet_overlay.h"
#include "ui_kit/vesk_button_style.h"
#include "automation/memory_card.h"
#include "automation/ui/memory_card_view.h"
#include "automation/ui/memory_panel.h"
#include "app/install/memory_installer.h"
#include "canvas/ui/tile_content.h"
#include "orchestration/orchestration.h"
#include "support/orders_set.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace vesk;
using K = Fact::Kind;

namespace {

struct MemoryViewsTest : ::testing::Test {
    Orchestration orchestration;
    test::TempDir repoDir;
    test::TempDir storeDir;
    QString repo = QString::fromStdString(repoDir.path());
    // The window's studio flags the card and the panel act on.
    Overlays overlays;
    BoardDocument doc;
    MemoryStore store{QString::fromStdString(storeDir.path())};
    QString key = MemoryStore::key(folderUrl(repo));

    // What the test answers for the store's runs.
    std::vector<std::pair<MemoryScan::Effort, std::function<void(MemoryScan::ScanResult)>>> scans;
    std::vector<std::pair<Fact, std::function<void(MemoryScan::CheckResult)>>> checks;

    void SetUp() override
    {
        doc.edit([&](BoardDocument::Edit& e) { e.whole().repo = folderUrl(repo); });
        orchestration.openBoard().setDocument(&doc);
        store.runner().scan = [this](const QString& path, MemoryScan::Effort effort, auto done) {
            EXPECT_EQ(path, repo);
            scans.emplace_back(effort, std::move(done));
        };
        store.runner().check = [this](const Fact& fact, const QString& path, auto done) {
            EXPECT_EQ(path, repo);
            checks.emplace_back(fact, std::move(done));
        };
    }
    void TearDown() override { orchestration.openBoard().setDocument(nullptr); }

    QUuid tile(const QString& kind, const QString& title)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        doc.edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t.id;
    }
    std::vector<QUuid> ids(const QString& k)
    {
        std::vector<QUuid> out;
        for (const Fact& f : store.facts(k))
            out.push_back(f.id);
        return out;
    }
};

} // namespace

TEST_F(MemoryViewsTest, CardShowsConnectsAndSends)
{
    const auto card = MemoryCards::add(doc);
    ASSERT_TRUE(card);
    test::OrdersSet orders;
    MemoryCardView view(&doc, orders.orders, *card, doc.tile(*card)->cwd, store, &orchestration.connectMode(), &overlays);
    view.resize(340, 300);
    view.show();

    EXPECT_EQ(view.countLabel()->text(), "0 facts");
    EXPECT_TRUE(view.emptyLabel()->isVisible());
    EXPECT_EQ(view.connectionLabel()->fullText(), "Connect the consoles or groups that should receive the memory.");
    EXPECT_FALSE(view.connectButton()->isEnabled()) << "no agent console on the board";
    EXPECT_FALSE(view.sendButton()->isEnabled());

    // Facts of the repository, then those of every repository; blank ones are not shown.
    store.set({{QUuid::createUuid(), K::commands, "make test"}, {QUuid::createUuid(), K::context, "  "}}, key);
    store.set({{QUuid::createUuid(), K::conventions, "English only"}}, "all");
    EXPECT_EQ(view.countLabel()->text(), "2 facts");
    EXPECT_EQ(view.rows(), (QStringList{"Commands|make test", "Conventions|English only"}));
    EXPECT_FALSE(view.emptyLabel()->isVisible());

    const QUuid claude = tile("claude", "Claude 1");
    EXPECT_TRUE(view.connectButton()->isEnabled());
    QTest::mouseClick(view.connectButton(), Qt::LeftButton);
    EXPECT_EQ(orchestration.connectMode().connecting(), *card);
    EXPECT_EQ(view.connectButton()->text(), "Done");
    EXPECT_TRUE(view.connectButton()->isPrimary());
    EXPECT_FALSE(view.sendButton()->isPrimary());

    // Linking (as the canvas does in connect mode) shows at once.
    doc.editTile(*card, BoardDocument::Part::links, [&](Tile& t) { t.links->push_back(claude); });
    EXPECT_EQ(view.connectionLabel()->fullText(), "Connected: Claude 1");
    QTest::mouseClick(view.connectButton(), Qt::LeftButton);
    EXPECT_FALSE(orchestration.connectMode().connecting());
    EXPECT_EQ(view.connectButton()->text(), "Connect");
    EXPECT_TRUE(view.sendButton()->isPrimary());

    ASSERT_TRUE(view.sendButton()->isEnabled());
    EXPECT_FALSE(view.reportLabel()->isVisible());
    QTest::mouseClick(view.sendButton(), Qt::LeftButton);
    EXPECT_EQ(view.reportLabel()->text(), "Sent to nobody") << "the console is not running";
    EXPECT_TRUE(view.reportLabel()->isVisible());

    QTest::mouseClick(view.openButton(), Qt::LeftButton);
    EXPECT_TRUE(overlays.isOpen(Overlays::Studio::memory));
}

// Facts by kind, edited, checked and deleted in place; "All repos" switches the list.
TEST_F(MemoryViewsTest, PanelFacts)
{
    int closed = 0;
    MemoryPanel panel(orchestration, store, [&] { ++closed; });
    panel.resize(900, 700);
    panel.show();
    EXPECT_TRUE(panel.emptyLabel()->isVisible());
    EXPECT_TRUE(panel.sections().isEmpty());
    EXPECT_EQ(panel.repoChoice()->text(), QString::fromStdString(repoDir.path()).section('/', -1));

    const Fact a{QUuid::createUuid(), K::gotchas, "A"}, b{QUuid::createUuid(), K::commands, "B"},
        c{QUuid::createUuid(), K::gotchas, "C"};
    store.set({a, b, c}, key);
    EXPECT_FALSE(panel.emptyLabel()->isVisible());
    EXPECT_EQ(panel.sections(), (QStringList{"COMMANDS", "GOTCHAS"})) << "kind order; no heading for empty kinds";
    EXPECT_EQ(panel.rowOrder(), (std::vector<QUuid>{b.id, a.id, c.id})) << "stored order within a kind";

    // A new empty fact at the end of its kind: it cannot be checked until it has text.
    panel.addFact(K::gotchas);
    const QUuid fresh = ids(key).back();
    EXPECT_EQ(panel.rowOrder().back(), fresh);
    EXPECT_FALSE(panel.checkButton(fresh)->isEnabled());
    panel.field(fresh)->setFocus();
    QTest::keyClicks(panel.field(fresh), "Never edit gen/");
    EXPECT_EQ(store.facts(key).back().text, "Never edit gen/") << "every keystroke is stored";
    EXPECT_TRUE(panel.checkButton(fresh)->isEnabled());
    EXPECT_EQ(panel.field(fresh)->toPlainText(), "Never edit gen/");

    // A check: the spinner replaces its button until the verdict, which replaces the text.
    QTest::mouseClick(panel.checkButton(b.id), Qt::LeftButton);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].first, b);
    // (Rows are shown by their layout on the next turn of the event loop: ask what is hidden.)
    EXPECT_FALSE(panel.checkSpinner(b.id)->isHidden());
    EXPECT_TRUE(panel.checkButton(b.id)->isHidden());
    checks[0].second({QString("B, corrected"), std::nullopt});
    EXPECT_EQ(panel.field(b.id)->toPlainText(), "B, corrected");
    EXPECT_FALSE(panel.checkButton(b.id)->isHidden());
    EXPECT_TRUE(panel.checkSpinner(b.id)->isHidden());
    EXPECT_EQ(panel.rowOrder(), (std::vector<QUuid>{b.id, a.id, c.id, fresh}));

    // A rejection removes the fact and says so; a failure only says so.
    panel.refresh(a.id);
    checks.back().second({std::nullopt, std::nullopt});
    EXPECT_EQ(ids(key), (std::vector<QUuid>{b.id, c.id, fresh}));
    EXPECT_EQ(panel.messageLabel()->text(), "The fact didn't hold up and was removed: A");
    panel.refresh(c.id);
    checks.back().second({std::nullopt, QString("no credit")});
    EXPECT_EQ(panel.messageLabel()->text(), "Check failed: no credit");
    EXPECT_EQ(ids(key), (std::vector<QUuid>{b.id, c.id, fresh}));

    QTest::mouseClick(panel.deleteButton(c.id), Qt::LeftButton);
    EXPECT_EQ(ids(key), (std::vector<QUuid>{b.id, fresh}));

    // "All repos" lists, adds and edits the shared list.
    panel.setAllRepos(true);
    EXPECT_TRUE(panel.allChoice()->isChecked());
    EXPECT_TRUE(panel.emptyLabel()->isVisible());
    panel.addFact(K::context);
    ASSERT_EQ(ids("all").size(), 1u);
    EXPECT_EQ(ids(key).size(), 2u);
    EXPECT_EQ(closed, 0);
}

// A scan from the panel: the effort chosen, "Scanning…" while it runs (also in a panel opened
// meanwhile), the proposals to tick and add to the repository's list even while "All repos"
// is shown, and a failure's message.
TEST_F(MemoryViewsTest, PanelScanAndProposals)
{
    auto panel = std::make_unique<MemoryPanel>(orchestration, store, [] {});
    panel->resize(900, 700);
    panel->show();
    panel->setAllRepos(true);
    panel->setEffort(MemoryScan::Effort::thorough);
    QTest::mouseClick(panel->scanButton(), Qt::LeftButton);
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].first, MemoryScan::Effort::thorough);
    EXPECT_EQ(panel->scanButton()->text(), "Scanning\u2026");
    EXPECT_FALSE(panel->scanButton()->isEnabled());
    EXPECT_TRUE(panel->scanSpinner()->isVisible());

    // Closed and opened again while it runs.
    panel = std::make_unique<MemoryPanel>(orchestration, store, [] {});
    panel->resize(900, 700);
    panel->show();
    EXPECT_EQ(panel->scanButton()->text(), "Scanning\u2026");
    EXPECT_EQ(panel->effort(), MemoryScan::Effort::balanced) << "view state starts afresh";

    const Fact p1{QUuid::createUuid(), K::commands, "make"}, p2{QUuid::createUuid(), K::context, "ctx"},
        p3{QUuid::createUuid(), K::gotchas, "careful"};
    scans[0].second({{p1, p2, p3}, std::nullopt});
    EXPECT_EQ(panel->scanButton()->text(), "Scan");
    EXPECT_TRUE(panel->proposalsBlock()->isVisible());
    EXPECT_FALSE(panel->emptyLabel()->isVisible()) << "proposals hide the empty line";
    EXPECT_FALSE(panel->addAcceptedButton()->isEnabled());
    EXPECT_EQ(panel->addAcceptedButton()->text(), "Add to memory (0)");

    QTest::mouseClick(panel->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(panel->selectAllButton()->text(), "Deselect all");
    EXPECT_EQ(panel->addAcceptedButton()->text(), "Add to memory (3)");
    panel->proposalBox(p2.id)->click();
    EXPECT_EQ(panel->selectAllButton()->text(), "Select all");
    EXPECT_EQ(panel->addAcceptedButton()->text(), "Add to memory (2)");

    store.set({p1}, key);  // already stored: added again all the same
    panel->setAllRepos(true);
    QTest::mouseClick(panel->addAcceptedButton(), Qt::LeftButton);
    EXPECT_EQ(store.facts(key), (std::vector<Fact>{p1, p1, p3}));
    EXPECT_TRUE(store.facts("all").empty());
    EXPECT_FALSE(panel->proposalsBlock()->isVisible());

    // A failed scan: its message, and no proposals; the next scan starts with nothing ticked.
    panel->scan();
    scans.back().second({{}, QString("not logged in")});
    EXPECT_EQ(panel->messageLabel()->text(), "Scan failed: not logged in");
    EXPECT_FALSE(panel->proposalsBlock()->isVisible());
    panel->scan();
    EXPECT_TRUE(panel->accepted().isEmpty());
    EXPECT_FALSE(panel->messageLabel()->isVisible()) << "a new scan clears the message";
    scans.back().second({{p2}, std::nullopt});
    EXPECT_TRUE(panel->proposalsBlock()->isVisible());
    QTest::mouseClick(panel->discardButton(), Qt::LeftButton);
    EXPECT_FALSE(panel->proposalsBlock()->isVisible()) << "Discard";
}

TEST_F(MemoryViewsTest, PanelPlacesACardAndShowsFailedSaves)
{
    int closed = 0;
    MemoryPanel panel(orchestration, store, [&] { ++closed; });
    panel.show();
    panel.placeCard();
    ASSERT_EQ(doc.board().tiles.size(), 1u);
    EXPECT_EQ(doc.board().tiles[0].kind, "memory");
    EXPECT_EQ(orchestration.connectMode().connecting(), doc.board().tiles[0].id);
    EXPECT_EQ(closed, 1);
    orchestration.connectMode().setConnecting(std::nullopt);

    // A store that cannot write says so in the panel.
    test::TempDir tmp;
    test::writeFile(tmp.file("Memory"), "not a folder");
    MemoryStore broken(QString::fromStdString(tmp.file("Memory")));
    MemoryPanel failing(orchestration, broken, [] {});
    failing.show();
    EXPECT_FALSE(failing.saveErrorLabel()->isVisible());
    failing.addFact(K::context);
    EXPECT_TRUE(failing.saveErrorLabel()->isVisible());
    EXPECT_TRUE(failing.saveErrorLabel()->text().startsWith("Couldn't save the project memory: "));
}

// The window's memory overlay makes a panel each time it opens over a board with a repository
// folder, and closes at once over one without.
TEST_F(MemoryViewsTest, OverlayOpensOnlyOverARepository)
{
    QWidget window;
    window.resize(1200, 800);
    auto* host = new OverlayHost(overlays, &window);
    host->resize(window.size());
    MemoryInstaller::install(host, orchestration);
    window.show();

    overlays.setOpen(Overlays::Studio::memory, true);
    QWidget* frame = host->view(Overlays::Studio::memory);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isVisible());
    MemoryPanel* first = frame->findChild<MemoryPanel*>();
    ASSERT_TRUE(first);
    first->setEffort(MemoryScan::Effort::quick);
    overlays.setOpen(Overlays::Studio::memory, false);
    overlays.setOpen(Overlays::Studio::memory, true);
    QCoreApplication::processEvents();
    const auto panels = frame->findChildren<MemoryPanel*>();
    ASSERT_EQ(panels.size(), 1);
    EXPECT_EQ(panels[0]->effort(), MemoryScan::Effort::balanced) << "a fresh panel";
    overlays.setOpen(Overlays::Studio::memory, false);

    BoardDocument bare;
    orchestration.openBoard().setDocument(&bare);
    overlays.setOpen(Overlays::Studio::memory, true);
    EXPECT_TRUE(test::waitFor([this] { return !overlays.isOpen(Overlays::Studio::memory); }, 20000));
    EXPECT_FALSE(frame->findChild<MemoryPanel*>());
    TileContent::registerFactory(QStringLiteral("memory"), {});
}
