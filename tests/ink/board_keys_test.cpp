/*
 * Checks the board's keyboard rules as a table: decide receives one key press and a context saying
 * who has the keyboard and what is open, selected or held, and returns an Effect. That effect
 * tells whether the key is swallowed, what action, tool or panel follows, and whether an armed
 * tile is disarmed. Small builders compose presses and expected effects, so a row shows only what
 * differs from the defaults. The step before it, finding a letter or the digit one from a key code
 * and scan code, is tested separately.
 */
#include "ink/board_keys.h"

#include <gtest/gtest.h>

#include <Qt>

namespace vesk::test {
namespace {

using namespace BoardKeys;

// Sets nothing but the letter. The defaults stand for a fresh press without modifiers, which is
// why up has to clear down.
Press letterKey(char l)
{
    Press p;
    p.letter = l;
    return p;
}

Press keyOf(Key k)
{
    Press p;
    p.key = k;
    return p;
}

// Takes its argument by value and returns the changed copy, as the modifiers below do, so they
// nest: shift(ctrl(letterKey('a'))) is Ctrl+Shift+A.
Press shift(Press p)
{
    p.shift = true;
    return p;
}
Press ctrl(Press p)
{
    p.control = true;
    return p;
}
Press alt(Press p)
{
    p.alt = true;
    return p;
}
Press repeat(Press p)
{
    p.autoRepeat = true;
    return p;
}
Press up(Press p)
{
    p.down = false;
    return p;
}

// Starts with nothing open, selected, armed or held; a test switches on just the flags it needs.
Context focus(Focus f)
{
    Context c;
    c.focus = f;
    return c;
}

// The key goes on to whatever has the focus. It can still disarm on the way, as Esc in a text
// field does.
Effect passed(bool disarm = false)
{
    Effect e;
    e.disarm = disarm;
    return e;
}
// With the default action the key is consumed and nothing happens, as for the repeats of a held
// Delete.
Effect swallowed(Action a = Action::none, bool disarm = false)
{
    Effect e;
    e.swallow = true;
    e.action = a;
    e.disarm = disarm;
    return e;
}
// Has an action but does not swallow, so the release also reaches the focused item.
Effect releasing()
{
    Effect e;
    e.action = Action::releaseSpace;
    return e;
}
// Clears the selections and still lets Esc through, so the editor can react to it too.
Effect clearing()
{
    Effect e;
    e.action = Action::clearSelections;
    return e;
}
Effect tool(const char* name)
{
    Effect e = swallowed(Action::chooseTool);
    e.tool = QString::fromLatin1(name);
    return e;
}
Effect toggle(Panel p)
{
    Effect e = swallowed(Action::togglePanel);
    e.panel = p;
    return e;
}

// The what text is printed when a row fails, so it should identify the row by itself.
struct Case {
    const char* what;
    Press press;
    Context context;
    Effect effect;
};

TEST(BoardKeys, DecidesEachKeyByModifiersAndWhoHasTheKeyboard)
{
    // Contexts are built by copying earlier ones, so the order of these lines matters:
    // tilesOnButton has a selected tile only because tiles was given one before the copy.
    Context tiles = focus(Focus::board);
    tiles.tileSelected = true;
    Context group = focus(Focus::board);
    group.groupSelected = true;
    Context tilesOnButton = tiles;
    tilesOnButton.focus = Focus::other;
    Context tilesUnderStudio = tiles;
    tilesUnderStudio.overlayOpen = true;
    Context held = focus(Focus::board);
    held.spaceHeld = true;
    Context heldInText = held;
    heldInText.focus = Focus::text;
    Context armed = focus(Focus::board);
    armed.armed = true;
    Context armedInTerminal = armed;
    armedInTerminal.focus = Focus::terminal;
    Context armedInText = armed;
    armedInText.focus = Focus::text;
    Context armedUnderStudio = armed;
    armedUnderStudio.overlayOpen = true;
    Context radial = focus(Focus::board);
    radial.radialShowing = true;
    // An open overlay covers the board: drawing tools, Delete, Space and Return stop working
    // there, while Esc closes it.
    Context studio = focus(Focus::board);
    studio.overlayOpen = true;
    Context studioOverTerminal = studio;
    studioOverTerminal.focus = Focus::terminal;
    // Sets gitOpen without overlayOpen, because this panel leaves the board uncovered. Esc closes
    // it all the same.
    Context gitPanel = focus(Focus::board);
    gitPanel.gitOpen = true;
    // Copied from studio, so the map is open and also covers the board. A first x closes it, but a
    // repeated x is passed like any letter under an overlay, whereas a repeated g beside the git
    // panel is swallowed.
    Context map = studio;
    map.missionMapOpen = true;

    // Focus usually decides first. Text fields keep their keys, with two exceptions: Esc there
    // still disarms a tile, and releasing Space still ends the hold, which would otherwise remain
    // on after the focus moved. A console keeps Esc for itself unless a tile is armed or an
    // overlay is open. Modifiers differ by key: Shift+R still picks the tool and Ctrl+Delete still
    // deletes, but Ctrl+Shift+A is not select all.
    const Case cases[] = {
        // Drawing tools: only from the board, with no modifier or Shift.
        {"r", letterKey('r'), focus(Focus::board), tool("rectangle")},
        {"r with nothing focused", letterKey('r'), focus(Focus::other), tool("rectangle")},
        {"r in a text field", letterKey('r'), focus(Focus::text), passed()},
        {"r in a console", letterKey('r'), focus(Focus::terminal), passed()},
        {"r in a web view or the editor", letterKey('r'), focus(Focus::web), passed()},
        {"r under a studio", letterKey('r'), studio, passed()},
        {"Shift+R", shift(letterKey('r')), focus(Focus::board), tool("rectangle")},
        {"Ctrl+R", ctrl(letterKey('r')), focus(Focus::board), passed()},
        {"Alt+R", alt(letterKey('r')), focus(Focus::board), passed()},
        {"r released", up(letterKey('r')), focus(Focus::board), passed()},
        {"s", letterKey('s'), focus(Focus::board), tool("sticky")},
        {"p", letterKey('p'), focus(Focus::board), tool("freedraw")},
        {"q is no key of the board", letterKey('q'), focus(Focus::board), passed()},
        // Fit and select all.
        {"1", keyOf(Key::digit1), focus(Focus::board), passed()},
        {"Shift+1", shift(keyOf(Key::digit1)), focus(Focus::board), swallowed(Action::fit)},
        {"Ctrl+A", ctrl(letterKey('a')), focus(Focus::board), swallowed(Action::selectAll)},
        {"Ctrl+Shift+A", shift(ctrl(letterKey('a'))), focus(Focus::board), passed()},
        {"Ctrl+A in a text field", ctrl(letterKey('a')), focus(Focus::text), passed()},
        {"a", letterKey('a'), focus(Focus::board), tool("arrow")},
        // Delete: only while the canvas itself has the keyboard.
        {"Delete with tiles", keyOf(Key::del), tiles, swallowed(Action::deleteTiles)},
        {"Delete with a group", keyOf(Key::del), group, swallowed(Action::deleteGroup)},
        {"Delete with nothing selected", keyOf(Key::del), focus(Focus::board), passed()},
        {"Delete held down asks once", repeat(keyOf(Key::del)), tiles, swallowed()},
        {"Delete with a button focused", keyOf(Key::del), tilesOnButton, passed()},
        {"Delete under a studio", keyOf(Key::del), tilesUnderStudio, passed()},
        {"Ctrl+Delete", ctrl(keyOf(Key::del)), tiles, swallowed(Action::deleteTiles)},
        // Space held pans.
        {"Space", keyOf(Key::space), focus(Focus::board), swallowed(Action::holdSpace)},
        {"Space repeating", repeat(keyOf(Key::space)), held, swallowed()},
        {"Space in a text field", keyOf(Key::space), focus(Focus::text), passed()},
        {"Space under a studio", keyOf(Key::space), studio, passed()},
        {"Space released", up(keyOf(Key::space)), held, releasing()},
        {"Space released in a text field", up(keyOf(Key::space)), heldInText, releasing()},
        {"Space released when not held", up(keyOf(Key::space)), focus(Focus::board), passed()},
        // An armed tile.
        {"Esc armed", keyOf(Key::escape), armed, swallowed(Action::none, true)},
        {"Esc armed in a console", keyOf(Key::escape), armedInTerminal, swallowed(Action::none, true)},
        {"Esc armed in a text field", keyOf(Key::escape), armedInText, passed(true)},
        {"Return armed", keyOf(Key::enter), armed, swallowed(Action::placeArmed)},
        {"Return armed under a studio", keyOf(Key::enter), armedUnderStudio, passed()},
        {"Return armed in a text field", keyOf(Key::enter), armedInText, passed()},
        {"Return", keyOf(Key::enter), focus(Focus::board), passed()},
        // Esc backs out.
        {"Esc with the radial menu", keyOf(Key::escape), radial, swallowed(Action::hideRadial)},
        {"Esc in a text field", keyOf(Key::escape), focus(Focus::text), passed()},
        {"Esc in a console", keyOf(Key::escape), focus(Focus::terminal), passed()},
        {"Esc in a console under a studio", keyOf(Key::escape), studioOverTerminal, swallowed(Action::closeOverlay)},
        {"Esc under a studio", keyOf(Key::escape), studio, swallowed(Action::closeOverlay)},
        {"Esc with the git panel", keyOf(Key::escape), gitPanel, swallowed(Action::closeOverlay)},
        {"Esc on the board", keyOf(Key::escape), focus(Focus::board), clearing()},
        {"Esc in the editor", keyOf(Key::escape), focus(Focus::web), clearing()},
        // Panels: G, M, X open when nothing covers the board and close their own panel.
        {"x", letterKey('x'), focus(Focus::board), toggle(Panel::missionMap)},
        {"x with the map open", letterKey('x'), map, toggle(Panel::missionMap)},
        {"x repeating with the map open", repeat(letterKey('x')), map, passed()},
        {"g under the notes studio", letterKey('g'), studio, passed()},
        {"m in a text field", letterKey('m'), focus(Focus::text), passed()},
        // A held letter toggles once, with its press: the repeats neither close the panel it
        // opened (the git panel does not cover the board) nor open one closed meanwhile.
        {"g repeating with the git panel open", repeat(letterKey('g')), gitPanel, swallowed()},
        {"x repeating with nothing open", repeat(letterKey('x')), focus(Focus::board), swallowed()},
        {"m repeating with nothing open", repeat(letterKey('m')), focus(Focus::board), swallowed()},
        {"Ctrl+G is the menu's", ctrl(letterKey('g')), focus(Focus::board), passed()},
        {"Shift+M", shift(letterKey('m')), focus(Focus::board), toggle(Panel::memory)},
    };
    // Whole effects are compared, so a row expecting passed() also proves that no action, tool or
    // panel was set.
    for (const Case& c : cases)
        EXPECT_EQ(decide(c.press, c.context), c.effect) << c.what;
}

TEST(BoardKeys, LettersComeFromTheKeyOrItsPositionOnTheUsLayout)
{
    // The scan code gives the key's physical position; 0 in these rows means that no position is
    // known.
    struct Row {
        int key;
        std::uint32_t scan;
        std::optional<char> letter;
    };
    // A Latin key code wins, even without a position. Otherwise the position decides, so 0x0417 at
    // 58 is m, but with scan code 0 it gives nothing. The exclamation mark at position 10 stays
    // itself and does not become a 1, which is why the digit has its own function.
    const Row rows[] = {
        {Qt::Key_R, 27, 'r'},
        {Qt::Key_R, 0, 'r'},
        {0x041A, 27, 'r'},  // a Russian layout's key in the place of R (К)
        {0x0417, 58, 'm'},
        {0x0417, 0, std::nullopt},
        {Qt::Key_F5, 71, std::nullopt},
        {Qt::Key_Exclam, 10, '!'},
    };
    for (const Row& r : rows)
        EXPECT_EQ(letter(r.key, r.scan), r.letter) << r.key << " " << r.scan;

    // The key code alone is enough here. With Shift held or on another layout the code changes,
    // and position 10 has to identify the key, or Shift+1 could not trigger fit. An exclamation
    // mark without a position is therefore not accepted.
    EXPECT_TRUE(isDigitOne(Qt::Key_1, 0));
    EXPECT_TRUE(isDigitOne(Qt::Key_Exclam, 10));   // Shift+1 on a US keyboard
    EXPECT_TRUE(isDigitOne(Qt::Key_Ampersand, 10)); // the same key on a French one
    EXPECT_FALSE(isDigitOne(Qt::Key_Exclam, 0));
}

} // namespace
} // namespace vesk::test
