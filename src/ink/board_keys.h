#pragma once
// The board's single keys, as a table of decisions: given one key event (its key, letter,
// modifiers, press or release, repeat) and what it meets (who has the keyboard, which panels
// are open, what is armed or selected), what the board does and whether the event goes on to
// its normal receiver.
//
// Letters choose a drawing tool or toggle a panel, Space held down pans, Delete removes the
// selected tiles (only while the canvas itself has the keyboard), Esc backs out of whatever is
// going on, Return drops an armed tile, Ctrl+A selects all tiles and Shift+1 fits them. Keys
// are never taken from someone typing (a text field, a console, a web view — the drawing
// editor included), and every key the board does not claim goes on.
//
// Pure: the key monitor of the board surface reads the context, asks `decide` and carries the
// effect out. Main thread or any thread.
#include <QString>

#include <cstdint>
#include <optional>

namespace vesk::BoardKeys {

// The keys the board looks at; every other key is `other` (it may still carry a letter).
enum class Key { other, space, escape, enter, del, digit1 };

// Who has the keyboard.
enum class Focus {
    board,     // the canvas itself (no tile's content inside it)
    text,      // a text field or editor
    terminal,  // a console's terminal
    web,       // a web view: web tiles, rendered notes, the drawing editor
    other,     // anything else (a button) or nobody
};

struct Press {
    Key key = Key::other;
    // The letter the key stands for, lower case (see `letter`); none for no letter.
    std::optional<char> letter;
    bool down = true;
    bool autoRepeat = false;
    bool shift = false;
    bool control = false;  // Ctrl (Command on a Mac keyboard)
    bool alt = false;
    bool meta = false;     // the Super key
};

enum class Panel { none, git, memory, missionMap };

struct Context {
    Focus focus = Focus::board;
    bool overlayOpen = false;    // a full-window studio covers the board (not the git panel)
    bool gitOpen = false;
    bool memoryOpen = false;
    bool missionMapOpen = false;
    bool armed = false;          // a tile waits to be dropped
    bool radialShowing = false;  // the radial menu is open
    bool spaceHeld = false;      // hold-to-pan is on
    bool tileSelected = false;
    bool groupSelected = false;  // a group halo is selected
};

enum class Action {
    none,
    holdSpace,        // hold-to-pan on, open-hand cursor
    releaseSpace,     // hold-to-pan off, cursor back
    placeArmed,       // drop the armed tile at a free place
    hideRadial,       // close the radial menu
    closeOverlay,     // close the topmost studio or panel
    clearSelections,  // the drawing's, the tiles', the groups'; end connect mode
    togglePanel,      // `panel`
    deleteTiles,      // the selected tiles (asking first as closing them does)
    deleteGroup,      // the selected group
    selectAll,        // every tile
    fit,              // show all tiles
    chooseTool,       // `tool` becomes the drawing tool
};

struct Effect {
    bool swallow = false;  // false: the event goes on to its receiver
    bool disarm = false;   // the armed tile is let go first
    Action action = Action::none;
    Panel panel = Panel::none;
    QString tool;
    friend bool operator==(const Effect&, const Effect&) = default;
};

// The letter of a key: the key's own character when that is one ASCII character (Qt's key
// code of a letter is its upper-case character), else the letter in the same position of the
// US layout from the X11 key code (`scanCode`, as evdev + 8), so that a layout whose letter
// keys type another script still has them. None when neither gives one.
std::optional<char> letter(int qtKey, std::uint32_t scanCode);
// Whether the key is the one of the digit 1, whatever Shift makes it type.
bool isDigitOne(int qtKey, std::uint32_t scanCode);

// The drawing tool or panel action of a letter without modifiers: "selection", "rectangle",
// "ellipse", "diamond", "arrow", "line", "text", "freedraw", "eraser", "sticky", or "map",
// "memory", "git"; none for other letters.
std::optional<QString> hotkey(char letter);

// What the board does with one key event.
Effect decide(const Press& press, const Context& context);

} // namespace vesk::BoardKeys
