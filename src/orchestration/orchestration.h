#pragma once
// The channel through which other parts ask the board canvas to edit the open board.
// The canvas installs `command` when it shows a board; until then commands go nowhere.
#include <QObject>
#include <QUuid>

#include <functional>

namespace vesk {

struct Tile;

namespace Canvas {

// One board edit that the canvas carries out on the open board.
struct Command {
    enum class Kind {
        update, // apply `edit` to the tile with id `tile` (nothing when no tile has it)
        close,  // close the tile as its own close button does
    };
    Kind kind = Kind::update;
    QUuid tile;
    std::function<void(Tile&)> edit;

    static Command update(const QUuid& tile, std::function<void(Tile&)> edit)
    {
        return {Kind::update, tile, std::move(edit)};
    }
    static Command close(const QUuid& tile) { return {Kind::close, tile, {}}; }
};

} // namespace Canvas

class Orchestration : public QObject {
    Q_OBJECT
public:
    static Orchestration& shared();

    // Installed by the canvas; called on the main thread with one command at a time.
    std::function<void(const Canvas::Command&)> command;

    // Hands `c` to the installed canvas; without one it is dropped.
    void send(const Canvas::Command& c) const
    {
        if (command)
            command(c);
    }

private:
    Orchestration() = default;
};

} // namespace vesk
