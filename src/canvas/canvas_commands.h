#pragma once
// Carries out the canvas commands (Canvas::Command, orchestration/orchestration.h) on a board
// document and a window's selection, with the questions they put to `prompts`. The canvas
// bridge makes one per window, points CommandChannel::command at it while it shows the
// open board, and calls its routines for the delete key, the close buttons and duplicate.
//
// Questions go to `prompts` and are answered after the command has returned: then the tile or
// group is looked up again by id and the live document is edited in one step, so a tool's edit
// that arrived meanwhile survives. A command whose tile or group is not on the board changes
// nothing and asks nothing; a refused question changes nothing.
//
// `isolate` makes the git worktree off the main thread: the tile shows as busy (`isolating`, and
// a note in the orders thread) until the copy is made, then its edits apply, the console
// restarts in it and, a while later, the teammate note is delivered. Main thread only.
#include "canvas/tile_closing.h"
#include "orchestration/orchestration.h"

#include <QObject>
#include <QSet>
#include <QUuid>

#include <functional>

namespace vesk {

class BoardDocument;
class ConsoleRegistry;
class Orders;
class Prompts;
class Selection;

class CanvasCommands : public QObject {
    Q_OBJECT
public:
    // Closing a tile stops its console in `consoles` and ends `connectMode` when its tile goes;
    // command-bar drafts and notes go through `orders`. All outlive this object.
    CanvasCommands(ConsoleRegistry& consoles, ConnectMode& connectMode, Orders& orders, QObject* parent = nullptr);

    // Answers the commands' questions (owned elsewhere, outliving this object); unset refuses
    // them all.
    Prompts* prompts = nullptr;

    // Types a text into a console as an order (the orders registry's delivery); used for the
    // teammate note after `isolate`. Unset: the note reaches the console only through the first
    // prompt of its new session.
    std::function<void(const QString& text, const QUuid& tile, const QString& title)> deliver;

    // Restarts a tile's console: the console registry's restart, set at construction. The canvas
    // restarts through it (after its question while the agent works), as `isolate` does.
    std::function<void(const QUuid& tile)> restart;
    // The two delayed steps of `isolate` after the copy is made: the restart, then the note.
    int restartDelayMs = 300;
    int noteDelayMs = 4000;

    // Carries the command out; whether it applied or asked: the board changed, the draft was
    // set, the worktree is being made, or a question was put whose answer carries it on. False
    // for an unknown id, a question without prompts, or no change.
    bool apply(BoardDocument& document, Selection& selection, const Canvas::Command& command);

    // The closure the bridge installs as CommandChannel::command while it shows
    // `document`: it carries commands out here, and answers false (doing nothing) once this
    // object, the document or the selection is gone. The bridge clears the channel when it
    // goes, so that commands fall back to the open board's document.
    std::function<bool(const Canvas::Command&)> channel(BoardDocument& document, Selection& selection);

    // The routines of the canvas (the delete key, a close button, duplicate), with their questions.
    bool closeTile(BoardDocument& document, Selection& selection, const QUuid& tile);
    bool closeSelection(BoardDocument& document, Selection& selection);
    bool closeGroup(BoardDocument& document, Selection& selection, const QUuid& group);
    // A new console of the same program beside a console, or a copy of a card at a free place.
    std::optional<QUuid> duplicate(BoardDocument& document, const QUuid& tile);

    // Whether the tile's worktree is being made right now.
    bool isolating(const QUuid& tile) const { return m_isolating.contains(tile); }

Q_SIGNALS:
    void isolatingChanged(QUuid tile, bool busy);

private:
    bool rename(BoardDocument& document, const QUuid& tile);
    bool newGroup(BoardDocument& document, Selection& selection, const QUuid& tile);
    bool isolate(BoardDocument& document, const QUuid& tile);
    void startIsolate(BoardDocument& document, const QUuid& tile);
    bool renameGroup(BoardDocument& document, const QUuid& group);
    bool orderGroup(BoardDocument& document, const QUuid& group);
    void finishIsolate(BoardDocument* document, const QUuid& tile, const QString& repo,
                       const std::optional<QString>& path, const std::optional<QString>& branch,
                       const QString& base);
    void setIsolating(const QUuid& tile, bool busy);
    void askText(const QString& message, const QString& informative, const QString& initial, BoardDocument& document,
                 std::function<void(BoardDocument&, const QString&)> done);
    void inform(const QString& message, const QString& informative);

    Orders& m_orders;
    TileClosing::Owners m_closing;
    QSet<QUuid> m_isolating;
};

} // namespace vesk
