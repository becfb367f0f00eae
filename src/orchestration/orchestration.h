#pragma once
// The channel through which other parts (the orders registry, consoles, cards, tools) ask
// for an edit of the open board. The owner of the open board registers its document here;
// the canvas, while it shows that board, may install `command` to carry commands out itself
// (it closes tiles the way their close buttons do). A command that arrives while no canvas
// is installed still edits the open board's document, so nothing sent is lost for want of a
// view.
#include "board/board_document.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>

namespace vesk {

struct Tile;

namespace Canvas {

// One edit of the open board.
struct Command {
    enum class Kind {
        update, // apply `edit` to the tile with id `tile` (nothing when no tile has it)
        close,  // close the tile as its own close button does
    };
    Kind kind = Kind::update;
    QUuid tile;
    std::function<void(Tile&)> edit;
    // The parts of the tile `edit` changes; all of them unless the sender says less.
    BoardDocument::Parts parts = BoardDocument::Part::all;

    static Command update(const QUuid& tile, std::function<void(Tile&)> edit,
                          BoardDocument::Parts parts = BoardDocument::Part::all)
    {
        return {Kind::update, tile, std::move(edit), parts};
    }
    static Command close(const QUuid& tile) { return {Kind::close, tile, {}, {}}; }
};

} // namespace Canvas

class Orchestration : public QObject {
    Q_OBJECT
public:
    static Orchestration& shared();

    // The open board's document, registered by its owner (null when no board is open). The
    // registration ends by itself when the document is destroyed.
    void setDocument(BoardDocument* document);
    BoardDocument* document() const { return m_document; }

    // Installed by the canvas while it shows the open board; returns whether it applied.
    std::function<bool(const Canvas::Command&)> command;

    // Carries `c` out: through the installed canvas, else on the open board's document
    // (`close` removes the tile there). Returns whether the board had the tile and the
    // command applied; false with no board open.
    bool send(const Canvas::Command& c) const;

    // Carries `c` out on `document` (what the canvas does with a command, too).
    static bool apply(BoardDocument& document, const Canvas::Command& c);

Q_SIGNALS:
    // Another board's document was registered (or none).
    void documentChanged(vesk::BoardDocument* document);

private:
    Orchestration() = default;

    QPointer<BoardDocument> m_document;
};

} // namespace vesk
