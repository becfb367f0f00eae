// How fast the window answers the user: the time from an input (a click or a key press posted
// to the real widget through the window system interface) to the first paint of the window that
// shows its result, for "Back to home", Esc closing the home screen, a workspace tab switch, a
// zoom step, closing a tile and the mini map switch. Prints the median and the slowest of several
// runs, in milliseconds.
//
// The application is put together as main() does (AppRoot) on a private data root: thirty
// repositories (real git repositories in a temporary folder, each with a saved board) on the home
// screen, and the open board one of two workspaces of the first, each of 50 cards with content:
// half of them note cards, each showing a small Markdown file of its own, half checklists of six
// items. The tab switch is timed between those two and, as its peer in the same run, between two
// more workspaces of the same repository whose 50 cards are empty; for each, the web views the
// switches made and destroyed are counted.
//
// A paint is every event of the window during which widgets painted; right after it the window's
// picture is read back from the screen (QScreen::grabWindow: the offscreen backing store, or the
// X server under Xvfb) and compared with the picture before the input, over the region where the
// result shows. The first paint in which enough of that region differs ends the run. Between runs
// the window is left until it has not painted for a while.
//
// Runs offscreen unless a display is named (DISPLAY=:NN under Xvfb).
//
//   bench_window_reactions [runs per reaction, default 7]
//
// VESK_BENCH_CARDS=notes or checklists: the content workspaces hold only that kind of card.
#include "app/main/app_root.h"
#include "app/startup.h"
#include "app/ui/content_layers.h"
#include "app/ui/home_row.h"
#include "app/ui/home_screen.h"
#include "app/ui/main_window.h"
#include "app/ui/top_bar.h"
#include "app/ui/workspace_tabs.h"
#include "app/ui/zoom_control.h"
#include "bench_app.h"
#include "bench_board.h"
#include "board/board_document.h"
#include "board/board_store.h"
#include "canvas/ui/board_canvas.h"
#include "canvas/ui/canvas_sync.h"
#include "canvas/ui/canvas_view.h"
#include "canvas/ui/tile_view.h"
#include "consoles/console_registry.h"
#include "orchestration/orchestration.h"
#include "common/settings.h"
#include "common/std/heap.h"
#include "ink/ui/ink_scheme_handler.h"
#include "ui_kit/web_engine_start.h"
#include "shell/overlays.h"
#include "ui_kit/theme.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <vector>

#include <unistd.h>

using namespace vesk;

namespace {

// Notes the end of every event of the watched window during which one of its widgets painted.
class WatchingApp : public QApplication {
public:
    using QApplication::QApplication;

    QWidget* watched = nullptr;
    std::function<void()> painted;  // called after such an event, outside any other
    qint64 lastPaintMs = 0;
    // How long the last such event took, from its start to its end, in ms.
    double lastPaintTookMs = 0;
    QElapsedTimer clock;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth == 0)
            m_startNs = clock.nsecsElapsed();
        ++m_depth;
        if (event->type() == QEvent::Paint && watched && receiver->isWidgetType()
            && static_cast<QWidget*>(receiver)->window() == watched)
            m_paintedNow = true;
        const bool result = QApplication::notify(receiver, event);
        --m_depth;
        if (m_depth == 0 && m_paintedNow) {
            m_paintedNow = false;
            lastPaintMs = clock.elapsed();
            lastPaintTookMs = double(clock.nsecsElapsed() - m_startNs) / 1e6;
            if (painted)
                painted();
        }
        return result;
    }

private:
    int m_depth = 0;
    qint64 m_startNs = 0;
    bool m_paintedNow = false;
};

// VESK_BENCH_VERBOSE=1: every paint of every run on the error stream.
bool verbose()
{
    static const bool on = qEnvironmentVariableIntValue("VESK_BENCH_VERBOSE") > 0;
    return on;
}

WatchingApp* theApp() { return static_cast<WatchingApp*>(QCoreApplication::instance()); }

bool git(const QString& dir, const QStringList& args)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.start(QStringLiteral("git"), QStringList{QStringLiteral("-c"), QStringLiteral("user.name=Bench"), QStringLiteral("-c"),
                                               QStringLiteral("user.email=bench@example.com")} + args);
    return p.waitForFinished(20000) && p.exitCode() == 0;
}

// A git repository with one commit.
bool makeRepo(const QString& dir)
{
    QDir().mkpath(dir);
    QFile readme(dir + QStringLiteral("/README.md"));
    readme.open(QIODevice::WriteOnly);
    readme.write("# bench\n");
    readme.close();
    return git(dir, {QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main")})
        && git(dir, {QStringLiteral("add"), QStringLiteral(".")})
        && git(dir, {QStringLiteral("commit"), QStringLiteral("-q"), QStringLiteral("-m"), QStringLiteral("start")});
}

// 50 empty cards, ten to a row, the kinds taking turns from `first`, each titled "<prefix> <n>".
// No consoles: leaving a board with running consoles asks first.
Board fiftyTiles(const QString& repo, const QString& name, const QString& prefix, int first)
{
    Board b;
    b.repo = QUrl::fromLocalFile(repo);
    b.name = name;
    b.viewport = {QPointF(0, 0), 0.5};
    const char* cards[] = {"note", "kanban", "checklist", "inbox", "file"};
    for (int i = 0; i < 50; ++i) {
        Tile t = bench::gridCard(QString::fromLatin1(cards[(i + first) % 5]), i, repo, 10, 600);
        t.title = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        b.tiles.push_back(t);
    }
    return b;
}

// 50 cards with content, ten to a row, as a user's board has them: note cards, each showing a
// small Markdown file of its own (written under `repo`/notes), taking turns with checklists of
// six items, the first of the kind `first` names; `only` keeps one kind. Titled "<prefix> <n>".
Board fiftyContentCards(const QString& repo, const QString& name, const QString& prefix, bool notesFirst, const QString& only)
{
    Board b;
    b.repo = QUrl::fromLocalFile(repo);
    b.name = name;
    b.viewport = {QPointF(0, 0), 0.5};
    QDir().mkpath(repo + QStringLiteral("/notes"));
    for (int i = 0; i < 50; ++i) {
        bool note = (i % 2 == 0) == notesFirst;
        if (!only.isEmpty())
            note = only == QLatin1String("notes");
        Tile t = bench::gridCard(note ? QStringLiteral("note") : QStringLiteral("checklist"), i, repo, 10, 600);
        t.title = QStringLiteral("%1 %2").arg(prefix).arg(i + 1);
        if (note) {
            const QString file = QStringLiteral("notes/%1-%2.md").arg(prefix.toLower()).arg(i + 1);
            QFile f(repo + QLatin1Char('/') + file);
            f.open(QIODevice::WriteOnly);
            f.write(QStringLiteral("# %1 %2\n\nWhat this part is about, with *emphasis*, `code` and a [link](https://example.com).\n\n"
                                   "## Steps\n\n- [x] read the plan\n- [ ] write the tests\n- ask [[Road map]]\n\n"
                                   "```sh\nmake check\n```\n")
                        .arg(prefix)
                        .arg(i + 1)
                        .toUtf8());
            t.file = file;
        } else {
            // Half of them done on one workspace, none on the other: the switch shows.
            t.checklist = bench::objectives(6, /*halfDone=*/notesFirst);
        }
        b.tiles.push_back(t);
    }
    return b;
}

// The web views that exist now.
QSet<QObject*> webViews()
{
    QSet<QObject*> views;
    for (QWidget* w : QApplication::allWidgets())
        if (w->inherits("QWebEngineView"))
            views.insert(w);
    return views;
}

// The load average of the machine, as /proc/loadavg gives it.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("unknown");
    return QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2);
}

QImage picture(QWidget& window)
{
    return window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The share (0..1) of the points of `region` (every second pixel each way) that differ.
double changed(const QImage& a, const QImage& b, const QRect& region)
{
    if (a.size() != b.size())
        return 1;
    const QRect r = region.intersected(a.rect());
    int differ = 0, all = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2) {
        const auto* la = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = r.left(); x <= r.right(); x += 2, ++all)
            differ += la[x] != lb[x];
    }
    return all ? double(differ) / all : 0;
}

// Lets the window work until it has not painted for `quietMs` (at most a few seconds).
void settle(int quietMs = 400)
{
    QElapsedTimer t;
    t.start();
    WatchingApp* app = theApp();
    while (t.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (app->clock.elapsed() - app->lastPaintMs >= quietMs && t.elapsed() >= quietMs)
            return;
        QTest::qSleep(2);
    }
}

struct Reaction {
    const char* name;
    // Brings the window to the state before the input; false when it cannot.
    std::function<bool()> prepare;
    // Posts the input.
    std::function<void()> input;
    // Where the result shows, in window coordinates, and the share of it that must change.
    std::function<QRect()> region;
    double share = 0.02;
};

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    // Web views that came, and went, over the runs (each seen once the window had settled).
    int viewsMade = 0, viewsGone = 0;
};

// One run: -1 when no paint showed the result within 5 s.
double runOnce(QWidget& window, const Reaction& r)
{
    WatchingApp* app = theApp();
    const QImage before = picture(window);
    const QRect region = r.region();
    std::optional<double> at;
    QElapsedTimer t;
    // Paints while the input is still being handled (a button's pressed look) are only noted:
    // reading the window back then would hold the rest of the input up.
    bool inInput = true;
    std::optional<double> paintedInInput;
    const auto look = [&](double ms) {
        const QImage now = picture(window);
        const double grabbed = double(t.nsecsElapsed()) / 1e6 - ms;
        const double share = changed(before, now, region);
        // VESK_BENCH_FRAMES=folder: the pictures compared, for a look.
        if (static const QString frames = qEnvironmentVariable("VESK_BENCH_FRAMES"); !frames.isEmpty()) {
            static int n = 0;
            before.save(frames + QStringLiteral("/%1-before.png").arg(++n, 4, 10, QLatin1Char('0')));
            now.save(frames + QStringLiteral("/%1-at-%2ms.png").arg(++n, 4, 10, QLatin1Char('0')).arg(int(ms)));
        }
        if (verbose())
            std::fprintf(stderr, "    %s: paint at %.1f ms (painted in %.1f ms), %.1f %% changed (read back in %.1f ms)\n",
                         r.name, ms, app->lastPaintTookMs, share * 100, grabbed);
        if (share >= r.share)
            at = ms;
    };
    app->painted = [&] {
        if (at)
            return;
        const double ms = double(t.nsecsElapsed()) / 1e6;
        if (inInput)
            paintedInInput = ms;
        else
            look(ms);
    };
    t.start();
    r.input();
    inInput = false;
    if (paintedInInput)
        look(*paintedInInput);
    while (!at && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    app->painted = nullptr;
    return at.value_or(-1);
}

Figures measure(QWidget& window, const Reaction& r, int runs)
{
    Figures f;
    for (int i = 0; i < runs; ++i) {
        if (!r.prepare()) {
            ++f.missed;
            continue;
        }
        settle();
        const QSet<QObject*> before = webViews();
        const double ms = runOnce(window, r);
        if (ms < 0)
            ++f.missed;
        else
            f.ms.push_back(ms);
        settle();
        const QSet<QObject*> after = webViews();
        f.viewsMade += int((after - before).size());
        f.viewsGone += int((before - after).size());
    }
    return f;
}

void click(QWidget* widget, QPoint at = QPoint(-1, -1))
{
    QWidget* window = widget->window();
    if (at.x() < 0)
        at = widget->rect().center();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, at));
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir root;
    bench::privateApplicationEnvironment(root);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;

    // As main() does before the application object.
    Heap::keepLargeBlocks();
    Heap::fewArenas();
    InkSchemeHandler::registerScheme();
    WebEngineStart::deferSharedContext();
    WatchingApp app(argc, argv);
    app.clock.start();
    // The look main() gives the application.
    Theme::applyDarkAppearance();
    Theme::applyFonts();

    // Thirty repositories with a board each; the first has four workspaces of 50 cards, two
    // with content and two of empty cards, the first saved last so that the window opens on it.
    std::vector<QString> repos;
    for (int i = 0; i < 30; ++i) {
        const QString dir = root.path() + QStringLiteral("/repos/project-%1").arg(i + 1, 2, 10, QLatin1Char('0'));
        if (!makeRepo(dir)) {
            std::fprintf(stderr, "window_reactions: git could not make %s\n", qPrintable(dir));
            return 1;
        }
        repos.push_back(dir);
    }
    for (int i = 29; i >= 1; --i) {
        Board b;
        b.repo = QUrl::fromLocalFile(repos[size_t(i)]);
        b.tiles.push_back(bench::gridCard(QStringLiteral("note"), 0, repos[size_t(i)], 1, 600));
        BoardStore::save(b);
    }
    // Each second workspace differs in every tile: another kind, another title.
    BoardStore::save(fiftyTiles(repos[0], QStringLiteral("Empty 2"), QStringLiteral("Other"), 2));
    BoardStore::save(fiftyTiles(repos[0], QStringLiteral("Empty 1"), QStringLiteral("Card"), 0));
    const QString only = qEnvironmentVariable("VESK_BENCH_CARDS");
    BoardStore::save(fiftyContentCards(repos[0], QStringLiteral("Workspace 2"), QStringLiteral("Other"), false, only));
    BoardStore::save(fiftyContentCards(repos[0], QStringLiteral("Main"), QStringLiteral("Card"), true, only));

    Orchestration orchestration;
    auto root_ = std::make_unique<AppRoot>(orchestration);
    AppRoot& vesk = *root_;
    if (vesk.welcome().isOpen())
        vesk.welcome().close();
    MainWindow& window = vesk.window();
    window.resize(1400, 900);
    vesk.show();
    if (!QTest::qWaitForWindowExposed(&window)) {
        std::fprintf(stderr, "window_reactions: the window was not exposed\n");
        return 1;
    }
    theApp()->watched = &window;
    // The consoles started and the home screen's first list read.
    Overlays& overlays = vesk.windowState().overlays;
    overlays.setOpen(Overlays::Studio::home, true);
    settle(1000);
    overlays.setOpen(Overlays::Studio::home, false);
    settle(1000);

    ContentLayers& layers = *window.layers();
    TopBar& bar = *layers.topBar();
    ZoomControl& zoom = *layers.zoomControl();
    CanvasView& canvas = vesk.canvas();
    const auto homeOpen = [&] { return overlays.isOpen(Overlays::Studio::home); };
    // The board below the top bar, between the rails.
    const auto board = [&] { return window.rect().adjusted(80, 60, -80, -60); };
    // The home screen's rows.
    const auto rows = [&] { return QRect(window.width() / 2 - 380, 200, 760, window.height() - 260); };

    std::vector<Reaction> reactions;
    reactions.push_back({"back to home (top bar)",
                         [&] {
                             overlays.setOpen(Overlays::Studio::home, false);
                             return !bar.homeChip()->isHidden();
                         },
                         [&] { click(bar.homeChip()); }, rows, 0.05});
    reactions.push_back({"Esc closes the home screen",
                         [&] {
                             overlays.setOpen(Overlays::Studio::home, true);
                             return homeOpen();
                         },
                         [&] { QTest::keyClick(window.windowHandle(), Qt::Key_Escape); }, rows, 0.05});
    // The tab switch between the workspaces `a` and `b`: the window is brought to one of them
    // first, and the input clicks the tab of the other.
    const auto tabOf = [&](const QString& name) -> WorkspaceTab* {
        const WorkspaceTabs* tabs = window.workspaceTabs();
        if (!tabs || !tabs->isVisible())
            return nullptr;
        for (WorkspaceTab* tab : tabs->tabViews())
            if (tab->name() == name)
                return tab;
        return nullptr;
    };
    const auto switchBetween = [&](const char* name, QString a, QString b) {
        return Reaction{name,
                        [&, a, b] {
                            overlays.setOpen(Overlays::Studio::home, false);
                            WorkspaceTab* ta = tabOf(a);
                            WorkspaceTab* tb = tabOf(b);
                            if (!ta || !tb)
                                return false;
                            if (!ta->isSelected() && !tb->isSelected()) {
                                click(ta);
                                settle();
                            }
                            ta = tabOf(a);
                            tb = tabOf(b);
                            return ta && tb && (ta->isSelected() || tb->isSelected());
                        },
                        [&, a, b] {
                            WorkspaceTab* ta = tabOf(a);
                            click(ta->isSelected() ? tabOf(b) : ta);
                        },
                        board, 0.01};
    };
    reactions.push_back(switchBetween(only == QLatin1String("notes")        ? "workspace tab switch (note cards)"
                                      : only == QLatin1String("checklists") ? "workspace tab switch (checklists)"
                                                                            : "workspace tab switch (notes, checklists)",
                                      QStringLiteral("Main"), QStringLiteral("Workspace 2")));
    reactions.push_back(switchBetween("workspace tab switch (empty cards)", QStringLiteral("Empty 1"), QStringLiteral("Empty 2")));
    int zoomStep = 0;
    reactions.push_back({"zoom step (zoom control)", [&] { return zoom.isVisible(); },
                         [&] { click(zoomStep++ % 2 ? zoom.zoomOutButton() : zoom.zoomInButton()); }, board, 0.05});
    // A card in view, by its close button.
    const auto closable = [&]() -> std::optional<QPoint> {
        BoardDocument* doc = vesk.bridge().document();
        if (!doc)
            return std::nullopt;
        for (const Tile& t : doc->board().tiles) {
            if (t.isTerminal())
                continue;
            TileView* v = vesk.bridge().sync().tileView(t.id);
            if (!v)
                continue;
            const QRectF button = v->buttonRect(TileView::Region::close);
            if (button.isEmpty())
                continue;
            const QPoint inView = canvas.mapFromScene(v->mapToScene(button.center()));
            const QPoint inWindow = canvas.viewport()->mapTo(&window, inView);
            if (window.childAt(inWindow) == canvas.viewport() && board().contains(inWindow))
                return inWindow;
        }
        return std::nullopt;
    };
    std::optional<QPoint> closeAt;
    reactions.push_back({"tile close (title bar button)",
                         [&] {
                             closeAt = closable();
                             return closeAt.has_value();
                         },
                         [&] { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, *closeAt); }, board, 0.01});
    // The mini map switch: on, then off.
    const auto mapRegion = [&] {
        const QRect z = zoom.geometry().translated(zoom.parentWidget()->mapTo(&window, QPoint()));
        return QRect(z.right() - 220, z.top() - 150, 230, 150);
    };
    const auto mapSetting = [&](bool on) {
        if (ZoomControl::miniMapShown() != on) {
            Settings::shared().setValue(QStringLiteral("miniMap"), on);
            settle();
        }
        return zoom.isVisible();
    };
    reactions.push_back({"mini map shown (zoom control)", [&] { return mapSetting(false); },
                         [&] { click(zoom.miniMapButton()); }, mapRegion, 0.05});
    reactions.push_back({"mini map hidden (zoom control)", [&] { return mapSetting(true); },
                         [&] { click(zoom.miniMapButton()); }, mapRegion, 0.05});

    std::printf("window_reactions: %s, window %d x %d, %zu tiles on the open board, %zu rows on the home screen, %d runs each, "
                "load %s\n",
                qPrintable(QGuiApplication::platformName()), window.width(), window.height(),
                vesk.bridge().document() ? vesk.bridge().document()->board().tiles.size() : size_t(0),
                window.homeScreen() ? window.homeScreen()->rowViews().size() : size_t(0), runs, qPrintable(loadAverage()));
    std::printf("  %-42s %10s %10s  %s\n", "input to first changed paint", "median ms", "max ms", "web views made / destroyed");
    // VESK_BENCH_ONLY=text: only the reactions whose name contains it.
    const QString onlyReaction = qEnvironmentVariable("VESK_BENCH_ONLY");
    for (const Reaction& r : reactions) {
        if (!onlyReaction.isEmpty() && !QString::fromLatin1(r.name).contains(onlyReaction))
            continue;
        Figures f = measure(window, r, runs);
        std::sort(f.ms.begin(), f.ms.end());
        if (f.ms.empty()) {
            std::printf("  %-42s %10s %10s  (no run showed the result)\n", r.name, "-", "-");
            continue;
        }
        std::printf("  %-42s %10.1f %10.1f  %d / %d", r.name, f.ms[f.ms.size() / 2], f.ms.back(), f.viewsMade, f.viewsGone);
        if (f.missed)
            std::printf("  (%d of %d runs showed nothing)", f.missed, runs);
        std::printf("\n");
        std::fflush(stdout);
    }
    std::printf("  load at the end: %s\n", qPrintable(loadAverage()));

    Startup::finish(vesk.lifecycle(), &vesk.consoles());
    root_.reset();
    QCoreApplication::processEvents();
    return 0;
}
