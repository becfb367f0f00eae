/*
 * Maps one key event and its context to an Effect and keeps no state between calls, so a held
 * Space or an open panel has to arrive in the Context. `letter` and `isDigitOne` read raw key
 * codes, while `decide` takes the finished Press through a fixed series of checks: Space, armed
 * tile, Esc, panel letters, then Delete, Ctrl+A, Shift+1 and the tools. A check that claims the
 * event returns at once, so moving one changes which keys the later ones see.
 */
#include "ink/board_keys.h"

#include <Qt>

#include <array>
#include <utility>

namespace vesk::BoardKeys {

namespace {

// X11 key codes (evdev + 8) of the US layout's letter keys the board uses.
constexpr std::array<std::pair<std::uint32_t, char>, 13> kPositions{{
    {38, 'a'}, {39, 's'}, {40, 'd'}, {42, 'g'}, {53, 'x'}, {55, 'v'}, {26, 'e'},
    {27, 'r'}, {28, 't'}, {32, 'o'}, {33, 'p'}, {46, 'l'}, {58, 'm'},
}};
// The top-row 1 in the numbering of kPositions: evdev code 2 plus 8.
constexpr std::uint32_t kDigitOne = 10;

bool typing(Focus f) { return f == Focus::text || f == Focus::terminal || f == Focus::web; }

bool panelOpen(Panel p, const Context& c)
{
    switch (p) {
    case Panel::git: return c.gitOpen;
    case Panel::memory: return c.memoryOpen;
    case Panel::missionMap: return c.missionMapOpen;
    case Panel::none: break;
    }
    return false;
}

Panel panelOf(char letter)
{
    switch (letter) {
    case 'g': return Panel::git;
    case 'm': return Panel::memory;
    case 'x': return Panel::missionMap;
    default: return Panel::none;
    }
}

Effect pass() { return {}; }

Effect swallow(Action action = Action::none)
{
    Effect e;
    e.swallow = true;
    e.action = action;
    return e;
}

Effect toggle(Panel p)
{
    Effect e = swallow(Action::togglePanel);
    e.panel = p;
    return e;
}

Effect escape(const Context& c)
{
    Effect e;
    // Set ahead of the returns so that it goes out with each of them: in a text field with a tile
    // armed, Esc lets the tile go and still reaches the field.
    e.disarm = c.armed;
    if (c.radialShowing) {
        e.swallow = true;
        e.action = Action::hideRadial;
        return e;
    }
    if (c.focus == Focus::text)
        return e;
    if (c.focus == Focus::terminal && !c.overlayOpen)
        return e;
    // What closing the topmost overlay closes: a studio, the home screen or the git panel.
    if (c.overlayOpen || c.gitOpen) {
        e.swallow = true;
        e.action = Action::closeOverlay;
        return e;
    }
    if (c.focus == Focus::terminal)
        return e;
    e.action = Action::clearSelections;
    return e;
}

} // namespace

std::optional<char> letter(int qtKey, std::uint32_t scanCode)
{
    if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z)
        return char('a' + (qtKey - Qt::Key_A));
    // Other printable ASCII is returned as it is, before the position is tried. On a French layout
    // the key at code 58 types a comma; the result is ',' and not 'm', so it toggles no panel.
    if (qtKey > 0x20 && qtKey < 0x7f)
        return char(qtKey);
    for (const auto& [code, l] : kPositions)
        if (code == scanCode)
            return l;
    return std::nullopt;
}

bool isDigitOne(int qtKey, std::uint32_t scanCode)
{
    return qtKey == Qt::Key_1 || scanCode == kDigitOne;
}

// The panel letters have to be listed here as well as in `panelOf`: a held 'g' arrives at this
// lookup as a repeat, and without an entry `decide` would pass it on instead of taking it.
std::optional<QString> hotkey(char letter)
{
    switch (letter) {
    case 'v': return QStringLiteral("selection");
    case 'r': return QStringLiteral("rectangle");
    case 'o': return QStringLiteral("ellipse");
    case 'd': return QStringLiteral("diamond");
    case 'a': return QStringLiteral("arrow");
    case 'l': return QStringLiteral("line");
    case 't': return QStringLiteral("text");
    case 'p': return QStringLiteral("freedraw");
    case 'e': return QStringLiteral("eraser");
    case 's': return QStringLiteral("sticky");
    case 'x': return QStringLiteral("map");
    case 'm': return QStringLiteral("memory");
    case 'g': return QStringLiteral("git");
    default: return std::nullopt;
    }
}

Effect decide(const Press& p, const Context& c)
{
    const bool free = !typing(c.focus) && !c.overlayOpen;

    // The release is handled before any focus test, so a pan begun on the canvas still ends when a
    // text field has taken the keyboard meanwhile.
    if (p.key == Key::space) {
        if (!p.down) {
            Effect e;
            if (c.spaceHeld)
                e.action = Action::releaseSpace;
            return e;
        }
        if (!free)
            return pass();
        return swallow(c.spaceHeld ? Action::none : Action::holdSpace);
    }
    if (!p.down)
        return pass();

    // An armed tile: Esc lets it go, Return drops it anywhere.
    if (c.armed && c.focus != Focus::text) {
        if (p.key == Key::escape) {
            Effect e = swallow();
            e.disarm = true;
            return e;
        }
        if (p.key == Key::enter && !c.overlayOpen)
            return swallow(Action::placeArmed);
    }
    if (p.key == Key::escape)
        return escape(c);

    const bool commandKeys = p.control || p.alt || p.meta;
    // The panels: closing one also works over the overlay it is.
    if (!typing(c.focus) && !p.autoRepeat && !commandKeys && p.letter) {
        // Comes before the `free` test so that an open panel's letter works under an overlay: with
        // the memory panel open as the overlay, 'm' closes it, while 'g' meets neither condition
        // and goes on.
        const Panel panel = panelOf(*p.letter);
        if (panel != Panel::none && (panelOpen(panel, c) || !c.overlayOpen))
            return toggle(panel);
    }
    if (!free)
        return pass();

    // Delete takes the tiles only from the canvas itself; a held key asks once.
    if (p.key == Key::del && c.focus == Focus::board) {
        if (p.autoRepeat && (c.tileSelected || c.groupSelected))
            return swallow();
        if (c.tileSelected)
            return swallow(Action::deleteTiles);
        if (c.groupSelected)
            return swallow(Action::deleteGroup);
    }
    // Has to stand before the modifier test below, which passes on the other Ctrl, Alt and Super
    // combinations.
    if (p.letter == 'a' && p.control && !p.shift && !p.alt && !p.meta)
        return swallow(Action::selectAll);
    if (commandKeys)
        return pass();
    if (p.key == Key::digit1)
        return p.shift ? swallow(Action::fit) : pass();
    if (!p.letter)
        return pass();
    const std::optional<QString> action = hotkey(*p.letter);
    if (!action)
        return pass();
    // A panel letter held down toggled its panel on every repeat: the panel opens with the
    // press and stays (the repeats are taken and do nothing).
    if (const Panel panel = panelOf(*p.letter); panel != Panel::none)
        return p.autoRepeat ? swallow() : toggle(panel);
    Effect e = swallow(Action::chooseTool);
    e.tool = *action;
    return e;
}

} // namespace vesk::BoardKeys
