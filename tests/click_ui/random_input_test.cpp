// A seeded run of random input over the whole application: clicks, double clicks and right
// clicks anywhere in the window, drags, wheel turns (with and without Ctrl), keys pressed and
// held down (with their automatic repeats), shortcuts and typed text, on a board of every tile
// kind with large cards (5,000 checklist items, 5,000 kanban cards, 2,000 events). Whatever a
// step opens (a menu, a question, a dialog) is closed again, most often with Esc, sometimes with
// its first button.
//
// It fails on a crash or a sanitizer report (the run dies; the lines before name the seed and the
// last steps) and on a main thread silent for over a second (the seed and the steps before it
// are printed). VESK_RANDOM_INPUT_SEED picks the seed (by default a fixed one);
// VESK_RANDOM_INPUT_STEPS the number of steps (by default a few hundred) or
// VESK_RANDOM_INPUT_SECONDS a time to run instead (the sanitizer job runs it for minutes).
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "board/board_document.h"
#include "planning/card_access.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "ink/ui/ink_scheme_handler.h"
#include "click_ui/url_catcher.h"
#include "orchestration/orchestration.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "shell/overlays.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "web/web_tile_state.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <thread>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace vesk::random_input {
namespace {

// The drawing editor's scheme, known before the application object exists (as main() does).
const bool kInkSchemeRegistered = (InkSchemeHandler::registerScheme(), true);

// ---- what to print when the run dies ---------------------------------------------------------

// The seed and the last steps, kept ready as text for a signal handler to write out.
char g_report[8192] = "";
// Indexed by signal number, so each signal given to installReport must be below 32, as the five
// listed there are on Linux.
struct sigaction g_previousHandlers[32];

// Runs inside a signal handler, in the sanitizer's death callback and on the watching thread, so
// it uses only write and strlen on memory that is already prepared. Allocating, locking or using
// Qt here could hang a process whose heap is already broken. The results of write are taken only
// to quiet the compiler, as nothing could be done about a failure.
void writeReport()
{
    static const char head[] = "\n*** random input: the run died; seed and last steps:\n";
    [[maybe_unused]] auto a = write(STDERR_FILENO, head, sizeof head - 1);
    [[maybe_unused]] auto b = write(STDERR_FILENO, g_report, strlen(g_report));
}

// Prints the report, puts back the handler that was there before and raises the signal again. The
// previous handler (the default one or a sanitizer's) then ends the process in its usual way, so
// the exit status still shows the signal.
void onFatalSignal(int sig)
{
    writeReport();
    sigaction(sig, &g_previousHandlers[sig], nullptr);
    raise(sig);
}

void installReport()
{
    // A second installation would save onFatalSignal as its own previous handler, and the raise in
    // it would then come back to it again and again. SetUp calls this once for each test, hence
    // the guard.
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        struct sigaction sa{};
        sa.sa_handler = onFatalSignal;
        // SA_ONSTACK lets the handler run on an alternate stack where the thread has one, which a
        // stack overflow needs. SA_RESETHAND restores the default action on entry, so a second
        // fault of the same kind while reporting ends the process instead of looping.
        sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &g_previousHandlers[sig]);
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(writeReport);
#endif
}

// Takes a value only if the whole text is a decimal number: "300" gives 300, while "300x", an
// empty value or an unset variable gives the fallback. Negative numbers pass through.
qint64 envNumber(const char* name, qint64 fallback)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long long n = std::strtoll(v, &end, 10);
    return end && *end == 0 ? n : fallback;
}

// ---- the main thread's silences --------------------------------------------------------------

// Ticks on the main thread; `longest()` is the longest gap between two ticks since the last
// reset, less the time the thread only waited for a processor (a busy machine). A thread beside
// it ends the run (printing the report) when the main thread is silent for minutes.
class Silences : public QObject {
public:
    // Compared with plain elapsed time, without taking off the time spent waiting for a processor,
    // so it is set far above the limit for a single step.
    static constexpr qint64 kHungMs = 120000;

    // The clock starts before the first mark and before the thread, since both read it, and it is
    // not restarted later. Each tick closes one gap and begins the next, so an idle event loop
    // shows gaps of about 20 ms. Nested event loops also run the timer, so an open dialog does not
    // count as silence.
    Silences()
    {
        m_clock.start();
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_longest = std::max(m_longest, silent());
            mark();
        });
        mark();
        m_tick.start(20);
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stop) {
                // The wait gives up the mutex, which lets the destructor set m_stop, and it ends
                // after a second at the latest. An early wake-up does no harm, because both
                // conditions are checked again afterwards.
                m_wake.wait_for(lock, std::chrono::seconds(1));
                // Reads only the atomic m_beat and the clock. silent() would be wrong here: it
                // uses fields that belong to the main thread, and waitedNs() would report on this
                // thread instead. With the last beat at 5,000 ms the run is ended once the clock
                // is past 125,000 ms.
                if (!m_stop && m_clock.elapsed() - m_beat.load() > kHungMs) {
                    static const char text[] = "\n*** random input: the main thread has been silent for minutes\n";
                    [[maybe_unused]] auto n = write(STDERR_FILENO, text, sizeof text - 1);
                    writeReport();
                    // Ends the whole process from this thread, as a main thread that is stuck can
                    // neither fail the test nor return from it.
                    std::abort();
                }
            }
        });
    }
    // The flag is set under the mutex so that the thread cannot miss the wake-up between its check
    // and its wait. The join has to come before the members go: the thread uses them, and
    // destroying a std::thread that is still joinable terminates the program.
    ~Silences() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    // Starts a new gap as well as clearing the maximum, so that time spent before the call is not
    // charged to the next step.
    void reset()
    {
        mark();
        m_longest = 0;
    }
    // Includes the gap still open since the last tick. Without it, a step that blocked and has
    // just returned would go unseen until the timer fires again.
    qint64 longest() const { return std::max(m_longest, silent()); }

private:
    // The second field of schedstat is the time in nanoseconds that the calling thread was ready
    // to run but waited for a processor. Where the file cannot be opened the answer is 0, and
    // silences are then measured in plain elapsed time.
    static qint64 waitedNs()
    {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.size() >= 2 ? fields[1].trimmed().toLongLong() : 0;
    }
    // To be called on the main thread only: m_at and m_waited are plain fields, and waitedNs()
    // reads the figures of whichever thread calls it. m_beat repeats the time as an atomic for the
    // watching thread.
    void mark()
    {
        m_at = m_clock.elapsed();
        m_waited = waitedNs();
        m_beat.store(m_at);
    }
    // Milliseconds since the last mark, less the wait for a processor in that span. A gap of 1,400
    // ms with 600,000,000 ns of waiting counts as 800 ms, which stays under the default limit of
    // 1,000.
    qint64 silent() const { return (m_clock.elapsed() - m_at) - (waitedNs() - m_waited) / 1000000; }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_at = 0;
    qint64 m_waited = 0;
    qint64 m_longest = 0;
    std::atomic<qint64> m_beat{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// ---- closing what a step opened --------------------------------------------------------------

// Closes menus, questions and dialogs as they come, each from a fresh event (also those run in a
// nested event loop inside a step): with Esc, or now and then with its first button.
class Closer : public QObject {
public:
    // Keeps a reference to the generator that also drives the steps, so its draws come out of the
    // same sequence and the generator must outlive it.
    explicit Closer(std::mt19937& random) : m_random(random)
    {
        // A timer rather than a call after each step: a step that runs a dialog's own event loop
        // does not return until the dialog closes, but the timer still fires inside that loop.
        connect(&m_poll, &QTimer::timeout, this, &Closer::poll);
        m_poll.start(15);
    }
    // Both parts are needed. Between poll() and its queued action the window may already have gone
    // by itself, and the action is then still to come.
    bool idle() const { return !m_busy && !open(); }
    int closed() const { return m_closed; }

    // Looks for a popup first, since a menu may lie above a dialog, then for a modal window. The
    // last search finds menus shown through a proxy in the graphics scene. Dialogs that are not
    // modal are not found.
    static QWidget* open()
    {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->graphicsProxyWidget() && qobject_cast<QMenu*>(w))
                return w;
        return nullptr;
    }

private:
    void poll()
    {
        if (m_busy)
            return;
        QPointer<QWidget> q = open();
        if (!q)
            return;
        // About one time in four, a window that is not a menu gets its first visible, enabled
        // button with a text. For menus the draw is not even made. The pointers are guarded
        // because either widget may be deleted before the queued action runs.
        QPointer<QAbstractButton> button;
        if (!qobject_cast<QMenu*>(q) && m_random() % 4 == 0)
            for (QAbstractButton* b : q->findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled() && !b->text().isEmpty()) {
                    button = b;
                    break;
                }
        // Keeps later ticks from choosing the same window again while its action is queued.
        m_busy = true;
        ++m_closed;
        // Runs from the event loop rather than from inside the tick. With this object as context,
        // the action is dropped if the Closer is destroyed first.
        QTimer::singleShot(0, this, [this, q, button] {
            // Cleared before the click or key, not after: either may open another dialog with its
            // own event loop, and with the flag still set poll() would leave that one open and
            // this call would never return.
            m_busy = false;
            // A button deleted in the meantime reads as null, and Esc is tried instead. The later
            // comparison with open() keeps close() away from a window that now has another one
            // above it.
            if (button)
                QTest::mouseClick(button.data(), Qt::LeftButton, {}, button->rect().center());
            else if (q && q->isVisible())
                QTest::keyClick(q.data(), Qt::Key_Escape);
            // One that ignores Esc is closed.
            if (q && q->isVisible() && q == open())
                q->close();
        });
    }

    std::mt19937& m_random;
    QTimer m_poll;
    bool m_busy = false;
    int m_closed = 0;
};

// ---- the board -------------------------------------------------------------------------------

QRectF place(int index, QSizeF size = QSizeF(520, 440))
{
    // Five columns, with steps of 600 by 520 that leave 80 units between tiles of the default
    // size. Index 7 is column 2, row 1, with its corner at (13300, 12620).
    return QRectF(QPointF(12100 + (index % 5) * 600, 12100 + (index / 5) * 520), size);
}

// Prepares a repository and a saved board, starts the application on them and fills in the
// remaining cards, then offers the random steps to the test. The generator is shared by the steps
// and the Closer, so adding, removing or reordering a draw changes what a given seed replays.
class RandomInput : public testing::Test {
protected:
    void SetUp() override
    {
        // Comes first so that a crash during set-up is reported too. The report has no steps at
        // that point, so only its heading is printed.
        installReport();
        m_repo = std::make_unique<test::Folder>(QStringLiteral("project"));
        test::makeRepo(m_repo->path, QStringLiteral("main"));
        const QDir repo(m_repo->path);
        QDir().mkpath(repo.filePath(QStringLiteral("notes")));
        test::writeFile(repo.filePath(QStringLiteral("notes/idea.md")).toStdString(), "# Idea\n\nA [[link]] and a list:\n\n- one\n- two\n");
        test::writeFile(repo.filePath(QStringLiteral("README.md")).toStdString(), "# Project\n\nSome text.\n");
        test::writeFile(repo.filePath(QStringLiteral("main.cpp")).toStdString(), "int main() { return 0; }\n");
        test::writeFile(repo.filePath(QStringLiteral("notes.txt")).toStdString(), "plain text\n");

        test::clearBoards();
        std::vector<Tile> tiles;
        // Takes the number of tiles so far as the grid position, so the consoles fill places 0 to
        // 2.
        const auto console = [&](const char* kind, const char* command) {
            Tile t;
            t.kind = QString::fromLatin1(kind);
            t.title = t.kind;
            t.command = QString::fromLatin1(command);
            t.cwd = m_repo->path;
            t.frame = place(int(tiles.size()));
            tiles.push_back(t);
        };
        console("shell", "");
        console("custom", "cat");
        console("claude", "claude");
        Board b = test::board(m_repo->url, QStringLiteral("Random"), tiles);
        // The first tile's corner lies 100 units to the right of and below this origin, so the run
        // begins with the grid in view.
        b.viewport.origin = QPointF(12000, 12000);
        b.viewport.zoom = 0.6;
        // The board reaches the application through the store, not as an argument, so it has to be
        // saved before AppRoot is made.
        ASSERT_TRUE(BoardStore::save(b));

        m_app = std::make_unique<AppRoot>(m_orchestration);
        if (m_app->welcome().isOpen())
            m_app->welcome().close();
        m_app->window().resize(1500, 950);
        m_app->show();
        // A failed assertion here leaves SetUp early. GoogleTest then skips the test body but
        // still calls TearDown.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_app->window()));
        QApplication::setActiveWindow(&m_app->window());
        // Continues the grid after the three consoles, at place 3. A failed assertion inside
        // addCards returns only from addCards, so the rest of SetUp still runs, although the test
        // body does not.
        addCards(int(tiles.size()));
        // Every tile shows its content before the run starts.
        for (const Tile& t : m_app->lifecycle().board().tiles)
            if (TileView* v = m_app->bridge().sync().tileView(t.id))
                v->makeContent();
        // Gives the work queued by the new content a few short turns. The number of rounds is
        // fixed because a live application may never run out of events.
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    void TearDown() override
    {
        // SetUp may have stopped before the application was made.
        if (!m_app)
            return;
        // Goes first, so that its timer does not act on the windows being closed in the loop
        // below.
        m_closer.reset();
        // Bounded, since a window that refuses to close would otherwise keep the test here for
        // good.
        for (int round = 0; round < 10 && Closer::open(); ++round) {
            Closer::open()->close();
            QCoreApplication::processEvents();
        }
        // Needs the lifecycle and the consoles alive, so it comes before the application is
        // destroyed.
        Startup::finish(m_app->lifecycle(), &m_app->consoles());
        m_app.reset();
        QCoreApplication::processEvents();
    }

    // A card of every kind the board knows, the planning cards large.
    void addCards(int at)
    {
        BoardDocument& doc = m_app->lifecycle().document();
        std::vector<QUuid> cards;
        // Asks the application for its kinds, so a newly added one joins the run without a change
        // here. A kind that needs a file or other preparation still has to be given it below.
        for (const QString& kind : TileContent::kinds()) {
            const QRectF frame = place(at++);
            std::optional<QUuid> id;
            if (kind == QLatin1String("web")) {
                // Only the corner is passed on here and for the planning cards; the second edit
                // below gives every card the same size.
                id = WebTiles::addWeb(doc, QStringLiteral("about:blank"), std::nullopt, frame.topLeft());
            } else if (kind == QLatin1String("checklist") || kind == QLatin1String("kanban") || kind == QLatin1String("inbox")
                       || kind == QLatin1String("calendar")) {
                id = BoardOps::addPlanning(doc, kind, frame.topLeft());
            } else {
                // The remaining kinds are inserted as plain tiles. The file paths must match the
                // files written in SetUp. The id is set inside the callback and checked right
                // after the edit.
                doc.edit([&](BoardDocument::Edit& e) {
                    Tile t;
                    t.kind = kind;
                    t.title = kind;
                    t.cwd = m_repo->path;
                    t.frame = frame;
                    if (kind == QLatin1String("note"))
                        t.file = m_repo->path + QStringLiteral("/notes/idea.md");
                    else if (kind == QLatin1String("code"))
                        t.file = m_repo->path + QStringLiteral("/main.cpp");
                    else if (kind == QLatin1String("file"))
                        t.file = m_repo->path + QStringLiteral("/notes.txt");
                    else if (kind == QLatin1String("document"))
                        t.file = m_repo->path + QStringLiteral("/README.md");
                    id = e.insert(std::move(t), BoardDocument::Edit::Arrival::quiet).id;
                });
            }
            // Also guards the dereference below: on failure addCards returns before the cards are
            // filled.
            ASSERT_TRUE(id) << "no " << kind.toStdString() << " card was added";
            cards.push_back(*id);
        }
        doc.edit([&](BoardDocument::Edit& e) {
            for (const QUuid& id : cards) {
                // Names the two parts that are changed here, the contents and the frame. Code that
                // changes another part of the tile has to ask for it as well.
                Tile* t = e.tile(id, BoardDocument::Part::payload | BoardDocument::Part::frame);
                if (!t)
                    continue;
                t->frame = QRectF(t->frame.topLeft(), QSizeF(520, 440));
                if (t->checklist) {
                    std::vector<Checklist::Item> items;
                    // The third value is true for every third item, starting with the first, so
                    // the list holds a mix of 1,667 true and 3,333 false.
                    for (int n = 0; n < 5000; ++n)
                        items.push_back(Checklist::Item{QUuid::createUuid(), QStringLiteral("Item %1").arg(n), n % 3 == 0, std::nullopt});
                    t->checklist->items = items;
                }
                // Cards are dealt to the columns in turn: with four columns, card 6 goes to column
                // 2 and each column gets 1,250. The check for empty columns also prevents a
                // remainder by zero.
                if (t->kanban && !t->kanban->columns.empty())
                    for (int n = 0; n < 5000; ++n)
                        t->kanban->columns[n % t->kanban->columns.size()].cards.push_back(
                            Kanban::Card{QUuid::createUuid(), QStringLiteral("Card %1").arg(n), QString(), std::nullopt, n % 4, false,
                                         std::nullopt, std::nullopt});
                if (t->kind == QLatin1String("calendar")) {
                    std::vector<CalendarEvent> events;
                    for (int n = 0; n < 2000; ++n) {
                        CalendarEvent ev;
                        ev.title = QStringLiteral("Event %1").arg(n);
                        // Spreads the events over 60 days, from 30 days before today to 29 after,
                        // with 33 or 34 on each. The dates follow the current day, so the same
                        // seed meets a different calendar on another day.
                        ev.day = Date::fromDateTime(QDateTime(QDate::currentDate().addDays(n % 60 - 30), QTime(0, 0)));
                        // Stays within 0 to 1439. As 37 and 1440 share no factor, no value comes
                        // back until 1,440 events have passed; event 40 gets 1480 - 1440 = 40.
                        ev.minutes = (n * 37) % (24 * 60);
                        events.push_back(ev);
                    }
                    t->events = events;
                }
            }
        });
    }

    // ---- steps

    QWidget& window() { return m_app->window(); }

    // A point of the window: most often over the board, else anywhere (the rails and bars).
    QPoint somewhere()
    {
        // Every point of the window is about equally likely, so the board gets most of them by its
        // area alone. The window must have a size, or the remainder would divide by zero.
        const QSize s = window().size();
        return QPoint(int(m_random() % quint32(s.width())), int(m_random() % quint32(s.height())));
    }
    // The widget under a point of the window, and the point in its coordinates.
    std::pair<QWidget*, QPoint> under(QPoint inWindow)
    {
        // childAt gives the deepest visible child, or null where there is none, in which case the
        // window itself is the target. Separate top-level windows such as menus are not found this
        // way; they are left to the Closer.
        QWidget* w = window().childAt(inWindow);
        if (!w)
            w = &window();
        return {w, w->mapFrom(&window(), inWindow)};
    }

    // Delivers the event at once and looks up the target anew on each call. If a press changes the
    // layout, the release goes to whatever is then under the point.
    void mouse(QEvent::Type type, QPoint inWindow, Qt::MouseButton button, Qt::MouseButtons buttons, Qt::KeyboardModifiers mods)
    {
        auto [w, at] = under(inWindow);
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)), button, buttons, mods);
        // Marks the event as coming from the window system. Qt moves the keyboard focus on a click
        // only for such events, so without it clicks would not put the keyboard into a field.
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::sendEvent(w, &e);
    }

    void key(bool press, int code, Qt::KeyboardModifiers mods, const QString& text, bool repeat)
    {
        // Follows the real focus, so keys can also go to a dialog that is open. The main window is
        // the last resort when nothing is active.
        QWidget* to = QApplication::focusWidget() ? QApplication::focusWidget() : QApplication::activeWindow();
        if (!to)
            to = &window();
        // Offers the press to the shortcuts first, as Qt does for real input. If one takes it, no
        // key press is sent, or the key would act twice. The release is still sent by the caller.
        if (press && qt_sendShortcutOverrideEvent(to, 0, code, mods, text, repeat))
            return;
        QKeyEvent e(press ? QEvent::KeyPress : QEvent::KeyRelease, code, mods, text, repeat);
        QSpontaneKeyEvent::setSpontaneous(&e);
        QApplication::sendEvent(to, &e);
    }

    struct Key {
        int code;
        Qt::KeyboardModifiers mods;
        const char* text;
        const char* name;
    };
    // The position in the table decides which key a draw means, so adding or reordering entries
    // changes what an existing seed does.
    const Key& randomKey()
    {
        static const Key keys[] = {
            {Qt::Key_X, {}, "x", "x"}, {Qt::Key_M, {}, "m", "m"}, {Qt::Key_G, {}, "g", "g"}, {Qt::Key_V, {}, "v", "v"},
            {Qt::Key_R, {}, "r", "r"}, {Qt::Key_T, {}, "t", "t"}, {Qt::Key_P, {}, "p", "p"}, {Qt::Key_E, {}, "e", "e"},
            {Qt::Key_S, {}, "s", "s"}, {Qt::Key_A, {}, "a", "a"}, {Qt::Key_Q, {}, "q", "q"}, {Qt::Key_1, Qt::ShiftModifier, "!", "Shift+1"},
            {Qt::Key_Space, {}, " ", "Space"}, {Qt::Key_Escape, {}, "", "Esc"}, {Qt::Key_Return, {}, "\r", "Return"},
            {Qt::Key_Tab, {}, "\t", "Tab"}, {Qt::Key_Backtab, Qt::ShiftModifier, "", "Shift+Tab"},
            {Qt::Key_Backspace, {}, "", "Backspace"}, {Qt::Key_Delete, {}, "", "Delete"}, {Qt::Key_Up, {}, "", "Up"},
            {Qt::Key_Down, {}, "", "Down"}, {Qt::Key_Left, {}, "", "Left"}, {Qt::Key_Right, {}, "", "Right"},
            {Qt::Key_A, Qt::ControlModifier, "", "Ctrl+A"}, {Qt::Key_Z, Qt::ControlModifier, "", "Ctrl+Z"},
            {Qt::Key_K, Qt::ControlModifier, "", "Ctrl+K"}, {Qt::Key_L, Qt::ControlModifier, "", "Ctrl+L"},
            {Qt::Key_G, Qt::ControlModifier, "", "Ctrl+G"}, {Qt::Key_Equal, Qt::ControlModifier, "", "Ctrl+="},
            {Qt::Key_Minus, Qt::ControlModifier, "", "Ctrl+-"}, {Qt::Key_0, Qt::ControlModifier, "", "Ctrl+0"},
            {Qt::Key_1, Qt::ControlModifier, "", "Ctrl+1"}, {Qt::Key_A, Qt::ControlModifier | Qt::AltModifier, "", "Ctrl+Alt+A"},
            {Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+M"},
            {Qt::Key_Y, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+Y"},
            {Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+L"},
            {Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+O"},
            {Qt::Key_N, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+N"},
            {Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier, "", "Ctrl+Shift+G"},
        };
        return keys[m_random() % (sizeof keys / sizeof keys[0])];
    }

    static QString where(QPoint p) { return QStringLiteral("(%1,%2)").arg(p.x()).arg(p.y()); }

    // One random step; returns what it did.
    QString step()
    {
        // Out of 100 draws: 30 clicks, 15 drags, 13 wheel turns, 27 single keys, 8 held keys and 7
        // typed words. Each bound is the running total, so a change to one share moves the bounds
        // after it.
        const quint32 kind = m_random() % 100;
        if (kind < 30) {
            const QPoint p = somewhere();
            const Qt::MouseButton button = m_random() % 6 == 0 ? Qt::RightButton : Qt::LeftButton;
            const Qt::KeyboardModifiers mods = m_random() % 8 == 0 ? Qt::ShiftModifier : Qt::NoModifier;
            // A real pointer arrives before it presses, so hover effects get their turn first.
            mouse(QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton, mods);
            mouse(QEvent::MouseButtonPress, p, button, button, mods);
            mouse(QEvent::MouseButtonRelease, p, button, Qt::NoButton, mods);
            // Follows the order Qt uses for a double click: press, release, double click, release.
            // The first pair has already been sent above.
            if (m_random() % 5 == 0) {
                mouse(QEvent::MouseButtonDblClick, p, button, button, mods);
                mouse(QEvent::MouseButtonRelease, p, button, Qt::NoButton, mods);
                return QStringLiteral("double click %1").arg(where(p));
            }
            return QStringLiteral("%1click %2%3").arg(button == Qt::RightButton ? QStringLiteral("right ") : QString(), where(p),
                                                      mods ? QStringLiteral(" with Shift") : QString());
        }
        if (kind < 45) {
            const QPoint from = somewhere();
            // Each offset lies between -200 and 200, so a drag may end outside the window.
            const QPoint to = from + QPoint(int(m_random() % 401) - 200, int(m_random() % 401) - 200);
            const Qt::MouseButton button = m_random() % 5 == 0 ? Qt::MiddleButton : Qt::LeftButton;
            // The pressed widget keeps the pointer for the whole drag, as a grab does.
            auto [w, at] = under(from);
            // Guarded because the press or a move may delete the widget; the rest of the drag is
            // then skipped.
            QPointer<QWidget> grabbed = w;
            const auto send = [&](QEvent::Type type, QPoint p, Qt::MouseButton b, Qt::MouseButtons bs) {
                if (!grabbed)
                    return;
                const QPoint local = grabbed->mapFrom(&window(), p);
                QMouseEvent e(type, QPointF(local), QPointF(grabbed->mapToGlobal(local)), b, bs, Qt::NoModifier);
                QSpontaneKeyEvent::setSpontaneous(&e);
                QApplication::sendEvent(grabbed, &e);
            };
            send(QEvent::MouseButtonPress, from, button, button);
            // Six even moves let the code under test see a path rather than a jump. From (100,100)
            // to (160,40) the first lands on (110,90) and the last on the end point.
            for (int i = 1; i <= 6; ++i)
                send(QEvent::MouseMove, from + (to - from) * i / 6, Qt::NoButton, button);
            send(QEvent::MouseButtonRelease, to, button, Qt::NoButton);
            return QStringLiteral("drag %1 to %2%3").arg(where(from), where(to), button == Qt::MiddleButton ? QStringLiteral(" (middle)") : QString());
        }
        if (kind < 58) {
            const QPoint p = somewhere();
            auto [w, at] = under(p);
            // One of -240, -120, 0, 120 or 240, where 120 is one notch of a common wheel. Zero is
            // a possible turn as well.
            const int delta = (int(m_random() % 5) - 2) * 120;
            const Qt::KeyboardModifiers mods = m_random() % 3 == 0 ? Qt::ControlModifier : Qt::NoModifier;
            QWheelEvent e(QPointF(at), QPointF(w->mapToGlobal(at)), QPoint(), QPoint(0, delta), Qt::NoButton, mods,
                          Qt::NoScrollPhase, false);
            QSpontaneKeyEvent::setSpontaneous(&e);
            QApplication::sendEvent(w, &e);
            return QStringLiteral("wheel %1 at %2%3").arg(delta).arg(where(p), mods ? QStringLiteral(" with Ctrl") : QString());
        }
        if (kind < 85) {
            const Key& k = randomKey();
            const QString text = QString::fromLatin1(k.text);
            key(true, k.code, k.mods, text, false);
            key(false, k.code, k.mods, text, false);
            return QStringLiteral("key %1").arg(QString::fromLatin1(k.name));
        }
        if (kind < 93) {
            const Key& k = randomKey();
            const QString text = QString::fromLatin1(k.text);
            // From 5 to 64 repeats. Each is a release and a press both marked as automatic, and
            // only the last release is unmarked, so code that waits for the real end of a key can
            // tell them apart.
            const int repeats = 5 + int(m_random() % 60);
            key(true, k.code, k.mods, text, false);
            for (int i = 0; i < repeats; ++i) {
                key(false, k.code, k.mods, text, true);
                key(true, k.code, k.mods, text, true);
            }
            key(false, k.code, k.mods, text, false);
            return QStringLiteral("key %1 held for %2 repeats").arg(QString::fromLatin1(k.name)).arg(repeats);
        }
        static const char* words[] = {"hello", "plan the week", "todo", "notes", "a", "Ship it", "éè ü", "12:30"};
        const QString word = QString::fromUtf8(words[m_random() % (sizeof words / sizeof words[0])]);
        for (const QChar c : word) {
            // Letters and digits in ASCII have their upper-case character as key code, so 'h'
            // becomes 0x48, which is Qt::Key_H. Others such as 'é' or ':' get code 0 and are
            // carried by the text alone.
            const int code = c == u' ' ? int(Qt::Key_Space) : c.unicode() < 128 && c.isLetterOrNumber() ? int(c.toUpper().unicode()) : 0;
            key(true, code, {}, QString(c), false);
            key(false, code, {}, QString(c), false);
        }
        return QStringLiteral("type \"%1\"").arg(word);
    }

    // The seed and the last steps, for the report: `what` is added as the newest step, or
    // names the newest step (once it is done).
    void remember(const QString& what, bool added)
    {
        // The test adds a step as under way before running it and renames it afterwards, so after
        // a crash the last line shows whether the step had finished.
        if (added || m_last.empty())
            m_last.push_back(what);
        else
            m_last.back() = what;
        while (m_last.size() > 25)
            m_last.pop_front();
        QString text = QStringLiteral("seed %1, step %2\n").arg(m_seed).arg(m_steps);
        for (const QString& s : m_last)
            text += QStringLiteral("  ") + s + u'\n';
        const QByteArray bytes = text.toUtf8();
        // Leaves room for the terminating zero. The last byte of g_report is therefore never
        // anything but zero, and strlen in writeReport stops inside the buffer even if a crash
        // interrupts the copy.
        const std::size_t n = std::min<std::size_t>(bytes.size(), sizeof g_report - 1);
        memcpy(g_report, bytes.constData(), n);
        g_report[n] = 0;
    }

    test::UrlCatcher m_opened;
    std::unique_ptr<test::Folder> m_repo;
    Orchestration m_orchestration;
    // Declared after the folder and the orchestration it works with, so that it would also be
    // destroyed before them.
    std::unique_ptr<AppRoot> m_app;
    quint32 m_seed = 1;
    std::mt19937 m_random;
    std::unique_ptr<Closer> m_closer;
    std::deque<QString> m_last;
    qint64 m_steps = 0;
    // What the run reached, printed at its end.
    bool m_wasOpen[Overlays::kStudios] = {};
    int m_studioOpenings = 0;
    int m_cardFocus = 0;
    // Only compared, never dereferenced, as the item may have been deleted since the last step.
    QGraphicsItem* m_lastFocusItem = nullptr;
};

TEST_F(RandomInput, ABoardOfEveryKindSurvivesSeededRandomInputAndKeepsAnswering)
{
    m_seed = quint32(envNumber("VESK_RANDOM_INPUT_SEED", 1));
    const qint64 steps = envNumber("VESK_RANDOM_INPUT_STEPS", 300);
    const qint64 seconds = envNumber("VESK_RANDOM_INPUT_SECONDS", 0);
    const qint64 silentMs = envNumber("VESK_RANDOM_INPUT_SILENT_MS", 1000);
    m_random.seed(m_seed);
    std::fprintf(stderr, "random input: seed %u (VESK_RANDOM_INPUT_SEED), %s\n", m_seed,
                 seconds > 0 ? qPrintable(QStringLiteral("%1 s").arg(seconds)) : qPrintable(QStringLiteral("%1 steps").arg(steps)));
    std::fflush(stderr);
    m_closer = std::make_unique<Closer>(m_random);
    // Puts the seed into the report before the first step.
    remember(QStringLiteral("(start)"), true);
    // Made after SetUp, so the slow start and the filling of the cards do not count as silence.
    Silences silences;
    QElapsedTimer clock;
    clock.start();
    // A positive number of seconds takes the place of the step count. The time is checked only
    // between steps, so the last one may run past it.
    while (seconds > 0 ? clock.elapsed() < seconds * 1000 : m_steps < steps) {
        ++m_steps;
        remember(QStringLiteral("%1: (under way)").arg(m_steps), true);
        silences.reset();
        // The user's window has the keyboard (a closed dialog may have left none active), and
        // the board is not under a studio for long: the user closes one as often as not.
        if (!Closer::open() && QApplication::activeWindow() != &window())
            QApplication::setActiveWindow(&window());
        QString did;
        // The second draw is made only while a studio is open. The Esc counts as part of the step
        // that follows, so both share one line in the report.
        if (m_app->windowState().overlays.anyOpen() && m_random() % 2 == 0) {
            key(true, Qt::Key_Escape, {}, QString(), false);
            key(false, Qt::Key_Escape, {}, QString(), false);
            did = QStringLiteral("key Esc (a studio covered the board); ");
        }
        did += step();
        remember(QStringLiteral("%1: %2").arg(m_steps).arg(did), false);
        // What the step left queued, and what it opened, closed again.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Waits up to five seconds for the Closer. The result is not checked: if something stays
        // open, the next step simply runs with it there.
        test::waitFor([&] { return m_closer->idle(); }, 5000);
        for (int studio = 0; studio < Overlays::kStudios; ++studio) {
            const bool open = m_app->windowState().overlays.isOpen(static_cast<Overlays::Studio>(studio));
            // Counts a change from closed to open between two steps; a studio that stays open is
            // counted once.
            m_studioOpenings += open && !m_wasOpen[studio] ? 1 : 0;
            m_wasOpen[studio] = open;
        }
        // A focused proxy item means that a widget inside a card has the keyboard. It is counted
        // only when the focus item has changed since the previous step.
        if (QGraphicsItem* item = m_app->canvas().scene()->focusItem(); item && item != m_lastFocusItem
            && dynamic_cast<QGraphicsProxyWidget*>(item))
            ++m_cardFocus;
        m_lastFocusItem = m_app->canvas().scene()->focusItem();
        // Read after the queued events and the closing, so slow work that a step only set off is
        // charged to that step.
        const qint64 longest = silences.longest();
        if (longest > silentMs) {
            // Does not leave the function, unlike an assertion, so the break reaches the summary
            // below.
            ADD_FAILURE() << "the main thread was silent for " << longest << " ms; " << g_report;
            break;
        }
        if (!m_app->window().isVisible()) {
            ADD_FAILURE() << "the window went away; " << g_report;
            break;
        }
    }
    std::fprintf(stderr, "random input: %lld steps in %lld ms; %d menus, questions and dialogs closed; %d studio openings; "
                         "%d times the keyboard went into a card\n",
                 static_cast<long long>(m_steps), static_cast<long long>(clock.elapsed()), m_closer->closed(), m_studioOpenings,
                 m_cardFocus);
}

} // namespace
} // namespace vesk::random_input
