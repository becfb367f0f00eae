// Keystroke latency against xterm: the time from a key press sent to the X server (XTest, as a
// keyboard would) to the changed glyph on the screen, for a shell in a console of the real
// application and for a shell in xterm, both on the same display in one run, taking turns.
//
// The application runs in a process of its own (bin/vesk beside the bench's folder, or
// $VESK_APP) on a private data root whose saved board holds one shell console in view; xterm
// runs beside it. Both run /bin/sh. The bench clicks into each terminal, types a character and
// finds the band of the window it changes; each run then reads that band back from the X server
// (XGetImage) as fast as it can after sending a key, until it differs from the picture before
// the key. The keys take turns: a letter, then BackSpace, so the line stays short. Between runs
// both windows are left until their band has not changed for a while.
//
// Prints the median and the slowest of each and the difference of the medians (goal: the
// console's median <= xterm's + 5 ms).
//
//   bench_keystroke_latency [runs, default 30]
#include "app_process.h"
#include "own_display.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

using namespace vesk;

namespace {

Display* g_dpy = nullptr;

// The pixels of `r` in `w`, as bytes (empty when the window cannot be read).
std::string band(Window w, const XRectangle& r)
{
    XImage* img = XGetImage(g_dpy, w, r.x, r.y, r.width, r.height, AllPlanes, ZPixmap);
    if (!img)
        return {};
    std::string out(img->data, size_t(img->bytes_per_line) * size_t(img->height));
    XDestroyImage(img);
    return out;
}

// The mapped top-level window (a child of the root, as there is no window manager) whose
// _NET_WM_PID is `pid`, the largest when there are several; 0 when none.
Window windowOf(pid_t pid)
{
    const Atom pidAtom = XInternAtom(g_dpy, "_NET_WM_PID", True);
    Window root = DefaultRootWindow(g_dpy), parent = 0, *children = nullptr;
    unsigned int n = 0;
    Window best = 0;
    long bestArea = 0;
    if (pidAtom == None || !XQueryTree(g_dpy, root, &root, &parent, &children, &n))
        return 0;
    for (unsigned int i = 0; i < n; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(g_dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        Atom type;
        int format;
        unsigned long items, after;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(g_dpy, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                               &data)
                == Success
            && data && items == 1) {
            const long p = long(*reinterpret_cast<unsigned long*>(data));
            if (p == pid && long(a.width) * a.height > bestArea) {
                best = children[i];
                bestArea = long(a.width) * a.height;
            }
        }
        if (data)
            XFree(data);
    }
    if (children)
        XFree(children);
    return best;
}

void key(KeySym sym)
{
    const KeyCode code = XKeysymToKeycode(g_dpy, sym);
    XTestFakeKeyEvent(g_dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(g_dpy, code, False, CurrentTime);
    XFlush(g_dpy);
}

void clickAt(Window w, int x, int y)
{
    int rx = 0, ry = 0;
    Window child;
    XTranslateCoordinates(g_dpy, w, DefaultRootWindow(g_dpy), x, y, &rx, &ry, &child);
    XTestFakeMotionEvent(g_dpy, -1, rx, ry, CurrentTime);
    XTestFakeButtonEvent(g_dpy, 1, True, CurrentTime);
    XTestFakeButtonEvent(g_dpy, 1, False, CurrentTime);
    XFlush(g_dpy);
}

void pause(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Waits until `r` of `w` has not changed for `quietMs` (at most 5 s); its picture then.
std::string quiet(Window w, const XRectangle& r, int quietMs = 250)
{
    std::string last = band(w, r);
    QElapsedTimer since, all;
    since.start();
    all.start();
    while (since.elapsed() < quietMs && all.elapsed() < 5000) {
        pause(10);
        std::string now = band(w, r);
        if (now != last) {
            last = std::move(now);
            since.restart();
        }
    }
    return last;
}

// The rows of `w` that typing a character changes: the full width of the window over the
// rows that changed, a few pixels more each way; nothing when nothing changed.
std::optional<XRectangle> typingBand(Window w)
{
    XWindowAttributes a;
    XGetWindowAttributes(g_dpy, w, &a);
    const XRectangle whole {0, 0, static_cast<unsigned short>(a.width), static_cast<unsigned short>(a.height)};
    XImage* before = XGetImage(g_dpy, w, 0, 0, whole.width, whole.height, AllPlanes, ZPixmap);
    key(XK_x);
    pause(1500);
    XImage* after = XGetImage(g_dpy, w, 0, 0, whole.width, whole.height, AllPlanes, ZPixmap);
    int top = -1, bottom = -1;
    for (int y = 0; before && after && y < a.height; ++y) {
        if (std::memcmp(before->data + y * before->bytes_per_line, after->data + y * after->bytes_per_line,
                        size_t(before->bytes_per_line))
            != 0) {
            if (top < 0)
                top = y;
            bottom = y;
        }
    }
    if (before)
        XDestroyImage(before);
    if (after)
        XDestroyImage(after);
    key(XK_BackSpace);
    pause(500);
    if (top < 0)
        return std::nullopt;
    top = std::max(0, top - 4);
    bottom = std::min(a.height - 1, bottom + 4);
    return XRectangle {0, short(top), static_cast<unsigned short>(a.width), static_cast<unsigned short>(bottom - top + 1)};
}

// One key into `w`: milliseconds until `r` differs from before; -1 when not within 3 s.
double once(Window w, const XRectangle& r, KeySym sym)
{
    const std::string before = quiet(w, r);
    QElapsedTimer t;
    t.start();
    key(sym);
    while (t.elapsed() < 3000) {
        if (band(w, r) != before)
            return double(t.nsecsElapsed()) / 1e6;
    }
    return -1;
}

struct Figures {
    std::vector<double> ms;
    int missed = 0;
    double median() const
    {
        std::vector<double> v = ms;
        std::sort(v.begin(), v.end());
        return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
    }
    double slowest() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

Window waitForWindow(pid_t pid, int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (const Window w = windowOf(pid))
            return w;
        pause(100);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QString vesk = bench::applicationPath();
    if (vesk.isEmpty()) {
        std::fprintf(stderr, "keystroke_latency: no application (bin/vesk beside the bench, or $VESK_APP)\n");
        return 1;
    }
    const pid_t xvfb = bench::ownDisplay();
    if (xvfb < 0) {
        std::fprintf(stderr, "keystroke_latency: no display and no Xvfb\n");
        return 1;
    }
    g_dpy = XOpenDisplay(nullptr);
    // A window may go between listing and reading it (the program's splash, a menu): not fatal.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    int ev, er, major, minor;
    if (!g_dpy || !XTestQueryExtension(g_dpy, &ev, &er, &major, &minor)) {
        std::fprintf(stderr, "keystroke_latency: no X display with the XTest extension\n");
        bench::stopDisplay(xvfb);
        return 1;
    }
    // Both terminals run the same plain shell.
    qputenv("SHELL", "/bin/sh");

    QTemporaryDir root;
    Board board;
    const QString repo = bench::makeRepository(root.path());
    board.repo = QUrl::fromLocalFile(repo);
    board.viewport.origin = QPointF(11960, 11960);
    board.viewport.zoom = 1;
    board.tiles.push_back(bench::shellTile(QStringLiteral("Shell"), repo, QRectF(12000, 12000, 860, 560)));
    if (!bench::saveBoard(root.path(), board)) {
        std::fprintf(stderr, "keystroke_latency: could not save the board\n");
        return 1;
    }
    const pid_t vpid = bench::startApplication(vesk, root.path());
    const Window vwin = waitForWindow(vpid, 60000);
    if (!vwin) {
        std::fprintf(stderr, "keystroke_latency: the application showed no window\n");
        bench::stopApplication(vpid);
        bench::stopDisplay(xvfb);
        return 1;
    }
    XMoveResizeWindow(g_dpy, vwin, 0, 0, 1000, 720);
    XFlush(g_dpy);

    QProcess xterm;
    xterm.start(QStringLiteral("xterm"), {QStringLiteral("-geometry"), QStringLiteral("80x24+1010+0"), QStringLiteral("-e"),
                                          QStringLiteral("/bin/sh")});
    const Window xwin = xterm.waitForStarted(10000) ? waitForWindow(pid_t(xterm.processId()), 20000) : 0;
    if (!xwin) {
        std::fprintf(stderr, "keystroke_latency: xterm showed no window (is it installed?)\n");
        bench::stopApplication(vpid);
        bench::stopDisplay(xvfb);
        return 1;
    }
    // The shells start and the console's tile settles.
    pause(4000);

    XWindowAttributes va;
    XGetWindowAttributes(g_dpy, vwin, &va);
    struct Target {
        const char* name;
        Window window;
        QPoint click;
        XRectangle band {};
        Figures figures;
    };
    Target targets[] = {
        {"vesk console", vwin, QPoint(va.width / 2, va.height / 2), {}, {}},
        {"xterm", xwin, QPoint(40, 40), {}, {}},
    };
    for (Target& t : targets) {
        clickAt(t.window, t.click.x(), t.click.y());
        XSetInputFocus(g_dpy, t.window, RevertToParent, CurrentTime);
        pause(800);
        const auto found = typingBand(t.window);
        if (!found) {
            std::fprintf(stderr, "keystroke_latency: typing into the %s changed nothing\n", t.name);
            bench::stopApplication(vpid);
            xterm.kill();
            xterm.waitForFinished(3000);
            bench::stopDisplay(xvfb);
            return 1;
        }
        t.band = *found;
    }

    std::printf("keystroke latency: key press through the X server to the changed glyph, %d runs each, taking turns\n", runs);
    for (int i = 0; i < runs; ++i) {
        for (Target& t : targets) {
            XSetInputFocus(g_dpy, t.window, RevertToParent, CurrentTime);
            XFlush(g_dpy);
            const double ms = once(t.window, t.band, i % 2 ? XK_BackSpace : XK_a);
            if (ms < 0)
                ++t.figures.missed;
            else
                t.figures.ms.push_back(ms);
        }
    }
    for (const Target& t : targets)
        std::printf("  %-14s median %6.1f ms   slowest %6.1f ms   (%zu runs, %d missed)\n", t.name, t.figures.median(),
                    t.figures.slowest(), t.figures.ms.size(), t.figures.missed);
    const double diff = targets[0].figures.median() - targets[1].figures.median();
    std::printf("  console - xterm  %+6.1f ms (goal <= +5 ms)\n", diff);

    xterm.kill();
    xterm.waitForFinished(3000);
    bench::stopApplication(vpid);
    XCloseDisplay(g_dpy);
    bench::stopDisplay(xvfb);
    return 0;
}
