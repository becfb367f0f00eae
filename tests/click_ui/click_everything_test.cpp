// Clicks everything a user can click. The application is started as main() starts it, on a board
// holding a tile of every card kind the board knows, shell, custom and agent consoles, a group,
// wires, an orchestrator with a lead and members, a web tile and a drawing. The test then FINDS the
// controls by walking the widgets (no list of buttons): every enabled button, check box, tool
// button and chip of the window, its rails and bars, the studios, the cards on the canvas (also
// those a row shows while the pointer is over it), the title-bar buttons of every tile and its
// right-click menu, and every action of the menu bar. Each is clicked with a real press and
// release: through the canvas's viewport at the mapped point for what lies on the board, on the
// widget for the window's own widgets. Whatever the click opens (an alert, a dialog, a menu) is
// answered each way: Esc first, then each of its buttons or actions in turn, each on a fresh click.
//
// It fails on a crash or a sanitizer report (the run dies; the line before names the control),
// an event loop stall over a second, and names the control. The controls are split over
// shards (one ctest entry each) so the sanitizer build runs them side by side.
#include "app/home_fixture.h"
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/main_window.h"
#include "board/board_document.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_content.h"
#include "canvas/ui/tile_view.h"
#include "click_ui/url_catcher.h"
#include "consoles/console_registry.h"
#include "consoles/terminals.h"
#include "git/git_panel_model.h"
#include "git/ui/git_panel.h"
#include "ink/ink_protocol.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "planning/card_access.h"
#include "platform/terminal/terminal_session.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "shell/overlays.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui_kit/vesk_alert.h"
#include "web/web_tile_state.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QHash>
#include <QMenu>
#include <QMenuBar>
#include <QMetaEnum>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <csignal>
#include <cstdio>
#include <memory>
#include <mutex>
#include <thread>

#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

#ifndef VESK_CLICK_SHARDS
#define VESK_CLICK_SHARDS 8
#endif

namespace vesk {
namespace {

// ---- naming the control a crash happened in -------------------------------------------------

// The control being clicked, for the crash and sanitizer reports (written before each click).
char g_current[512] = "(starting)";
struct sigaction g_previous[32];

void say(const char* text)
{
    [[maybe_unused]] auto n = write(STDERR_FILENO, text, strlen(text));
}

void nameTheControl()
{
    say("\n*** click-everything: the run died while clicking: ");
    say(g_current);
    say("\n");
}

void onCrash(int sig)
{
    nameTheControl();
    // The handler that was there before (the test main's stack printer, or the sanitizer's).
    sigaction(sig, &g_previous[sig], nullptr);
    raise(sig);
}

void installCrashNaming()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        struct sigaction sa{};
        sa.sa_handler = onCrash;
        sa.sa_flags = SA_ONSTACK | SA_RESETHAND;
        sigemptyset(&sa.sa_mask);
        sigaction(sig, &sa, &g_previous[sig]);
    }
#if defined(__SANITIZE_ADDRESS__)
    __sanitizer_set_death_callback(nameTheControl);
#endif
}

void setCurrent(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    const std::size_t n = std::min<std::size_t>(bytes.size(), sizeof g_current - 1);
    memcpy(g_current, bytes.constData(), n);
    g_current[n] = 0;
}

// ---- the event loop's stalls ------------------------------------------------------------------

// Ticks on the main thread; the longest gap between two ticks since the last reset is the
// longest time the event loop was held. The time the thread only waited for a processor (a busy
// machine) is not counted: the kernel's scheduler statistics give it. A thread beside it ends
// the run (naming the control) when the loop is held for minutes: a click that never returns.
class StallWatch : public QObject {
public:
    static constexpr int kTickMs = 20;
    static constexpr qint64 kHangMs = 180000;

    StallWatch()
    {
        m_clock.start();
        m_lastBeat.store(0);
        connect(&m_tick, &QTimer::timeout, this, [this] {
            m_worst = std::max(m_worst, held());
            mark();
        });
        mark();
        m_tick.start(kTickMs);
        m_thread = std::thread([this] {
            std::unique_lock<std::mutex> lock(m_mutex);
            while (!m_stop) {
                m_wake.wait_for(lock, std::chrono::seconds(1));
                const qint64 deadline = m_deadline.load();
                if (!m_stop && deadline > 0 && m_clock.elapsed() > deadline) {
                    say("\n*** click-everything: one click has not ended in five minutes\n");
                    nameTheControl();
                    std::abort();
                }
                if (!m_stop && m_clock.elapsed() - m_lastBeat.load() > kHangMs) {
                    say("\n*** click-everything: the event loop is held for minutes\n");
                    nameTheControl();
                    std::abort();
                }
            }
        });
    }
    ~StallWatch() override
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    void reset()
    {
        mark();
        m_worst = 0;
    }
    // A click and its answers must end within `ms`, or the run ends naming it; 0 disarms.
    void arm(qint64 ms) { m_deadline.store(ms > 0 ? m_clock.elapsed() + ms : 0); }
    // The longest hold since the reset, the one running now included, in milliseconds.
    qint64 worst() const { return std::max(m_worst, held()); }

private:
    // Nanoseconds this thread has waited on a run queue.
    static qint64 waitedNs()
    {
        QFile f(QStringLiteral("/proc/thread-self/schedstat"));
        if (!f.open(QIODevice::ReadOnly))
            return 0;
        const QList<QByteArray> fields = f.readAll().split(' ');
        return fields.size() >= 2 ? fields[1].trimmed().toLongLong() : 0;
    }
    void mark()
    {
        m_at = m_clock.elapsed();
        m_waited = waitedNs();
        m_lastBeat.store(m_at);
    }
    qint64 held() const { return (m_clock.elapsed() - m_at) - (waitedNs() - m_waited) / 1000000; }

    QTimer m_tick;
    QElapsedTimer m_clock;
    qint64 m_at = 0;
    qint64 m_waited = 0;
    qint64 m_worst = 0;
    std::atomic<qint64> m_lastBeat{0};
    std::atomic<qint64> m_deadline{0};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    std::thread m_thread;
};

// ---- answering what a click opens -------------------------------------------------------------

// Something a click opened that waits for the user: a menu, an alert or another dialog.
struct Asked {
    QString what;     // the alert's message, the dialog's title or "menu"
    QStringList choices;
    QString answer;
};

bool isPopupMenu(QWidget* w) { return qobject_cast<QMenu*>(w) && w->isVisible(); }

// The question on screen, if any: a popup menu first, then a modal dialog, then any other
// visible dialog window that was not there before the click.
QWidget* openQuestion(const QSet<QWidget*>& before)
{
    if (QWidget* popup = QApplication::activePopupWidget(); popup && isPopupMenu(popup))
        return popup;
    // A menu parented inside a card pops up in the scene (a proxy of its own), no popup window.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (isPopupMenu(w) && w->graphicsProxyWidget())
            return w;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible())
        return modal;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QDialog*>(w) && !before.contains(w))
            return w;
    return nullptr;
}

// The visible, enabled actions of a menu a user can pick, in order.
QList<QAction*> menuChoices(QMenu* menu)
{
    QList<QAction*> out;
    for (QAction* a : menu->actions())
        if (a->isVisible() && a->isEnabled() && !a->isSeparator() && !menu->actionGeometry(a).isEmpty())
            out << a;
    return out;
}

// The buttons answering a dialog: an alert's own, a button box's, or its visible push buttons.
QList<QAbstractButton*> dialogChoices(QWidget* dialog)
{
    QList<QAbstractButton*> out;
    if (auto* alert = qobject_cast<VeskAlert*>(dialog)) {
        for (QAbstractButton* b : alert->buttons())
            if (b->isVisible() && b->isEnabled())
                out << b;
        return out;
    }
    if (auto* box = dialog->findChild<QDialogButtonBox*>())
        for (QAbstractButton* b : box->buttons())
            if (b->isVisible() && b->isEnabled())
                out << b;
    if (out.isEmpty())
        for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
            if (qobject_cast<QPushButton*>(b) && b->isVisible() && b->isEnabled())
                out << b;
    return out;
}

QString describe(QWidget* q)
{
    if (qobject_cast<QMenu*>(q))
        return QStringLiteral("menu");
    if (auto* alert = qobject_cast<VeskAlert*>(q))
        return QStringLiteral("alert \"%1\"").arg(alert->messageText());
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(q->metaObject()->className()), q->windowTitle());
}

// Answers the questions of one click as planned: the first with `first` (-1: Esc, else the index
// of the button or menu action), every later one with Esc. It polls from a timer, so it answers
// a question run in a nested event loop inside the click as well as one asked after it; each
// answer is given from a fresh event (never inside the poll), so an answer that opens the next
// question leaves the poll free to answer that one too.
class Answerer : public QObject {
public:
    explicit Answerer(int first) : m_first(first)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible())
                m_before.insert(w);
        connect(&m_poll, &QTimer::timeout, this, &Answerer::poll);
        m_poll.start(15);
    }

    const std::vector<Asked>& asked() const { return m_asked; }
    // Nothing open and no answer under way.
    bool settled() const { return !m_busy && !openQuestion(m_before); }

private:
    void poll()
    {
        if (m_busy)
            return;
        QWidget* q = openQuestion(m_before);
        if (!q)
            return;
        // A popup menu opens with an animation on some styles: wait until it has its geometry.
        Asked asked;
        asked.what = describe(q);
        const int pick = m_asked.empty() ? m_first : -1;
        QPointer<QWidget> target = q;
        std::function<void()> answer;
        if (auto* menu = qobject_cast<QMenu*>(q)) {
            const QList<QAction*> actions = menuChoices(menu);
            for (QAction* a : actions)
                asked.choices << a->text();
            if (pick >= 0 && pick < actions.size()) {
                QPointer<QAction> action = actions[pick];
                asked.answer = action->text();
                answer = [target, action] {
                    if (!target || !action)
                        return;
                    auto* m = static_cast<QMenu*>(target.data());
                    const QPoint at = m->actionGeometry(action).center();
                    QTest::mouseMove(m, at);
                    QTest::mouseClick(m, Qt::LeftButton, {}, at);
                };
            }
        } else {
            const QList<QAbstractButton*> buttons = dialogChoices(q);
            for (QAbstractButton* b : buttons)
                asked.choices << (b->text().isEmpty() ? b->toolTip() : b->text());
            if (pick >= 0 && pick < buttons.size()) {
                QPointer<QAbstractButton> button = buttons[pick];
                asked.answer = asked.choices[pick];
                answer = [button] {
                    if (button)
                        QTest::mouseClick(button.data(), Qt::LeftButton, {}, button->rect().center());
                };
            }
        }
        if (!answer) {
            asked.answer = QStringLiteral("Esc");
            answer = [target] {
                if (target && target->isVisible())
                    QTest::keyClick(target.data(), Qt::Key_Escape);
            };
        }
        m_asked.push_back(asked);
        if (m_asked.size() > 20) {
            // A question that keeps coming back: closed without an answer, and reported.
            ADD_FAILURE() << "more than 20 questions after one click: " << g_current;
            if (q->isVisible())
                q->close();
            return;
        }
        m_busy = true;
        // The poll is free again as soon as the answer is given: an answer that opens the next
        // question (a menu action asking something) runs that one's nested loop inside it.
        QTimer::singleShot(0, this, [this, answer] {
            m_busy = false;
            answer();
        });
    }

    int m_first;
    QSet<QWidget*> m_before;
    QTimer m_poll;
    bool m_busy = false;
    std::vector<Asked> m_asked;
};

// ---- the board --------------------------------------------------------------------------------

constexpr double kCellW = 560, kCellH = 470, kGap = 120;
constexpr int kColumns = 5;

QRectF cell(int index, QSizeF size = QSizeF(kCellW, kCellH))
{
    return QRectF(QPointF(12100 + (index % kColumns) * (kCellW + kGap), 12100 + (index / kColumns) * (kCellH + kGap)),
                  size);
}

// A drawing on the board: one rectangle in the drawing layer's file.
QString drawingText()
{
    return QStringLiteral(R"({"type":"excalidraw","version":2,"source":"vesk-tests","elements":[)"
                          R"({"id":"r1","type":"rectangle","x":12100,"y":11900,"width":200,"height":120,"angle":0,)"
                          R"("strokeColor":"#1e1e1e","backgroundColor":"transparent","fillStyle":"solid","strokeWidth":2,)"
                          R"("strokeStyle":"solid","roughness":1,"opacity":100,"groupIds":[],"frameId":null,"roundness":null,)"
                          R"("seed":1,"version":1,"versionNonce":1,"isDeleted":false,"boundElements":null,"updated":1,)"
                          R"("link":null,"locked":false}],"appState":{},"files":{}})");
}

// ---- controls ---------------------------------------------------------------------------------

// The path without the indices: the classes from the root down.
QString chainOf(const QString& path)
{
    QStringList parts = path.split(u'/');
    for (QString& part : parts)
        part = part.section(u'#', 0, 0);
    return parts.join(u'/');
}

struct Control {
    enum class Kind { button, tileButton, tileMenu, rowMenu, menuAction };
    Kind kind = Kind::button;
    int studio = -1;       // the studio open while it shows (-1: the board)
    QString root;          // "window", "tile:<kind>:<n-th of its kind>", "canvas:<class>", "top:<class>"
    QString path;          // the widget's path under the root (class and index per level)
    QString hover;         // the path of the row the pointer must be over first, if any
    int hoverNth = 0;      // that row among the rows of its chain, in reading order
    int region = 0;        // the title-bar button (TileView::Region) of a tileButton
    QStringList menuPath;  // the menu bar's menu titles, then the action's
    QString label;         // what the user reads
    QString chain;         // the classes from the root down to the button, without indices
    int nth = 0;           // among the buttons of that chain and label, in reading order

    // What names the control across runs (a widget's index among its siblings changes when
    // one of them is raised, so the path alone does not).
    QString key() const
    {
        return QStringLiteral("%1|%2|%3@%4|%5|%6|%7|%8")
            .arg(root)
            .arg(studio)
            .arg(chainOf(hover))
            .arg(hoverNth)
            .arg(chain, label)
            .arg(nth)
            .arg(menuPath.join(u'>'));
    }

    // The shard that clicks it: the same in every process whatever else each one found.
    int shard(int shards) const
    {
        quint32 h = 2166136261u; // FNV-1a over the key's UTF-8
        for (char ch : key().toUtf8()) {
            h ^= static_cast<unsigned char>(ch);
            h *= 16777619u;
        }
        return int(h % quint32(shards));
    }
};

QString buttonLabel(QAbstractButton* b)
{
    QString text = b->text();
    if (text.isEmpty())
        text = b->toolTip();
    if (text.isEmpty())
        text = b->accessibleName();
    if (text.isEmpty())
        text = b->objectName();
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(b->metaObject()->className()).section(u':', -1),
                                           text.simplified());
}

// The widget's path under `root`: per level its class and its index among same-class siblings.
QString pathOf(QWidget* w, QWidget* root)
{
    QStringList parts;
    for (QWidget* at = w; at && at != root; at = at->parentWidget()) {
        QWidget* parent = at->parentWidget();
        int index = 0;
        if (parent)
            for (QObject* sibling : parent->children()) {
                if (sibling == at)
                    break;
                if (sibling->isWidgetType() && sibling->metaObject() == at->metaObject())
                    ++index;
            }
        parts.prepend(QStringLiteral("%1#%2").arg(QString::fromLatin1(at->metaObject()->className())).arg(index));
    }
    return parts.join(u'/');
}

// Reading order (top to bottom, then left to right) under `root`.
template <typename W>
void sortByPlace(std::vector<W*>& buttons, QWidget* root)
{
    std::stable_sort(buttons.begin(), buttons.end(), [root](QWidget* a, QWidget* b) {
        const QPoint pa = a->mapTo(root, QPoint(0, 0));
        const QPoint pb = b->mapTo(root, QPoint(0, 0));
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
}

QWidget* widgetAt(QWidget* root, const QString& path)
{
    if (path.isEmpty())
        return root;
    QWidget* at = root;
    for (const QString& part : path.split(u'/')) {
        const QString cls = part.section(u'#', 0, 0);
        const int want = part.section(u'#', 1).toInt();
        QWidget* found = nullptr;
        int index = 0;
        for (QObject* child : at->children()) {
            if (!child->isWidgetType() || QString::fromLatin1(child->metaObject()->className()) != cls)
                continue;
            if (index++ == want) {
                found = static_cast<QWidget*>(child);
                break;
            }
        }
        if (!found)
            return nullptr;
        at = found;
    }
    return at;
}

// A widget that shows more when the pointer is over it (a row that offers its actions then).
bool isHoverTarget(QWidget* w)
{
    // The application's own widgets (a plain QWidget or QFrame subclass reads as its base),
    // not Qt's input widgets, which track the pointer for their looks alone.
    const QString cls = QString::fromLatin1(w->metaObject()->className());
    return w->testAttribute(Qt::WA_Hover) && !qobject_cast<QAbstractButton*>(w) &&
           (cls == QLatin1String("QWidget") || cls == QLatin1String("QFrame") || cls.startsWith(QLatin1String("vesk::")));
}

// ---- the fixture ------------------------------------------------------------------------------

class ClickEverything : public testing::TestWithParam<int> {
protected:
    static constexpr int kShards = VESK_CLICK_SHARDS;
    static constexpr qint64 kStallMs = 1000;

    void SetUp() override
    {
        installCrashNaming();
        m_repo = std::make_unique<test::Folder>(QStringLiteral("project"));
        test::makeRepo(m_repo->path, QStringLiteral("main"));
        const QDir repo(m_repo->path);
        QDir().mkpath(repo.filePath(QStringLiteral("notes")));
        test::writeFile(repo.filePath(QStringLiteral("notes/idea.md")).toStdString(), "# Idea\n\nA [[link]] and a list:\n\n- one\n- two\n");
        test::writeFile(repo.filePath(QStringLiteral("README.md")).toStdString(), "# Project\n\nSome text.\n");
        test::writeFile(repo.filePath(QStringLiteral("main.cpp")).toStdString(), "int main() { return 0; }\n");
        test::writeFile(repo.filePath(QStringLiteral("notes.txt")).toStdString(), "plain text\n");
        start();
    }

    void TearDown() override
    {
        stop();
    }

    // ---- the application

    void start()
    {
        test::clearBoards();
        const QString repo = m_repo->path;
        auto console = [&](const QString& kind, const QString& title, const QString& command, int at) {
            Tile t;
            t.kind = kind;
            t.title = title;
            t.command = command;
            t.cwd = repo;
            t.frame = cell(at, QSizeF(kCellW, kCellH));
            return t;
        };
        // Consoles: an agent (the orchestrator's lead), a shell wired to the orchestrator, and a
        // shell and a custom command in a group wired to it.
        std::vector<Tile> tiles = {
            console(QStringLiteral("claude"), QStringLiteral("Lead"), QStringLiteral("claude"), 0),
            console(QStringLiteral("shell"), QStringLiteral("Shell"), QString(), 1),
            console(QStringLiteral("shell"), QStringLiteral("Grouped shell"), QString(), 2),
            console(QStringLiteral("custom"), QStringLiteral("Custom"), QStringLiteral("cat"), 3),
        };
        Board b = test::board(m_repo->url, QStringLiteral("Everything"), tiles);
        b.tiles[0].sessionID = QUuid::createUuid();
        b.groups = std::vector<Board::Group>{Board::Group{QUuid::createUuid(), QStringLiteral("Team"), {b.tiles[2].id, b.tiles[3].id}, std::nullopt}};
        b.viewport.origin = QPointF(12000, 12000);
        ASSERT_TRUE(BoardStore::save(b));
        m_group = b.groups->front().id;
        m_lead = b.tiles[0].id;
        m_shell = b.tiles[1].id;
        ASSERT_TRUE(InkFiles_write(b.id));

        m_app = std::make_unique<AppRoot>(m_orchestration);
        if (m_app->welcome().isOpen())
            m_app->welcome().close();
        m_app->window().resize(1500, 950);
        m_app->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_app->window()));
        addCards();
        // Every console runs (its row offers Stop session), every card's widget is made.
        ASSERT_TRUE(test::waitFor([&] {
            return m_app->orders().terminals().running(m_shell) && m_app->orders().terminals().running(b.tiles[2].id);
        }, 60000)) << "the consoles did not start: " << consoleState(m_shell) << "; " << consoleState(b.tiles[2].id);
        for (const Tile& t : board().tiles)
            if (TileView* v = m_app->bridge().sync().tileView(t.id))
                v->makeContent();
        settle();
        ++m_starts;
    }

    // What a console is doing, for a start that did not bring it up.
    std::string consoleState(const QUuid& tile)
    {
        QStringList out;
        out << QStringLiteral("tile %1").arg(tile.toString(QUuid::WithoutBraces).left(8));
        out << (m_app->lifecycle().document().tile(tile) ? QStringLiteral("on the board") : QStringLiteral("not on the board"));
        TileView* view = m_app->bridge().sync().tileView(tile);
        out << (view ? QStringLiteral("view") : QStringLiteral("no view"));
        Console* c = m_app->consoles().console(tile);
        if (!c) {
            out << QStringLiteral("no console");
        } else {
            out << (c->queued() ? QStringLiteral("queued") : QStringLiteral("not queued"));
            out << (c->resume() ? QStringLiteral("resume %1").arg(*c->resume()) : QStringLiteral("resume unanswered"));
            out << QStringLiteral("restarts %1").arg(c->restarts());
            out << (c->exit() ? QStringLiteral("exit: ") + c->exit()->message() : QStringLiteral("no exit"));
            out << QStringLiteral("pid %1").arg(c->pid());
            if (TerminalSession* t = c->terminal())
                out << QStringLiteral("screen: ") + t->visibleLines().join(QLatin1Char('|')).simplified().left(300);
            else
                out << QStringLiteral("no terminal");
        }
        return out.join(QStringLiteral(", ")).toStdString();
    }

    static bool InkFiles_write(const QUuid& board)
    {
        const QString path = ink::drawingFilePath(BoardStore::dir(), board);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return f.write(drawingText().toUtf8()) > 0;
    }

    // A tile of every card kind the board knows, as the user would add them: the planning
    // cards with their payload, the web tile on a blank page, the rest with a file or folder.
    void addCards()
    {
        BoardDocument& doc = m_app->lifecycle().document();
        const QString repo = m_repo->path;
        int at = 4;
        std::optional<QUuid> orchestrator;
        std::vector<QUuid> cards;
        for (const QString& kind : TileContent::kinds()) {
            const QRectF frame = cell(at++);
            std::optional<QUuid> id;
            if (kind == QLatin1String("web")) {
                id = WebTiles::addWeb(doc, QStringLiteral("about:blank"), std::nullopt, frame.topLeft());
            } else if (kind == QLatin1String("checklist") || kind == QLatin1String("kanban") ||
                       kind == QLatin1String("inbox") || kind == QLatin1String("calendar")) {
                id = BoardOps::addPlanning(doc, kind, frame.topLeft());
            } else {
                doc.edit([&](BoardDocument::Edit& e) {
                    Tile t;
                    t.kind = kind;
                    t.title = kind.left(1).toUpper() + kind.mid(1);
                    t.cwd = repo;
                    t.frame = frame;
                    if (kind == QLatin1String("note"))
                        t.file = repo + QStringLiteral("/notes/idea.md");
                    else if (kind == QLatin1String("code"))
                        t.file = repo + QStringLiteral("/main.cpp");
                    else if (kind == QLatin1String("file"))
                        t.file = repo + QStringLiteral("/notes.txt");
                    else if (kind == QLatin1String("document"))
                        t.file = repo + QStringLiteral("/README.md");
                    id = e.insert(std::move(t), BoardDocument::Edit::Arrival::quiet).id;
                });
            }
            ASSERT_TRUE(id) << "no " << kind.toStdString() << " card was added";
            if (kind == QLatin1String("orchestrator"))
                orchestrator = id;
            cards.push_back(*id);
            m_kinds << kind;
        }
        // The payloads: a checklist item, a kanban card, an agent's question, an event today.
        doc.edit([&](BoardDocument::Edit& e) {
            for (const QUuid& id : cards) {
                Tile* t = e.tile(id, BoardDocument::Part::payload | BoardDocument::Part::links | BoardDocument::Part::frame);
                if (!t)
                    continue;
                t->frame = QRectF(t->frame.topLeft(), QSizeF(kCellW, kCellH));
                if (t->checklist)
                    t->checklist->items = {Checklist::Item{QUuid::createUuid(), QStringLiteral("Write the tests"), false, std::nullopt},
                                           Checklist::Item{QUuid::createUuid(), QStringLiteral("Ship"), true, std::nullopt}};
                if (t->kanban && !t->kanban->columns.empty())
                    t->kanban->columns.front().cards.push_back(Kanban::Card{QUuid::createUuid(), QStringLiteral("A task"), QStringLiteral("notes"),
                                                                            std::nullopt, 2, false, std::nullopt, std::nullopt});
                if (t->kind == QLatin1String("inbox"))
                    t->questions = std::vector<AgentQuestion>{AgentQuestion{QUuid::createUuid(), m_shell, QStringLiteral("Shell"),
                                                                            QStringLiteral("Which one?"),
                                                                            std::vector<QString>{QStringLiteral("This"), QStringLiteral("That")},
                                                                            Date::now(), std::nullopt, std::nullopt}};
                if (t->kind == QLatin1String("calendar")) {
                    CalendarEvent ev;
                    ev.title = QStringLiteral("Stand-up");
                    ev.day = Date::fromDateTime(QDateTime(QDate::currentDate(), QTime(0, 0)));
                    ev.minutes = 9 * 60;
                    t->events = std::vector<CalendarEvent>{ev};
                }
                // Wires: the file cards and the checklist read by the shell.
                if (!TileView::linkTip(t->kind).isEmpty())
                    t->links = std::vector<QUuid>{m_shell};
                if (orchestrator && t->id == *orchestrator) {
                    t->links = std::vector<QUuid>{m_shell, m_group};
                    t->lead = m_lead;
                }
            }
        });
        ASSERT_TRUE(orchestrator) << "the board knows no orchestrator card";
    }

    void stop()
    {
        if (!m_app)
            return;
        setCurrent(QStringLiteral("(quitting the application)"));
        closeEverything();
        Startup::finish(m_app->lifecycle(), &m_app->consoles());
        m_app.reset();
        QCoreApplication::processEvents();
    }

    void restart()
    {
        stop();
        start();
    }

    const Board& board() const { return m_app->lifecycle().board(); }
    CanvasView& canvas() { return m_app->canvas(); }
    Overlays& overlays() { return m_app->windowState().overlays; }

    // Closes menus, dialogs and windows a click left open, and the studios.
    void closeEverything()
    {
        for (int round = 0; round < 10; ++round) {
            QWidget* open = nullptr;
            if (QWidget* popup = QApplication::activePopupWidget())
                open = popup;
            else if (QWidget* modal = QApplication::activeModalWidget())
                open = modal;
            if (!open)
                break;
            open->close();
            QCoreApplication::processEvents();
        }
        if (!m_app)
            return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &m_app->window() && w->isVisible() && w->isWindow() && !w->graphicsProxyWidget() &&
                (w->windowType() == Qt::Window || w->windowType() == Qt::Dialog))
                w->close();
        test::closeStudios(overlays());
    }

    // Lets the queued work of the last step run: until nothing is posted for a few rounds.
    void settle()
    {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QCoreApplication::sendPostedEvents();
        }
    }

    // After a studio opens: until what it reads has come (the git panel's status) and the
    // buttons it shows stop changing, so every process finds the same controls in it.
    void waitForStudio()
    {
        test::waitFor([&] {
            settle();
            // The git panel fades in as a picture; the panel itself shows once the fade is
            // over.
            if (overlays().isOpen(Overlays::Studio::git)) {
                auto* slot = m_app->window().findChild<QWidget*>(QStringLiteral("git-panel-slot"));
                if (slot && !slot->isVisible())
                    return false;
            }
            for (GitPanel* panel : m_app->window().findChildren<GitPanel*>())
                if (panel->isVisible() && (!panel->model().loaded() || panel->model().reading()))
                    return false;
            return true;
        }, 30000);
        QString last;
        int same = 0;
        test::waitFor([&] {
            settle();
            QString now;
            for (QAbstractButton* b : m_app->window().findChildren<QAbstractButton*>())
                if (b->isVisible() && b->isEnabled())
                    now += buttonLabel(b) + u'\n';
            same = now == last ? same + 1 : 0;
            last = now;
            return same >= 3;
        }, 10000);
    }

    void pointerAway()
    {
        QTest::mouseMove(&m_app->window(), QPoint(m_app->window().width() - 3, m_app->window().height() - 3));
    }

    // Shows the board around a tile at zoom 1, the tile whole in the view.
    void showTile(const Tile& t)
    {
        canvas().setViewport(t.frame.topLeft() - QPointF(60, 60), 1.0);
        settle();
    }

    // ---- finding controls

    struct Root {
        QString name;
        QWidget* widget = nullptr;
        TileView* tile = nullptr; // for cards on the canvas
    };

    std::vector<Root> roots()
    {
        std::vector<Root> out;
        out.push_back({QStringLiteral("window"), &m_app->window(), nullptr});
        QSet<QWidget*> seen;
        const auto& tiles = board().tiles;
        QHash<QString, int> ofKind;
        for (int i = 0; i < int(tiles.size()); ++i) {
            const int n = ofKind[tiles[i].kind]++;
            TileView* v = m_app->bridge().sync().tileView(tiles[i].id);
            if (!v)
                continue;
            QWidget* content = v->contentWidget();
            out.push_back({QStringLiteral("tile:%1:%2").arg(tiles[i].kind).arg(n), content && content->graphicsProxyWidget() ? content : nullptr, v});
            if (content)
                seen.insert(content);
        }
        for (QGraphicsItem* item : canvas().scene()->items(Qt::AscendingOrder)) {
            auto* proxy = dynamic_cast<QGraphicsProxyWidget*>(item);
            if (!proxy || !proxy->widget() || seen.contains(proxy->widget()) || !proxy->isVisible())
                continue;
            // The host the cards' widgets are children of: they are walked with their tiles.
            if (proxy->widget()->objectName() == QLatin1String("cardHost"))
                continue;
            // A proxy inside a tile belongs to it.
            bool inTile = false;
            for (QGraphicsItem* up = proxy->parentItem(); up; up = up->parentItem())
                if (dynamic_cast<TileView*>(up))
                    inTile = true;
            if (inTile)
                continue;
            seen.insert(proxy->widget());
            out.push_back({QStringLiteral("canvas:%1").arg(QString::fromLatin1(proxy->widget()->metaObject()->className())), proxy->widget(), nullptr});
        }
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != &m_app->window() && w->isVisible() && !w->graphicsProxyWidget() && !qobject_cast<QMenu*>(w) &&
                w->windowType() != Qt::ToolTip && !seen.contains(w))
                out.push_back({QStringLiteral("top:%1").arg(QString::fromLatin1(w->metaObject()->className())), w, nullptr});
        return out;
    }

    Root rootNamed(const QString& name)
    {
        for (const Root& r : roots())
            if (r.name == name)
                return r;
        return {};
    }

    QString rootLabel(const QString& name) const
    {
        if (name.startsWith(QLatin1String("tile:"))) {
            const QString kind = name.section(u':', 1, 1);
            int n = name.section(u':', 2).toInt();
            for (const Tile& t : board().tiles)
                if (t.kind == kind && n-- == 0)
                    return QStringLiteral("tile %1 \"%2\"").arg(t.kind, t.title);
        }
        return name;
    }

    // The point of `w`'s centre in the coordinates of the widget the click goes to (the
    // canvas's viewport for cards on the board), or none when the user could not hit it there:
    // hidden, covered by another widget or item, or outside the view.
    struct Target {
        QWidget* receiver = nullptr;
        QPoint at;
    };
    // The part of `w` its parents leave shown, up to its window or, for a card's widget, up to
    // the card (the cards' widgets are children of one host window without a size).
    static QRegion shownPart(QWidget* w, QWidget* top)
    {
        if (!top || top->isWindow())
            return w->visibleRegion();
        QRect shown = w->rect();
        for (QWidget* up = w->parentWidget(); up; up = up->parentWidget()) {
            shown &= QRect(w->mapFrom(up, QPoint(0, 0)), up->size());
            if (up == top)
                break;
        }
        return shown;
    }
    std::optional<Target> targetOf(QWidget* w, const Root& root)
    {
        if (!w || !w->isVisible() || !w->isEnabled() || w->width() < 2 || w->height() < 2)
            return std::nullopt;
        // Inside a scroll area: scrolled into its view first.
        for (QWidget* up = w->parentWidget(); up; up = up->parentWidget())
            if (auto* area = qobject_cast<QScrollArea*>(up)) {
                area->ensureWidgetVisible(w, 4, 4);
                break;
            }
        const QPoint centre = w->rect().center();
        QWidget* top = root.widget;
        if (!shownPart(w, top).contains(centre))
            return std::nullopt;
        if (QGraphicsProxyWidget* proxy = top ? top->graphicsProxyWidget() : nullptr) {
            const QPoint inHost = w->mapTo(top, centre);
            QWidget* hit = top->childAt(inHost);
            if (hit != w && !w->isAncestorOf(hit))
                return std::nullopt;
            const QPoint at = canvas().mapFromScene(proxy->mapToScene(QPointF(inHost)));
            if (!canvas().viewport()->rect().contains(at))
                return std::nullopt;
            // The topmost item there must be this card (nothing laid over it).
            QGraphicsItem* item = canvas().itemAt(at);
            bool ours = false;
            for (QGraphicsItem* up = item; up; up = up->parentItem())
                if (up == proxy)
                    ours = true;
            if (!ours)
                return std::nullopt;
            return Target{canvas().viewport(), at};
        }
        QWidget* window = w->window();
        QWidget* hit = window->childAt(w->mapTo(window, centre));
        if (hit != w && !w->isAncestorOf(hit))
            return std::nullopt;
        return Target{w, centre};
    }

    // Moves the pointer over a row (through the view for cards) and waits for the row to settle.
    void hoverOver(QWidget* w, const Root& root)
    {
        const std::optional<Target> t = targetOf(w, root);
        if (!t)
            return;
        QTest::mouseMove(t->receiver, t->at);
        settle();
    }

    // The rows of a card that show more under the pointer, in reading order.
    std::vector<QWidget*> rows(const Root& root)
    {
        std::vector<QWidget*> out;
        if (!root.widget)
            return out;
        // Not scrolled into view here: the pointer may be over one of them.
        for (QWidget* w : root.widget->findChildren<QWidget*>())
            if (isHoverTarget(w) && w->isVisible())
                out.push_back(w);
        sortByPlace(out, root.widget);
        return out;
    }

    // The row found at `path`, now: the `nth` row of its chain in reading order (a list built
    // again holds new widgets in another order of children), else the widget at the path.
    QWidget* rowOf(const Root& root, const QString& path, int nth)
    {
        const QString chain = chainOf(path);
        for (QWidget* w : rows(root))
            if (chainOf(pathOf(w, root.widget)) == chain && nth-- == 0)
                return w;
        return root.widget ? widgetAt(root.widget, path) : nullptr;
    }

    // The buttons under `root` (or under the subtree `under`) a user can click now.
    void collectButtons(const Root& root, int studio, const QString& hover, int hoverNth, QWidget* under,
                        QSet<QString>& seen, std::vector<Control>& out)
    {
        QWidget* top = under ? under : root.widget;
        if (!top)
            return;
        std::vector<QAbstractButton*> buttons;
        for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
            if (targetOf(b, root))
                buttons.push_back(b);
        sortByPlace(buttons, root.widget);
        QHash<QString, int> count; // per chain and label, in reading order
        for (QAbstractButton* b : buttons) {
            Control c;
            c.kind = Control::Kind::button;
            c.studio = studio;
            c.root = root.name;
            c.path = pathOf(b, root.widget);
            c.chain = chainOf(c.path);
            c.hover = hover;
            c.hoverNth = hoverNth;
            c.label = buttonLabel(b);
            c.nth = count[c.chain + u'|' + c.label]++;
            // Found once: on the board before under a studio, without the pointer before with
            // it. The same widget is the same control whatever its path reads now.
            const QString widget = QString::number(quintptr(b)) + u'|' + c.label;
            const QString same = c.root + u'|' + c.path + u'|' + c.label;
            if (seen.contains(same) || seen.contains(widget))
                continue;
            seen.insert(same);
            seen.insert(widget);
            out.push_back(c);
        }
    }

    // The button `c` names under `top`: at its path when that still shows it, else the one of
    // its chain and label in its place in reading order (a sibling raised since renumbers paths).
    QAbstractButton* findButton(const Control& c, const Root& root)
    {
        if (!root.widget)
            return nullptr;
        auto* atPath = qobject_cast<QAbstractButton*>(widgetAt(root.widget, c.path));
        if (atPath && buttonLabel(atPath) == c.label && targetOf(atPath, root))
            return atPath;
        QWidget* top = c.hover.isEmpty() ? root.widget : rowOf(root, c.hover, c.hoverNth);
        if (top) {
            std::vector<QAbstractButton*> same;
            for (QAbstractButton* b : top->findChildren<QAbstractButton*>())
                if (buttonLabel(b) == c.label && chainOf(pathOf(b, root.widget)) == c.chain && targetOf(b, root))
                    same.push_back(b);
            sortByPlace(same, root.widget);
            if (c.nth < int(same.size()))
                return same[c.nth];
        }
        // A button that names a state may name another for now: its place alone.
        return atPath;
    }

    std::vector<Control> discover()
    {
        std::vector<Control> out;
        QSet<QString> seen;

        // The board: the window, every card (and the rows that show more under the pointer),
        // the tiles' title-bar buttons and menus.
        closeEverything();
        for (const Root& root : roots()) {
            if (root.tile)
                showTile(*board().tile(root.tile->id()));
            collectButtons(root, -1, {}, 0, nullptr, seen, out);
            if (root.widget && root.tile) {
                std::vector<std::pair<QString, int>> hovers; // path, place among its chain's rows
                QHash<QString, int> count;
                for (QWidget* w : rows(root)) {
                    const QString path = pathOf(w, root.widget);
                    const int nth = count[chainOf(path)]++;
                    if (targetOf(w, root))
                        hovers.emplace_back(path, nth);
                }
                for (const auto& [h, nth] : hovers) {
                    hoverOver(rowOf(root, h, nth), root);
                    if (QWidget* row = rowOf(root, h, nth)) {
                        collectButtons(root, -1, h, nth, row, seen, out);
                        Control menu;
                        menu.kind = Control::Kind::rowMenu;
                        menu.root = root.name;
                        menu.hover = h;
                        menu.hoverNth = nth;
                        menu.label = QStringLiteral("right-click on row %1").arg(h.section(u'/', -1));
                        out.push_back(menu);
                    }
                    pointerAway();
                    settle();
                }
            }
            if (root.tile) {
                const QMetaEnum regions = QMetaEnum::fromType<TileView::Region>();
                for (TileView::Region r : {TileView::Region::link, TileView::Region::duplicate, TileView::Region::restart,
                                           TileView::Region::close}) {
                    if (root.tile->buttonRect(r).isEmpty())
                        continue;
                    Control c;
                    c.kind = Control::Kind::tileButton;
                    c.root = root.name;
                    c.region = int(r);
                    c.label = QStringLiteral("title-bar button %1").arg(QString::fromLatin1(regions.valueToKey(int(r))));
                    out.push_back(c);
                }
                Control m;
                m.kind = Control::Kind::tileMenu;
                m.root = root.name;
                m.label = QStringLiteral("right-click on the title bar");
                out.push_back(m);
            }
        }

        // Each studio open over the board: what it adds.
        const QMetaEnum studios = QMetaEnum::fromType<Overlays::Studio>();
        for (int s = 0; s < Overlays::kStudios; ++s) {
            closeEverything();
            overlays().setOpen(static_cast<Overlays::Studio>(s), true);
            waitForStudio();
            for (const Root& root : roots())
                if (!root.tile)
                    collectButtons(root, s, {}, 0, nullptr, seen, out);
            (void)studios;
        }
        closeEverything();
        settle();

        // The menu bar: every action of every menu, submenus included.
        QMenuBar* bar = m_app->window().menuBar();
        for (QAction* top : bar->actions()) {
            if (!top->menu() || !top->isVisible() || !top->isEnabled())
                continue;
            collectMenu(top->menu(), {top->text()}, out);
        }
        return out;
    }

    void collectMenu(QMenu* menu, const QStringList& path, std::vector<Control>& out)
    {
        // What the menu shows is made when it is about to show.
        Q_EMIT menu->aboutToShow();
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || !a->isVisible() || !a->isEnabled())
                continue;
            if (a->menu()) {
                collectMenu(a->menu(), path + QStringList{a->text()}, out);
                continue;
            }
            Control c;
            c.kind = Control::Kind::menuAction;
            c.root = QStringLiteral("menu bar");
            c.menuPath = path + QStringList{a->text()};
            c.label = c.menuPath.join(QStringLiteral(" › "));
            out.push_back(c);
        }
        Q_EMIT menu->aboutToHide();
    }

    QString nameOf(const Control& c) const
    {
        QString where = rootLabel(c.root);
        if (c.studio >= 0)
            where += QStringLiteral(" [studio %1 open]").arg(QString::fromLatin1(QMetaEnum::fromType<Overlays::Studio>().valueToKey(c.studio)));
        if (!c.hover.isEmpty() && c.kind == Control::Kind::button)
            where += QStringLiteral(" › row %1 (pointer over it)").arg(c.hover.section(u'/', -1));
        return where + QStringLiteral(" › ") + c.label;
    }

    // Excluded by design: controls that end the run. The window's Quit ends the application the
    // test runs in.
    static bool excluded(const Control& c)
    {
        return c.kind == Control::Kind::menuAction && c.menuPath.last().startsWith(QLatin1String("Quit"));
    }

    // ---- clicking

    // Puts the application in the state the control shows in and clicks it once (press and
    // release). False when the control cannot be found.
    bool click(const Control& c)
    {
        closeEverything();
        pointerAway();
        settle();
        if (c.studio >= 0) {
            overlays().setOpen(static_cast<Overlays::Studio>(c.studio), true);
            waitForStudio();
        }
        if (c.kind == Control::Kind::menuAction)
            return clickMenu(c);
        Root root = rootNamed(c.root);
        if (root.tile) {
            const Tile* t = board().tile(root.tile->id());
            if (!t)
                return false;
            showTile(*t);
            root = rootNamed(c.root);
            if (!root.tile)
                return false;
        }
        if (c.kind == Control::Kind::tileButton || c.kind == Control::Kind::tileMenu) {
            TileView* v = root.tile;
            if (!v)
                return false;
            QRectF rect = c.kind == Control::Kind::tileButton ? v->buttonRect(TileView::Region(c.region)) : QRectF();
            if (c.kind == Control::Kind::tileMenu) {
                // The title bar left of its buttons.
                rect = QRectF(v->boundingRect().left() + 60, v->boundingRect().top() + 6, 20, 20);
                if (v->regionAt(rect.center()) != TileView::Region::title)
                    return false;
            }
            if (rect.isEmpty())
                return false;
            const QPoint at = canvas().mapFromScene(v->mapToScene(rect.center()));
            QTest::mouseMove(canvas().viewport(), at);
            settle();
            if (c.kind == Control::Kind::tileButton) {
                pressAndRelease(canvas().viewport(), at, Qt::LeftButton);
            } else {
                rightClick(canvas().viewport(), at);
            }
            return true;
        }
        if (!root.widget)
            return false;
        const auto hover = [&] {
            if (c.hover.isEmpty())
                return true;
            QWidget* row = rowOf(root, c.hover, c.hoverNth);
            if (!row)
                return false;
            hoverOver(row, root);
            root = rootNamed(c.root);
            return root.widget != nullptr;
        };
        if (!hover())
            return false;
        if (c.kind == Control::Kind::rowMenu) {
            const std::optional<Target> t = targetOf(rowOf(root, c.hover, c.hoverNth), root);
            if (!t)
                return false;
            rightClick(t->receiver, t->at);
            return true;
        }
        // A button that names a state (Continue, Interrupt turn) may name another for a moment
        // after a start: it is waited for, then taken by its place alone.
        const auto button = [&]() -> QAbstractButton* { return findButton(c, root); };
        test::waitFor([&] {
            if (button() && buttonLabel(button()) == c.label)
                return true;
            pointerAway();
            root = rootNamed(c.root);
            hover();
            return false;
        }, 10000);
        if (!button())
            return false;
        const std::optional<Target> t = targetOf(button(), root);
        if (!t)
            return false;
        QTest::mouseMove(t->receiver, t->at);
        pressAndRelease(t->receiver, t->at, Qt::LeftButton);
        return true;
    }

    void pressAndRelease(QWidget* receiver, QPoint at, Qt::MouseButton button)
    {
        m_watch->reset();
        QPointer<QWidget> guard = receiver;
        QTest::mousePress(receiver, button, {}, at);
        if (guard)
            QTest::mouseRelease(receiver, button, {}, at);
    }

    // A right click as the window system gives it: the press, the context menu event, the release.
    void rightClick(QWidget* receiver, QPoint at)
    {
        m_watch->reset();
        QPointer<QWidget> guard = receiver;
        QTest::mousePress(receiver, Qt::RightButton, {}, at);
        if (guard) {
            QContextMenuEvent menu(QContextMenuEvent::Mouse, at, receiver->mapToGlobal(at));
            QSpontaneousContextMenu(receiver, &menu);
        }
        if (guard)
            QTest::mouseRelease(receiver, Qt::RightButton, {}, at);
    }

    static void QSpontaneousContextMenu(QWidget* receiver, QContextMenuEvent* e)
    {
        QApplication::sendEvent(receiver, e);
    }

    // Opens the menus of the menu bar with the pointer and clicks the action.
    bool clickMenu(const Control& c)
    {
        QMenuBar* bar = m_app->window().menuBar();
        QAction* topAction = nullptr;
        for (QAction* a : bar->actions())
            if (a->text() == c.menuPath.first())
                topAction = a;
        if (!topAction || !topAction->menu())
            return false;
        const QPoint barAt = bar->actionGeometry(topAction).center();
        m_watch->reset();
        QTest::mouseClick(bar, Qt::LeftButton, {}, barAt);
        QMenu* menu = topAction->menu();
        if (!test::waitFor([&] { return menu->isVisible(); }, 5000))
            return false;
        for (int i = 1; i < c.menuPath.size(); ++i) {
            QAction* hit = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == c.menuPath[i] && a->isVisible() && a->isEnabled())
                    hit = a;
            if (!hit)
                return false;
            const QPoint at = menu->actionGeometry(hit).center();
            QTest::mouseMove(menu, at);
            if (i + 1 < c.menuPath.size()) {
                QMenu* sub = hit->menu();
                if (!sub)
                    return false;
                QTest::mouseClick(menu, Qt::LeftButton, {}, at);
                if (!test::waitFor([&] { return sub->isVisible(); }, 5000))
                    return false;
                menu = sub;
            } else {
                QTest::mouseClick(menu, Qt::LeftButton, {}, at);
            }
        }
        return true;
    }

    // One click of `c` answered with `first`; false when the control was not found. Fails the
    // test on a stall, naming the control.
    bool clickAnswering(const Control& c, int first, const QString& name, std::vector<Asked>* asked)
    {
        const QString answerText = first < 0 ? QStringLiteral("Esc") : QStringLiteral("choice %1").arg(first + 1);
        setCurrent(name + QStringLiteral(" [first question answered with ") + answerText + u']');
        std::fprintf(stderr, "click: %s\n", g_current);
        std::fflush(stderr);
        Answerer answerer(first);
        m_watch->arm(300000);
        struct Disarm {
            StallWatch* watch;
            ~Disarm() { watch->arm(0); }
        } disarm{m_watch.get()};
        if (!click(c))
            return false;
        // The click's own work, then whatever it asked (now or queued after it).
        const bool done = test::waitFor([&] {
            settle();
            return answerer.settled();
        }, 60000);
        settle();
        EXPECT_TRUE(done) << "a question stays open after clicking " << g_current;
        const qint64 worst = m_watch->worst();
        EXPECT_LE(worst, stallLimit()) << "the event loop stalled " << worst << " ms clicking " << g_current;
        if (asked)
            *asked = answerer.asked();
        for (const Asked& a : answerer.asked())
            std::fprintf(stderr, "    asked: %s (%s) -> %s\n", qPrintable(a.what), qPrintable(a.choices.join(QStringLiteral(" | "))),
                         qPrintable(a.answer));
        return true;
    }

    // A second; the sanitizers' builds run about three times slower, so three there.
    static qint64 stallLimit()
    {
        if (const char* env = std::getenv("VESK_CLICK_STALL_MS"))
            return std::atoll(env);
#if defined(__SANITIZE_ADDRESS__)
        return 3 * kStallMs;
#else
        return kStallMs;
#endif
    }

    // Clicks `c`: Esc to its first question, then once more for each way to answer it. The
    // application starts afresh when an earlier click took the control away. Answers whether the
    // control was found.
    bool run(const Control& c, const QString& name, int& clicks)
    {
        std::vector<Asked> asked;
        const auto once = [&](int first) {
            if (!clickAnswering(c, first, name, first < 0 ? &asked : nullptr)) {
                restart();
                if (HasFatalFailure() || !clickAnswering(c, first, name, first < 0 ? &asked : nullptr)) {
                    std::fprintf(stderr, "not found, even on a fresh start: %s\n", qPrintable(name));
                    return false;
                }
            }
            ++clicks;
            return true;
        };
        if (!once(-1))
            return false;
        if (HasFailure())
            return true;
        const QStringList choices = asked.empty() ? QStringList() : asked.front().choices;
        for (int k = 0; k < choices.size() && !HasFailure(); ++k)
            once(k);
        return true;
    }

    // Links open nothing outside the test.
    test::UrlCatcher m_opened;
    std::unique_ptr<test::Folder> m_repo;
    Orchestration m_orchestration;
    std::unique_ptr<AppRoot> m_app;
    std::unique_ptr<StallWatch> m_watch = std::make_unique<StallWatch>();
    QStringList m_kinds;
    QUuid m_group, m_lead, m_shell;
    int m_starts = 0;
};

TEST_P(ClickEverything, EveryControlSurvivesItsClickAndEveryAnswer)
{
    const int shard = GetParam();
    QElapsedTimer clock;
    clock.start();
    std::vector<Control> all = discover();
    std::vector<Control> controls;
    for (const Control& c : all)
        if (!excluded(c))
            controls.push_back(c);
    ASSERT_GT(controls.size(), 50u) << "the walk found too few controls";
    // Every card kind the board knows is on it, each showing its card.
    EXPECT_EQ(m_kinds.size(), TileContent::kinds().size());
    for (const Tile& t : board().tiles)
        if (TileView* v = m_app->bridge().sync().tileView(t.id); v && !t.isTerminal()) {
            ASSERT_TRUE(v->contentWidget()) << t.kind.toStdString();
            EXPECT_NE(v->contentWidget()->objectName(), QStringLiteral("tilePlaceholder")) << t.kind.toStdString();
        }

    // Each control's shard follows from what names it, so a control one process finds and
    // another misses moves no other control to another shard.
    std::vector<std::size_t> mine;
    for (std::size_t i = 0; i < controls.size(); ++i)
        if (controls[i].shard(kShards) == shard)
            mine.push_back(i);
    std::fprintf(stderr, "%zu controls found (%zu excluded); this shard clicks %zu of them (*):\n", controls.size(),
                 all.size() - controls.size(), mine.size());
    for (std::size_t i = 0; i < controls.size(); ++i)
        std::fprintf(stderr, "  %s#%zu %s\n", controls[i].shard(kShards) == shard ? "*" : " ", i, qPrintable(nameOf(controls[i])));
    std::fflush(stderr);

    int clicks = 0;
    std::size_t found = 0;
    QStringList missed;
    for (std::size_t i : mine) {
        if (HasFailure())
            break;
        const QString name = QStringLiteral("#%1 %2").arg(i).arg(nameOf(controls[i]));
        if (run(controls[i], name, clicks))
            ++found;
        else
            missed << name;
    }
    std::fprintf(stderr, "shard %d: %zu controls, %zu found again, %d clicks, %d application starts, %lld ms\n", shard,
                 mine.size(), found, clicks, m_starts, static_cast<long long>(clock.elapsed()));
    // A control whose place or name depends on a state a fresh start does not reproduce at once
    // may be missed; most must be clicked.
    EXPECT_GE(found * 10, mine.size() * 8) << "too many controls were not found again:\n"
                                            << missed.join(u'\n').toStdString();
    setCurrent(QStringLiteral("(done)"));
}

INSTANTIATE_TEST_SUITE_P(Shards, ClickEverything, testing::Range(0, VESK_CLICK_SHARDS));

} // namespace
} // namespace vesk
