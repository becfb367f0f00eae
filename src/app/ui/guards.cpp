/*
 * Chains questions through callbacks: the discard question comes first, then a count of what still
 * runs decides between acting at once and asking again. No function here waits for an answer, so
 * whatever the callbacks hold must last until one comes. The two window helpers below live as
 * children of their window and carry a quit callback. One turns a close event into that callback,
 * the other recognises the X server's report that the native window is gone.
 */
#include "app/ui/guards.h"

#include "app/child_processes.h"
#include "board/board.h"
#include "shell/overlays.h"
#include "ui_kit/alert_prompts.h"
#include "board/workspace_list.h"
#include "consoles/terminals.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <cstring>

namespace vesk::Guards {

QString quitInformative(int children)
{
    return QStringLiteral("Live agents: %1. They will be stopped.").arg(children);
}

QString leaveInformative(int consoles)
{
    return QStringLiteral("%1 process(es) will be stopped. Claude conversations can be resumed when you come back.")
        .arg(consoles);
}

QString leaveMessage(const Board& board)
{
    return QStringLiteral("Leave board \u00AB") + BoardOps::displayName(board) + QStringLiteral("\u00BB?");
}

int runningConsoles(const Terminals& terminals, const Board& board)
{
    int n = 0;
    for (const Tile& t : board.tiles)
        if (terminals.running(t.id))
            ++n;
    return n;
}

void confirmQuit(Overlays& overlays, QObject* context, std::function<void()> quit)
{
    overlays.confirmDiscard([guard = QPointer<QObject>(context), quit = std::move(quit)] {
        if (!guard)
            return;
        // Counted after the discard question is answered, not when quitting was asked for, so
        // processes that ended or started meanwhile are taken into account.
        const int n = static_cast<int>(ChildProcesses::live().size());
        if (n <= 0) {
            quit();
            return;
        }
        alertPrompts().confirm(QStringLiteral("Quit Vesk?"), quitInformative(n), QStringLiteral("Quit"), guard, quit);
    });
}

void confirmLeaving(Overlays& overlays, const Terminals& terminals, const Board& board, QObject* context,
                    std::function<void()> leave)
{
    // The board is captured as a copy, so a board changed or replaced during the question does no
    // harm. `overlays` and `terminals` are held by reference and must outlive the answer.
    overlays.confirmDiscard([&overlays, &terminals, board, guard = QPointer<QObject>(context), leave = std::move(leave)] {
        if (!guard)
            return;
        // Shared by both ways out, so the code flag is closed before `leave` runs whether or not a
        // second question was needed.
        const auto go = [&overlays, leave] {
            overlays.setOpen(Overlays::Studio::code, false);
            leave();
        };
        const int n = runningConsoles(terminals, board);
        if (n < 1) {
            go();
            return;
        }
        alertPrompts().confirm(leaveMessage(board), leaveInformative(n), QStringLiteral("Leave"), guard, go);
    });
}

} // namespace vesk::Guards

namespace vesk {

CloseGuard::CloseGuard(QWidget* window, std::function<void()> quit) : QObject(window), m_quit(std::move(quit))
{
    setObjectName(QStringLiteral("vesk-close-guard"));
    window->installEventFilter(this);
}

void CloseGuard::install(QWidget* window, std::function<void()> quit)
{
    if (!window || window->findChild<CloseGuard*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new CloseGuard(window, std::move(quit));
}

bool CloseGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Close || !watched->isWidgetType())
        return false;
    // The window stays: either the application ends or the quit was cancelled.
    event->ignore();
    if (m_quit)
        m_quit();
    // True ends the delivery here: the window's own closeEvent() never sees the event and cannot
    // accept it again.
    return true;
}

WindowLoss::WindowLoss(QWidget* window, std::function<void()> quit)
    : QObject(window), m_window(window), m_quit(std::move(quit))
{
}

void WindowLoss::install(QWidget* window, std::function<void()> quit)
{
    if (!window || window->findChild<WindowLoss*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    new WindowLoss(window, std::move(quit));
}

void WindowLoss::nativeEvent(QWidget* window, const QByteArray& eventType, const void* message)
{
    WindowLoss* loss = window ? window->findChild<WindowLoss*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!loss || loss->m_done || !loss->lost(eventType, message))
        return;
    // Set before the callback is queued, so a second report arriving in the same turn cannot queue
    // it twice.
    loss->m_done = true;
    QTimer::singleShot(0, loss, [quit = loss->m_quit] {
        if (quit)
            quit();
    });
}

bool WindowLoss::lost(const QByteArray& eventType, const void* message) const
{
    // The X server's DestroyNotify: type 17 (the top bit marks events sent by another client),
    // then a pad byte, the sequence number, the window whose structure is watched and the
    // window destroyed, 32 bits each.
    if (eventType != "xcb_generic_event_t" || !message)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(message);
    // A sent event carries 0x91 here: 0x91 & 0x7f is 0x11, which is 17.
    if ((bytes[0] & 0x7f) != 17)
        return false;
    // The destroyed window starts at byte 8: 1 (type) + 1 (pad) + 2 (sequence) + 4 (watched
    // window).
    std::uint32_t destroyed = 0;
    std::memcpy(&destroyed, bytes + 8, sizeof destroyed);
    // The window's native window as it is now: one Qt replaced has another id.
    const WId current = m_window->internalWinId();
    // internalWinId() gives 0 when there is no native window and, unlike winId(), does not create
    // one; 0 must not match anything.
    return current != 0 && destroyed == current;
}

} // namespace vesk

#include "moc_guards.cpp"
