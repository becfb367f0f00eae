// The command bar offscreen: typing and mention completion, the keys, the chips and when they
// show, the focus request, and an order typed into a real fake agent whose reply comes back
// into the thread panel.
#include "orders/consoles_fixture.h"

#include "orders/ui/command_bar.h"
#include "orders/ui/thread_view.h"
#include "consoles/console_status.h"
#include "orders/order_thread.h"
#include "orders/command_bar_model.h"
#include "ui_kit/wrap_text.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QShortcut>
#include <QTest>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>

namespace vesk::test {
namespace {

class CommandBarTest : public ConsolesTest {
protected:
    void SetUp() override
    {
        ConsolesTest::SetUp();
        // The tests set statuses by hand on consoles that run nothing, and a status pass drops
        // the statuses of consoles that do not run: the first pass (due after start) runs first.
        ASSERT_TRUE(waitFor([this] { return !orders().consoles().passPending(); }, 20000));
        window = std::make_unique<QWidget>();
        window->resize(1200, 700);
        bar = new CommandBar(orders(), *document, owners.orchestration.commands(), {[this] { ++composed; }, {}, {}, [this] { return canGroup; }}, window.get());
        bar->setGeometry(250, 200, 700, 480);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }
    void TearDown() override
    {
        window.reset();
        ConsolesTest::TearDown();
    }

    // A console tile that runs nothing.
    Tile tile(const QString& kind, const QString& title)
    {
        Tile t;
        t.kind = kind;
        t.title = title;
        document->edit([&](BoardDocument::Edit& e) { e.insert(t); });
        return t;
    }

    void type(const QString& text)
    {
        bar->field()->setFocus();
        QTest::keyClicks(bar->field(), text);
    }

    QStringList labels() const
    {
        QStringList out;
        for (const OrderMention& m : bar->suggestions())
            out << m.label;
        return out;
    }

    std::unique_ptr<QWidget> window;
    CommandBar* bar = nullptr;
    int composed = 0;
    bool canGroup = false;
};

TEST_F(CommandBarTest, MentionListOffersSixAndTheKeysMoveAndComplete)
{
    for (int i = 1; i <= 8; ++i)
        tile(QStringLiteral("claude"), QStringLiteral("Claude %1").arg(i));

    type(QStringLiteral("tell @"));
    ASSERT_EQ(bar->suggestions().size(), 6u);
    EXPECT_EQ(labels().front(), "@all");
    EXPECT_TRUE(bar->mentionList()->isVisibleTo(bar));
    EXPECT_EQ(bar->mentionRows().size(), 6);

    // Up from the first row wraps to the last, Down from the last to the first.
    QTest::keyClick(bar->field(), Qt::Key_Up);
    EXPECT_EQ(bar->pick(), 5);
    EXPECT_TRUE(bar->mentionRows().size() == 6 && bar->mentionRows().at(5)->highlighted());
    QTest::keyClick(bar->field(), Qt::Key_Down);
    EXPECT_EQ(bar->pick(), 0);
    QTest::keyClick(bar->field(), Qt::Key_Down);
    QTest::keyClick(bar->field(), Qt::Key_Down);
    EXPECT_EQ(bar->pick(), 2);
    // A letter puts the highlight back on the first row; the list narrows.
    type(QStringLiteral("cla"));
    EXPECT_EQ(bar->pick(), 0);
    EXPECT_EQ(labels(), (QStringList{"@Claude 1", "@Claude 2", "@Claude 3", "@Claude 4", "@Claude 5", "@Claude 6"}));

    // Tab completes the highlighted one: earlier words stay, one space follows, the list closes.
    QTest::keyClick(bar->field(), Qt::Key_Down);
    QTest::keyClick(bar->field(), Qt::Key_Tab);
    EXPECT_EQ(bar->input(), "tell @claude2 ");
    EXPECT_TRUE(bar->suggestions().empty());
    EXPECT_FALSE(bar->mentionList()->isVisibleTo(bar));
    EXPECT_EQ(bar->field(), QApplication::focusWidget());

    // Return completes too, and keeps runs of spaces earlier in the line.
    bar->field()->setText(QStringLiteral("a  b @claude 7"));
    EXPECT_TRUE(bar->suggestions().empty());
    bar->field()->setText(QStringLiteral("a  b @claude7"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->input(), "a  b @claude7 ");

    // A click on a row completes it.
    bar->field()->setText(QStringLiteral("@"));
    ASSERT_GE(bar->mentionRows().size(), 2);
    QTest::mouseClick(bar->mentionRows().at(1), Qt::LeftButton);
    EXPECT_EQ(bar->input(), "@claude1 ");
}

TEST_F(CommandBarTest, KeysWithoutSuggestionsArePassedOnAndKeepNoHistory)
{
    // The window has a Return shortcut of its own (the empty-board card's); the field keeps Return.
    int windowReturns = 0;
    QShortcut windowReturn(QKeySequence(Qt::Key_Return), window.get());
    windowReturn.setContext(Qt::WindowShortcut);
    QObject::connect(&windowReturn, &QShortcut::activated, [&] { ++windowReturns; });

    tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    type(QStringLiteral("@claude1 first order"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->input(), "");
    EXPECT_TRUE(orders().commandBar().threadOpen());
    EXPECT_EQ(windowReturns, 0);

    // No suggestions: the arrows change nothing (no recall of the earlier line), Tab leaves the field.
    type(QStringLiteral("next"));
    QTest::keyClick(bar->field(), Qt::Key_Up);
    QTest::keyClick(bar->field(), Qt::Key_Down);
    EXPECT_EQ(bar->input(), "next");
    EXPECT_EQ(bar->pick(), 0);
    EXPECT_FALSE(bar->move(+1));
    QTest::keyClick(bar->field(), Qt::Key_Tab);
    EXPECT_EQ(bar->input(), "next");
    EXPECT_NE(QApplication::focusWidget(), bar->field());
}

TEST_F(CommandBarTest, SendIsDisabledOnlyForAnEmptyFieldAndBlankLinesStay)
{
    tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    EXPECT_FALSE(bar->sendButton()->isEnabled());
    type(QStringLiteral("   "));
    EXPECT_TRUE(bar->sendButton()->isEnabled());
    const qsizetype before = mark();
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->input(), "   ");
    EXPECT_EQ(mark(), before);
    EXPECT_FALSE(orders().commandBar().threadOpen());
}

TEST_F(CommandBarTest, ChipsFollowTheBoardTheSelectionAndTheStatuses)
{
    // No tiles: no chips row, no hint.
    auto* hint = new QLabel(QStringLiteral("hint"));
    bool hintWanted = true;
    bar->setHint(hint, [&] { return hintWanted; });
    EXPECT_FALSE(bar->chipsRow()->isVisibleTo(bar));
    EXPECT_FALSE(hint->isVisibleTo(bar));

    // Shells only: chips, but neither the hint nor Loops nor Pause all.
    const Tile shell = tile(QStringLiteral("shell"), QStringLiteral("Shell 1"));
    setStatus(shell.id, AgentStatus::working);
    EXPECT_TRUE(bar->chipsRow()->isVisibleTo(bar));
    EXPECT_TRUE(bar->chipsRow()->isEnabled());
    EXPECT_FALSE(hint->isVisibleTo(bar));
    EXPECT_FALSE(bar->chip("Loops")->isVisibleTo(bar));
    EXPECT_FALSE(bar->chip("Pause all")->isVisibleTo(bar));
    EXPECT_TRUE(bar->chip("New Claude")->isVisibleTo(bar));
    EXPECT_FALSE(bar->chip("Group")->isVisibleTo(bar));

    // An agent: hint and Loops; Pause all only while some console works.
    const Tile agent = tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    setStatus(shell.id, AgentStatus::idle);
    EXPECT_TRUE(hint->isVisibleTo(bar));
    EXPECT_TRUE(bar->chip("Loops")->isVisibleTo(bar));
    EXPECT_FALSE(bar->chip("Pause all")->isVisibleTo(bar));
    setStatus(agent.id, AgentStatus::working);
    EXPECT_TRUE(bar->chip("Pause all")->isVisibleTo(bar));
    setStatus(agent.id, AgentStatus::ready);
    EXPECT_FALSE(bar->chip("Pause all")->isVisibleTo(bar));
    EXPECT_FALSE(bar->chip("Resume all")->isVisibleTo(bar));

    // The hint gives way to the thread, and the thread to the mention list.
    orders().thread().note(QStringLiteral("a note"));
    EXPECT_TRUE(bar->threadButton()->isVisibleTo(bar));
    EXPECT_FALSE(orders().commandBar().threadOpen());
    QTest::mouseClick(bar->threadButton(), Qt::LeftButton);
    EXPECT_TRUE(bar->threadView()->isVisibleTo(bar));
    EXPECT_FALSE(hint->isVisibleTo(bar));
    type(QStringLiteral("@"));
    EXPECT_TRUE(bar->mentionList()->isVisibleTo(bar));
    EXPECT_FALSE(bar->threadView()->isVisibleTo(bar));
    bar->field()->clear();
    EXPECT_TRUE(bar->threadView()->isVisibleTo(bar));
    // Esc in the field closes the thread.
    QTest::keyClick(bar->field(), Qt::Key_Escape);
    EXPECT_FALSE(orders().commandBar().threadOpen());
    EXPECT_TRUE(hint->isVisibleTo(bar));
    hintWanted = false;
    bar->refresh();
    EXPECT_FALSE(hint->isVisibleTo(bar));

    // Group with a selection; Agent team calls compose; New Claude adds a console.
    canGroup = true;
    bar->refresh();
    EXPECT_TRUE(bar->chip("Group")->isVisibleTo(bar));
    QTest::mouseClick(bar->chip("Agent team"), Qt::LeftButton);
    EXPECT_EQ(composed, 1);
    QTest::mouseClick(bar->chip("New Claude"), Qt::LeftButton);
    ASSERT_EQ(document->board().tiles.size(), 3u);
    EXPECT_EQ(document->board().tiles.back().kind, "claude");
    EXPECT_EQ(document->board().tiles.back().title, "Claude 2");

    // Without a repository the chips are there but disabled.
    document->edit([](BoardDocument::Edit& e) { e.whole().repo.reset(); });
    EXPECT_TRUE(bar->chipsRow()->isVisibleTo(bar));
    EXPECT_FALSE(bar->chipsRow()->isEnabled());
}

// The thread keeps the height of its rows when "Pause all" adds its note and swaps the chips in
// the same turn (the bar placed at its size hint, as the window does).
TEST_F(CommandBarTest, ThreadKeepsItsHeightWhenPauseAllAddsItsNote)
{
    const Tile agent = tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    for (int i = 1; i <= 6; ++i)
        orders().thread().note(QStringLiteral("note %1").arg(i));
    orders().commandBar().setThreadOpen(true);
    setStatus(agent.id, AgentStatus::working);
    ThreadView* thread = bar->threadView();
    const auto place = [&] {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
            bar->resize(bar->width(), bar->sizeHint().height());
        }
        QCoreApplication::processEvents();
    };
    const auto fits = [&] {
        return std::min(thread->widget()->heightForWidth(thread->viewport()->width()), ThreadView::maxHeight);
    };
    place();
    ASSERT_TRUE(thread->isVisibleTo(bar));
    const int before = thread->height();
    EXPECT_EQ(before, fits());

    QTest::mouseClick(bar->chip("Pause all"), Qt::LeftButton);
    // The pause reaches the consoles and comes back as their statuses: wait for the bar to show
    // it, placed again each turn as the window would.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        place();
        return orders().thread().entries().size() == 7 && bar->chip("Resume all")->isVisibleTo(bar);
    }, 60000)) << orders().thread().entries().size() << " thread entries";
    place();
    EXPECT_EQ(thread->height(), fits());
    EXPECT_GE(thread->height(), before);
}

// The chips that come and go with the statuses come last: the others stay where they are.
TEST_F(CommandBarTest, ChipsStayPutWhenPauseAllComesAndGoes)
{
    const Tile agent = tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    setStatus(agent.id, AgentStatus::ready);
    QCoreApplication::processEvents();
    const auto at = [&](const char* title) { return bar->chip(title)->mapTo(bar, QPoint(0, 0)); };
    const QPoint loops = at("Loops");
    const QPoint newClaude = at("New Claude");

    setStatus(agent.id, AgentStatus::working);
    QCoreApplication::processEvents();
    ASSERT_TRUE(bar->chip("Pause all")->isVisibleTo(bar));
    EXPECT_EQ(at("Loops"), loops);
    EXPECT_EQ(at("New Claude"), newClaude);
    EXPECT_GT(at("Pause all").x(), loops.x());
}

// The pointer rests on "Resume all" while the consoles' statuses change: the chip under it stays
// "Resume all" ("Pause all" never comes in its place, and it never leaves empty space there), a
// click there resumes, and no chip moves. Clicks go through the window, as the pointer's do.
TEST_F(CommandBarTest, ChipsKeepTheirPlacesUnderThePointerWhileStatusesChange)
{
    const Tile first = tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    const Tile second = tile(QStringLiteral("claude"), QStringLiteral("Claude 2"));
    const auto settle = [&] {
        QCoreApplication::processEvents();
        bar->layout()->activate();
        bar->chipsRow()->layout()->activate();
    };
    const auto centre = [&](const char* title) {
        CommandChip* c = bar->chip(title);
        return c->mapTo(window.get(), c->rect().center());
    };
    const auto click = [&](QPoint at) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        settle();
    };
    const auto under = [&](QPoint at) { return qobject_cast<CommandChip*>(window->childAt(at)); };

    setStatus(first.id, AgentStatus::working);
    settle();
    ASSERT_TRUE(bar->chip("Pause all")->isVisibleTo(bar));
    const QPoint pauseAt = centre("Pause all");
    const QPoint loopsAt = centre("Loops");
    const QPoint newClaudeAt = centre("New Claude");
    click(pauseAt);
    EXPECT_EQ(orders().thread().entries().back().text, "Pause: 1 agent(s)");
    setStatus(first.id, AgentStatus::ready);
    settle();
    ASSERT_TRUE(bar->chip("Resume all")->isVisibleTo(bar));
    const QPoint resumeAt = centre("Resume all");
    EXPECT_NE(resumeAt, pauseAt);

    const struct {
        const char* step;
        QUuid tile;
        AgentStatus status;
        bool pauseShown;
    } steps[] = {
        {"an agent starts working", second.id, AgentStatus::working, true},
        {"another starts too", first.id, AgentStatus::working, true},
        {"one stops", second.id, AgentStatus::ready, true},
        {"the last stops", first.id, AgentStatus::idle, false},
        {"one works again", second.id, AgentStatus::working, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        setStatus(s.tile, s.status);
        settle();
        EXPECT_EQ(under(resumeAt), bar->chip("Resume all"));
        EXPECT_EQ(bar->chip("Pause all")->isVisibleTo(bar), s.pauseShown);
        if (s.pauseShown) {
            EXPECT_EQ(under(pauseAt), bar->chip("Pause all"));
        }
        EXPECT_EQ(under(loopsAt), bar->chip("Loops"));
        EXPECT_EQ(under(newClaudeAt), bar->chip("New Claude"));
    }

    // The click meant for "Resume all" resumes; nothing is paused.
    const qsizetype before = mark();
    click(resumeAt);
    ASSERT_EQ(mark(), before + 1);
    EXPECT_TRUE(orders().thread().entries().back().text.startsWith("Resume: "));
    EXPECT_TRUE(bar->commands().paused().isEmpty());
    EXPECT_FALSE(bar->chip("Resume all")->isVisibleTo(bar));
    EXPECT_EQ(under(pauseAt), bar->chip("Pause all"));
}

// Each new entry comes into view at the bottom of the open thread, whatever arrives with it and
// however many turns its rows take to settle: an order with its note, replies of three consoles
// at once. A console joining the board (a handoff, a team) moves nothing; once the user has
// scrolled up only a new entry brings the view back down.
TEST_F(CommandBarTest, ThreadShowsEachNewEntryWholeAtTheBottom)
{
    const Tile first = tile(QStringLiteral("claude"), QStringLiteral("Claude 1"));
    for (int i = 1; i <= 30; ++i)
        orders().thread().note(QStringLiteral("earlier note %1").arg(i));
    ThreadView* thread = bar->threadView();
    QScrollBar* scroll = thread->verticalScrollBar();
    const auto settle = [] {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    };
    // The last row lies wholly inside the visible area, at its bottom.
    const auto lastInView = [&] {
        const QList<QWidget*> rows = thread->rows();
        if (rows.isEmpty() || scroll->maximum() == 0 || scroll->value() != scroll->maximum())
            return false;
        const QRect r(rows.back()->mapTo(thread->viewport(), QPoint(0, 0)), rows.back()->size());
        return r.top() >= 0 && r.bottom() < thread->viewport()->height();
    };
    const auto staysInView = [&] {
        if (!waitFor(lastInView, 5000))
            return false;
        settle();
        return lastInView();
    };

    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      bar->threadButton()->mapTo(window.get(), bar->threadButton()->rect().center()));
    ASSERT_TRUE(waitFor([&] { return thread->isVisible() && scroll->maximum() > 0; }, 20000))
        << orders().commandBar().threadOpen() << " " << thread->isVisible() << " " << scroll->maximum() << " "
        << thread->height();
    settle();
    EXPECT_EQ(scroll->value(), 0) << "opens at the top";

    // An order and its note, typed.
    type(QStringLiteral("@claude1 ") + QString(QStringLiteral("a longer order that takes a few lines ")).repeated(6));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    ASSERT_EQ(orders().thread().entries().back().kind, OrderThread::Entry::Kind::note);
    EXPECT_TRUE(staysInView()) << "an order with its note";

    // Replies of three consoles in one turn.
    for (int i = 1; i <= 3; ++i)
        orders().thread().append(OrderThread::Entry::Kind::reply,
                                 QString(QStringLiteral("reply %1 over several lines ").arg(i)).repeated(12), first.id);
    EXPECT_TRUE(staysInView()) << "three replies at once";

    // A console joins the board (a handoff makes one, so does a team).
    const QList<QWidget*> rows = thread->rows();
    tile(QStringLiteral("claude"), QStringLiteral("Claude 2"));
    EXPECT_TRUE(staysInView()) << "a console joined";
    EXPECT_EQ(thread->rows(), rows) << "the rows stay";

    // The user scrolls up: a console joining leaves the view there; a new entry brings it down.
    for (int i = 0; i < 3; ++i) {
        const QPoint at = thread->viewport()->rect().center();
        QWheelEvent wheel(at, thread->viewport()->mapToGlobal(at), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
        QApplication::sendEvent(thread->viewport(), &wheel);
    }
    const int up = scroll->value();
    ASSERT_LT(up, scroll->maximum());
    tile(QStringLiteral("claude"), QStringLiteral("Claude 3"));
    settle();
    EXPECT_EQ(scroll->value(), up);
    orders().thread().note(QStringLiteral("a new note"));
    EXPECT_TRUE(staysInView()) << "a new entry after scrolling up";
}

TEST_F(CommandBarTest, FocusRequestTakesTheKeyboardAndConsumesTheDraftOnce)
{
    QLineEdit other(window.get());
    other.show();
    other.setFocus();
    bar->field()->setText(QStringLiteral("kept"));

    orders().commandBar().setFocusRequest(orders().commandBar().focusRequest() + 1);
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == bar->field(); }, 20000));
    EXPECT_EQ(bar->input(), "kept");

    other.setFocus();
    orders().commandBar().setDraft(QStringLiteral("@Frontend "));
    orders().commandBar().setFocusRequest(orders().commandBar().focusRequest() + 1);
    EXPECT_EQ(bar->input(), "@Frontend ");
    EXPECT_FALSE(orders().commandBar().draft().has_value());
    EXPECT_TRUE(waitFor([&] { return QApplication::focusWidget() == bar->field(); }, 20000));

    bar->field()->setText(QStringLiteral("edited"));
    orders().commandBar().setFocusRequest(orders().commandBar().focusRequest() + 1);
    EXPECT_EQ(bar->input(), "edited");
}

TEST_F(CommandBarTest, AnOrderTypedReachesTheAgentAndItsReplyShowsInTheThread)
{
    const Tile agent = claude(QStringLiteral("Claude 1"), QStringLiteral("FAKE_CLAUDE_TURN_SECONDS=0"));
    type(QStringLiteral("@cla"));
    QTest::keyClick(bar->field(), Qt::Key_Tab);
    type(QStringLiteral("count the files"));
    QTest::keyClick(bar->field(), Qt::Key_Return);
    EXPECT_EQ(bar->input(), "");
    ASSERT_TRUE(bar->threadView()->isVisibleTo(bar));

    ASSERT_TRUE(waitFor([&] { return !replies(0, agent.id).isEmpty(); }, kReplyMs)) << screen(agent.id).toStdString();
    EXPECT_EQ(replies(0, agent.id).front(), "Done: count the files");
    ASSERT_TRUE(waitFor([&] { return bar->threadView()->findChildren<ReplyCard*>().size() == 1; }, 20000));

    // The rows: the order line as a bubble (an arrow, the console, the text), then the reply card
    // naming the console.
    const QList<QWidget*> rows = bar->threadView()->rows();
    ASSERT_GE(rows.size(), 2);
    QStringList texts;
    for (QWidget* row : rows) {
        for (QLabel* l : row->findChildren<QLabel*>())
            texts << l->text();
        for (WrapText* t : row->findChildren<WrapText*>())
            texts << t->text();
    }
    EXPECT_TRUE(texts.contains("\u2192 Claude 1: count the files")) << texts.join('|').toStdString();
    EXPECT_TRUE(texts.contains("Done: count the files"));
    EXPECT_TRUE(texts.contains("Claude 1"));

    // A click on the reply centres the board on the console.
    std::optional<QUuid> focused;
    QObject observer;
    QObject::connect(bar->threadView(), &ThreadView::focusRequested, &observer, [&](const QUuid& id) { focused = id; });
    ReplyCard* card = bar->threadView()->findChildren<ReplyCard*>().front();
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(card->width() - 4, 4));
    EXPECT_EQ(focused, agent.id);
}

} // namespace
} // namespace vesk::test
