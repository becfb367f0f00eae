#pragma once
// What a card's view is handed when its tile view makes it: the window's owners the card works
// with. Any of them may be missing (a tile view made on its own, as in a test): a card that
// needs one it lacks makes nothing, and the tile shows the placeholder (a console tile without
// the consoles shows no console).
namespace vesk {

class BoardCanvas;
class BoardDocument;
class ConsoleRegistry;
class Loops;
class NoteStudio;
class OpenBoard;
class Orchestration;
class Orders;
class Prompts;
struct WindowState;

struct CardContext {
    // The open board, the command channel to it and connect mode.
    Orchestration* orchestration = nullptr;
    // The questions a card puts to the user.
    Prompts* prompts = nullptr;
    // The canvas that shows the card.
    BoardCanvas* canvas = nullptr;
    // The consoles of the open board, which console tiles show.
    ConsoleRegistry* consoles = nullptr;
    // The window's studio flags, spawner and drawing tool.
    WindowState* windowState = nullptr;
    // The notes studio that notes open in.
    NoteStudio* notes = nullptr;
    // The loops an orchestrator's autopilot runs in.
    Loops* loops = nullptr;
    // The consoles' status, the orders thread and delivery.
    Orders* orders = nullptr;

    OpenBoard* openBoard() const;
    // The open board's document; null when no board is open.
    BoardDocument* document() const;
};

} // namespace vesk
