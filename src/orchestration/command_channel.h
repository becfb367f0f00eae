#pragma once
// The channel through which other parts (the orders registry, consoles, cards, tools) ask for an
// edit of the open board. The canvas, while it shows the open board, installs `command` to
// carry commands out itself (with its questions and its selection). A command that arrives
// while no canvas is installed still edits the open board's document where it needs no
// question, so nothing sent is lost for want of a view. Main thread only.
#include "board/board_fwd.h"

#include <functional>

namespace vesk {

class OpenBoard;
namespace Canvas {
struct Command;
}

class CommandChannel {
public:
    // Sends to the board open in `board` (which outlives the channel).
    explicit CommandChannel(OpenBoard& board);
    CommandChannel(const CommandChannel&) = delete;
    CommandChannel& operator=(const CommandChannel&) = delete;

    // Installed by a canvas (`owner`) while it shows the open board, in place of any installed
    // before; `carry` returns whether it applied. The canvas guards itself: once it is gone its
    // closure answers false.
    void install(const void* owner, std::function<bool(const Canvas::Command&)> carry);
    // Takes down what `owner` installed; nothing when another canvas has installed since.
    void uninstall(const void* owner);
    // Whether a canvas carries the commands out.
    bool installed() const { return bool(m_command); }

    // Carries `c` out: through the installed canvas, else on the open board's document (see
    // `apply`). Returns whether the board had the tile or group and the command changed it;
    // false with no board open.
    bool send(const Canvas::Command& c) const;

    // Carries `c` out on `document` without a canvas: the kinds that need no question and no
    // selection (update, close, moveToGroup, leaveGroup, ungroup, toggleLink, spawnLinked).
    // The others answer false. The canvas uses the same edits.
    static bool apply(BoardDocument& document, const Canvas::Command& c);

private:
    OpenBoard& m_board;
    const void* m_owner = nullptr;
    std::function<bool(const Canvas::Command&)> m_command;
};

} // namespace vesk
