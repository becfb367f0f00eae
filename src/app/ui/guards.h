#pragma once
// The three questions that protect work living outside the board file: quitting while processes
// started for the user run (ChildProcesses), closing the window (which is quitting), and leaving
// a board whose consoles run. Each asks the code studio's discard question first (confirmDiscard
// of the window's Overlays, handed in). The answers come after the call has returned; every
// "Cancel" leaves everything as it was. Main thread only.
#include "board/board_fwd.h"

#include <QObject>
#include <QString>

#include <functional>

class QWidget;

namespace vesk {
class Overlays;
class Terminals;
}

namespace vesk::Guards {

// "Live agents: <n>. They will be stopped."
QString quitInformative(int children);
// "<n> process(es) will be stopped. Claude conversations can be resumed when you come back."
QString leaveInformative(int consoles);
// "Leave board «<display name>»?"
QString leaveMessage(const Board& board);

// The quit question: runs `quit` once quitting is agreed (at once when nothing started for the
// user runs and nothing is left to discard; else after the answers), while `context` lives.
void confirmQuit(Overlays& overlays, QObject* context, std::function<void()> quit);
// The leave question about `board`, whose consoles run when in `terminals`: runs `leave` once
// the board may be left (the code studio's flag in `overlays` is closed then), at once when none
// of its consoles runs, while `context` lives.
void confirmLeaving(Overlays& overlays, const Terminals& terminals, const Board& board, QObject* context,
                    std::function<void()> leave);
// The number of the board's consoles whose process runs (is among `terminals`).
int runningConsoles(const Terminals& terminals, const Board& board);

} // namespace vesk::Guards

namespace vesk {

// Turns the close button of `window` into the quit command: the window is never closed by it;
// `quit` runs instead (it asks, and either ends the application or leaves all as it was).
class CloseGuard : public QObject {
    Q_OBJECT
public:
    // Installs the guard on `window`; a second call for the same window changes nothing.
    static void install(QWidget* window, std::function<void()> quit);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit CloseGuard(QWidget* window, std::function<void()> quit);
    std::function<void()> m_quit;
};

// Ends the application when the native window of `window` is destroyed by someone else (another
// client of the X server destroying it, as `xdotool windowclose` does): with no window left to
// ask in, that is the quit itself, without its question. `quit` runs once, on the next turn of
// the event loop. Anything else (a window that is only closed, hidden or made anew) changes
// nothing. The window system reports the loss to the window alone, so the window's class hands
// its native events to nativeEvent(). Installing it again on the same window changes nothing.
class WindowLoss : public QObject {
    Q_OBJECT
public:
    static void install(QWidget* window, std::function<void()> quit);
    // A native event of `window` (its type name and the event, as QWidget::nativeEvent gets them).
    static void nativeEvent(QWidget* window, const QByteArray& eventType, const void* message);

    // Whether a native event tells of the loss of the window's native window.
    bool lost(const QByteArray& eventType, const void* message) const;

private:
    WindowLoss(QWidget* window, std::function<void()> quit);
    QWidget* m_window;
    std::function<void()> m_quit;
    bool m_done = false;
};

} // namespace vesk
