#pragma once
// The content of a console tile: a view of the tile's console in the console registry. It shows
// the resume question, the terminal and the exit bar from the console's state and forwards the
// user's choices (continue, start over, restart) to it. The program belongs to the console: the
// view's end leaves it running; only closing the tile or quitting stops it.
#include "board/board.h"
#include "consoles/console_registry.h"
#include "platform/terminal/ui/terminal_view.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vesk {

// The question shown before a console continues a conversation: "Start over" or "Continue".
// "Continue" is the default action: Return or Enter anywhere in the card presses it.
class ResumeCard : public QWidget {
    Q_OBJECT
public:
    ResumeCard(std::function<void()> onContinue, std::function<void()> onStartOver, QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::function<void()> m_continue;
};

// The bar under a console whose program ended (or could not start): why, and the buttons that
// start it again. `start(resume, newSession)` is the console's start.
class ExitBar : public QWidget {
    Q_OBJECT
public:
    ExitBar(const Console& console, std::function<void(bool resume, bool newSession)> start, QWidget* parent = nullptr);
};

class TerminalTile : public QWidget {
    Q_OBJECT
public:
    using Exit = Console::Exit;

    // Shows the tile's console in `consoles` (which outlives the view), opening it there when it
    // is not yet. `onNewSession` is called with the new session id when the user starts a
    // conversation over.
    TerminalTile(ConsoleRegistry& consoles, const Tile& tile, std::function<void(QUuid)> onNewSession = {},
                 QWidget* parent = nullptr);
    // Detaches from the console; its program keeps running.
    ~TerminalTile() override;

    // The board changed the tile (passed on to the console).
    void setTile(const Tile& tile);

    // Starts the program afresh (taking the running one down first).
    void start(bool resume, bool newSession);

    // The console shown; none once its tile was closed.
    Console* console() const { return m_console; }
    const Tile& tile() const { return m_console ? m_console->tile() : m_tile; }
    std::optional<QUuid> session() const { return m_console ? m_console->session() : std::nullopt; }
    // Nothing while the user has not answered the resume question.
    std::optional<bool> resume() const { return m_console ? m_console->resume() : std::nullopt; }
    std::optional<Exit> exit() const { return m_console ? m_console->exit() : std::nullopt; }
    int restarts() const { return m_console ? m_console->restarts() : 0; }
    // The terminal view (attached to the console's terminal while one runs).
    TerminalView* terminal() const { return m_view; }

    std::optional<QString> firstPrompt() const;
    QString command(std::optional<bool> resume) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();

    Tile m_tile;
    QPointer<Console> m_console;
    std::function<void(QUuid)> m_onNewSession;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_terminalFrame = nullptr;
    QWidget* m_exitBar = nullptr;
    TerminalView* m_view = nullptr;
};

} // namespace vesk
