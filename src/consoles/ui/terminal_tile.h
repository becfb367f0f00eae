#pragma once
// The content of a console tile: asks whether to continue a claude conversation when one was
// saved, starts the tile's program in a terminal through the login shell, registers the terminal
// with the orders registry, shows an exit bar when the program ends, and restarts it on request.
// At most one child runs per tile: every start takes the previous terminal down first.
#include "board/board.h"
#include "platform/terminal/ui/terminal_view.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace vesk {


class TerminalTile : public QWidget {
    Q_OBJECT
public:
    // How a program ended: its exit status, or nothing when a signal ended it.
    struct Exit {
        std::optional<int> code;
        QString message() const;
        bool operator==(const Exit&) const = default;
    };

    // `onNewSession` is called with the new session id when the user starts a conversation over.
    explicit TerminalTile(const Tile& tile, std::function<void(QUuid)> onNewSession = {}, QWidget* parent = nullptr);
    ~TerminalTile() override;

    // The board changed the tile: a new session id (one a hook reported) is taken over; other
    // changes take effect at the next start.
    void setTile(const Tile& tile);

    // Starts the program afresh (taking the running one down first).
    void start(bool resume, bool newSession);

    const Tile& tile() const { return m_tile; }
    std::optional<QUuid> session() const { return m_session; }
    // Nothing while the user has not answered the resume question.
    std::optional<bool> resume() const { return m_resume; }
    std::optional<Exit> exit() const { return m_exit; }
    int run() const { return m_run; }
    // The running terminal, if any.
    TerminalView* terminal() const { return m_view; }

    // The first prompt handed to the program at this launch, if any.
    std::optional<QString> firstPrompt() const;
    // The command line for the current state.
    QString command(std::optional<bool> resume) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void rebuild();
    void launch();
    void takeDown();
    void reportExit(std::optional<int> code);
    QWidget* makeResumeCard();
    QWidget* makeExitBar();

    Tile m_tile;
    std::function<void(QUuid)> m_onNewSession;
    std::optional<QUuid> m_session;
    std::optional<bool> m_resume;
    std::optional<Exit> m_exit;
    int m_run = 0;

    QVBoxLayout* m_layout = nullptr;
    QWidget* m_card = nullptr;
    QWidget* m_terminalFrame = nullptr;
    QWidget* m_exitBar = nullptr;
    QPointer<TerminalView> m_view;
    // Set once the running child's exit was reported or it was taken down, so exit is reported
    // at most once per child.
    std::shared_ptr<bool> m_finished;
    std::optional<QString> m_promptFile;
};

} // namespace vesk
