// The terminal model fed with byte streams: screen contents, attributes, modes and the bytes it
// answers with.
#include "platform/terminal/terminal_model.h"
#include "support/test_paths.h"
#include "support/qt_print.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QObject>
#include <QProcess>

#include <ostream>
#include <string>

using namespace vesk;

namespace {

// Drives a TerminalModel with byte strings and compares the screen, history, modes and replies
// that result. Feeder joins a model with a buffer that collects its output signal: bytes go in
// through feed(), and take() empties the buffer, so a comparison sees only what was sent since the
// last one. Pen, modes and history persist in a model, which is why table tests build a new Feeder
// for each row. The last test instead runs the separate program vesk-term-replay on a stored
// stream and compares what it prints with a stored screen.
struct Feeder {
    TerminalModel model;
    QByteArray out;
    Feeder(int cols = 20, int rows = 5)
        : model(cols, rows)
    {
        // The lambda reaches out through this, so a Feeder has to stay where it was built; the
        // tests keep it as a local variable. Replies sent in several signals are joined in order.
        QObject::connect(&model, &TerminalModel::output, [this](const QByteArray& b) { out += b; });
    }
    void feed(const std::string& s) { model.feed(s.data(), s.size()); }
    QByteArray take()
    {
        // Copied before the clear; QByteArray shares its data on copy, and clearing out afterwards
        // leaves b intact.
        QByteArray b = out;
        out.clear();
        return b;
    }
};

QString line(const TerminalModel& m, int row) { return m.lineText(row); }

} // namespace

TEST(TerminalModel, ColoursAndAttributesLandInCells)
{
    struct Case {
        const char* name;
        std::string sgr;
        uint32_t fg;
        uint32_t bg;
        uint32_t attrs;
    };
    // Basic colours 30 to 37 and 40 to 47 map to indexes 0 to 7, the bright ones from 90 and 100
    // to 8 to 15: 91 gives 9 and 104 gives 12.
    const Case cases[] = {
        { "plain", "", TerminalColor::Default, TerminalColor::Default, 0 },
        { "16 colours", "\x1b[31;42m", TerminalColor::indexed(1), TerminalColor::indexed(2), 0 },
        { "bright", "\x1b[91;104m", TerminalColor::indexed(9), TerminalColor::indexed(12), 0 },
        { "256", "\x1b[38;5;200;48;5;17m", TerminalColor::indexed(200), TerminalColor::indexed(17), 0 },
        { "true colour", "\x1b[38;2;1;2;3;48;2;250;128;0m", TerminalColor::rgb(1, 2, 3),
          TerminalColor::rgb(250, 128, 0), 0 },
        { "bold italic", "\x1b[1;3m", TerminalColor::Default, TerminalColor::Default,
          TerminalCell::Bold | TerminalCell::Italic },
        { "underline inverse", "\x1b[4;7m", TerminalColor::Default, TerminalColor::Default,
          (1u << TerminalCell::UnderlineShift) | TerminalCell::Inverse },
        { "reset after colour", "\x1b[31;1m\x1b[0m", TerminalColor::Default, TerminalColor::Default, 0 },
        { "default fg only", "\x1b[31;44m\x1b[39m", TerminalColor::Default, TerminalColor::indexed(4), 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder f;
        // X takes the pen under test and Y the pen after a reset, so the second cell shows whether
        // anything leaks past SGR 0.
        f.feed(c.sgr + "X\x1b[0mY");
        const TerminalCell* row = f.model.row(0);
        EXPECT_EQ(row[0].codepoint(), U'X');
        EXPECT_EQ(row[0].fg, c.fg);
        EXPECT_EQ(row[0].bg, c.bg);
        // The glyph word holds the character as well as the attributes; the mask removes the
        // character, so X does not enter the comparison.
        EXPECT_EQ(row[0].glyph & TerminalCell::AttrMask, c.attrs);
        EXPECT_EQ(row[1].fg, TerminalColor::Default);
        EXPECT_EQ(row[1].glyph & TerminalCell::AttrMask, 0u);
    }
}

TEST(TerminalModel, WideAndCombiningCharacters)
{
    Feeder f(10, 3);
    // The literal is in two parts because b is a hexadecimal digit and would otherwise be read as
    // part of \xad.
    f.feed("a\xe4\xb8\xad" "b"); // a 中 b
    const TerminalCell* row = f.model.row(0);
    // The wide character fills columns 1 and 2, the second as a continuation cell, so b lands in
    // column 3 and the cursor stops at 1 + 2 + 1 = 4.
    EXPECT_TRUE(row[1].wide());
    EXPECT_TRUE(row[2].continuation());
    EXPECT_EQ(row[3].codepoint(), U'b');
    EXPECT_EQ(line(f.model, 0), QString::fromUtf8("a\xe4\xb8\xad" "b"));
    EXPECT_EQ(f.model.cursor().col, 4);

    // Overwriting the right half of a wide character blanks its left half.
    f.feed("\x1b[1;3Hx");
    // Position 1;3 is column index 2, the continuation cell. Once x replaces it, the left half has
    // no partner and turns into a blank.
    EXPECT_EQ(line(f.model, 0), QStringLiteral("a xb"));

    // Combining marks join their base cell, also when they arrive in a later write.
    f.feed("\r\ne");
    // The two bytes of the accent open this write, after the e is already in its cell; the mark
    // takes no column, so z goes to column 1.
    f.feed("\xcc\x81z");
    EXPECT_EQ(f.model.cellText(1, 0), QString::fromUtf8("e\xcc\x81"));
    EXPECT_EQ(f.model.cellText(1, 1), QStringLiteral("z"));
    EXPECT_EQ(line(f.model, 1), QString::fromUtf8("e\xcc\x81z"));

    // A UTF-8 sequence split across writes still makes one character.
    f.feed("\r\n\xe4");
    f.feed("\xb8");
    f.feed("\xad!");
    EXPECT_EQ(line(f.model, 2), QString::fromUtf8("\xe4\xb8\xad!"));
}

TEST(TerminalModel, ScrollingFillsScrollbackInOrderUpToCapacity)
{
    Feeder f(10, 3);
    f.model.setScrollbackCapacity(5);
    // The last line has no line break, which would scroll once more: twenty lines on three rows
    // scroll 20 - 3 = 17 times.
    for (int i = 1; i <= 20; ++i)
        f.feed("line" + std::to_string(i) + (i < 20 ? "\r\n" : ""));
    EXPECT_EQ(f.model.visibleLines(), (QStringList { "line18", "line19", "line20" }));
    ASSERT_EQ(f.model.scrollbackSize(), 5);
    // Index 0 is the oldest line kept. Of the seventeen that left the screen, the last five
    // remain, line13 to line17.
    EXPECT_EQ(f.model.scrollbackText(0), QStringLiteral("line13"));
    EXPECT_EQ(f.model.scrollbackText(4), QStringLiteral("line17"));
    // Counts every line that ever left the screen, including the twelve the capacity has already
    // pushed out.
    EXPECT_EQ(f.model.linesScrolledOff(), 17u);

    // Shrinking the capacity keeps the newest lines.
    f.model.setScrollbackCapacity(2);
    EXPECT_EQ(f.model.scrollbackSize(), 2);
    EXPECT_EQ(f.model.scrollbackText(0), QStringLiteral("line16"));
}

TEST(TerminalModel, ScrollbackKeepsAttributesAndWideCharacters)
{
    Feeder f(12, 2);
    // On two rows the first line break only moves the cursor down; the second one scrolls, so
    // exactly the written row enters the history.
    f.feed("\x1b[1;38;2;9;8;7mB\x1b[0m \xe4\xb8\xad\x1b[44m  \x1b[0m\r\n\r\n");
    ASSERT_EQ(f.model.scrollbackSize(), 1);
    const std::vector<TerminalCell> cells = f.model.scrollbackCells(0);
    // The row comes back at the full width of twelve, although trailing plain blanks were trimmed;
    // the missing cells are filled with default ones.
    ASSERT_EQ(cells.size(), 12u);
    EXPECT_EQ(cells[0].codepoint(), U'B');
    EXPECT_TRUE(cells[0].bold());
    EXPECT_EQ(cells[0].fg, TerminalColor::rgb(9, 8, 7));
    EXPECT_EQ(cells[1].codepoint(), U' ');
    EXPECT_TRUE(cells[2].wide());
    EXPECT_TRUE(cells[3].continuation());
    // Blank cells with a background colour are kept, plain blanks after them trimmed.
    EXPECT_EQ(cells[4].bg, TerminalColor::indexed(4));
    EXPECT_EQ(cells[5].bg, TerminalColor::indexed(4));
    EXPECT_EQ(cells[6], TerminalCell {});
}

TEST(TerminalModel, ScrollRegionMovesOnlyItsRows)
{
    Feeder f(10, 5);
    f.feed("top\r\nA\r\nB\r\nC\r\nbottom");
    f.feed("\x1b[2;4r\x1b[4;1H\n\n"); // scroll rows 2-4 up twice
    // Rows 2 to 4 held A, B and C. Each line feed on the bottom margin drops the region's top row,
    // so A and B are gone and C stands in row 2.
    EXPECT_EQ(f.model.visibleLines(), (QStringList { "top", "C", "", "", "bottom" }));
    EXPECT_EQ(f.model.scrollbackSize(), 0); // a region below the top line keeps no history

    // Reverse index at the top of the region scrolls it down.
    f.feed("\x1b[2;1H\x1bM\x1bMX");
    // Two reverse indexes on the region's top row push C from row 2 back to row 4; the cursor
    // stays in row 2, where X is written.
    EXPECT_EQ(f.model.visibleLines(), (QStringList { "top", "X", "", "C", "bottom" }));

    // A region that starts at the top line sends what leaves it to the history.
    Feeder g(10, 4);
    // The region covers the first three rows, so the line feed in row 3 moves those alone and
    // leaves the status line in row 4 in place.
    g.feed("one\r\ntwo\r\nthree\r\nstatus\x1b[1;3r\x1b[3;1H\nfour");
    EXPECT_EQ(g.model.visibleLines(), (QStringList { "two", "three", "four", "status" }));
    ASSERT_EQ(g.model.scrollbackSize(), 1);
    EXPECT_EQ(g.model.scrollbackText(0), QStringLiteral("one"));
}

TEST(TerminalModel, InsertAndDeleteCharactersShiftTheLine)
{
    Feeder f(10, 2);
    f.feed("abcdef\x1b[1;2H\x1b[2@"); // insert two blanks at column 2
    EXPECT_EQ(line(f.model, 0), QStringLiteral("a  bcdef"));
    // The insert did not move the cursor, so deleting three from column 2 removes the two new
    // blanks and the b.
    f.feed("\x1b[3P"); // delete three
    EXPECT_EQ(line(f.model, 0), QStringLiteral("acdef"));
    // Column 4 now holds the e; erasing from there to the end of the line takes e and f.
    f.feed("\x1b[1;4H\x1b[K");
    EXPECT_EQ(line(f.model, 0), QStringLiteral("acd"));
}

TEST(TerminalModel, AlternateScreenKeepsMainScreenAndHistory)
{
    Feeder f(10, 3);
    // Nine characters on ten columns: the cursor rests at column 9 without wrapping, the position
    // that must be back after the alternate screen closes.
    f.feed("shell$ ls");
    int switches = 0;
    QObject::connect(&f.model, &TerminalModel::altScreenChanged, [&](bool) { ++switches; });
    f.feed("\x1b[?1049h\x1b[H");
    EXPECT_TRUE(f.model.altScreen());
    EXPECT_EQ(f.model.visibleLines(), (QStringList { "", "", "" }));
    // Ten lines on three rows scroll many times; none of this may reach the history, which belongs
    // to the main screen.
    for (int i = 0; i < 10; ++i)
        f.feed("full screen\r\n");
    EXPECT_EQ(f.model.scrollbackSize(), 0);
    f.feed("\x1b[?1049l");
    EXPECT_FALSE(f.model.altScreen());
    EXPECT_EQ(line(f.model, 0), QStringLiteral("shell$ ls"));
    EXPECT_EQ(f.model.cursor(), (TerminalPos { 0, 9 }));
    // One signal on entering and one on leaving, none for the output in between.
    EXPECT_EQ(switches, 2);
}

TEST(TerminalModel, EraseUsesTheCurrentBackground)
{
    Feeder f(6, 2);
    // The erase fills both rows with background 1, and the reset after it changes only the pen:
    // the cells under "hi" become default, the untouched ones keep the colour.
    f.feed("\x1b[41m\x1b[2J\x1b[0mhi");
    const TerminalCell* row = f.model.row(1);
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(row[c].bg, TerminalColor::indexed(1)) << c;
    EXPECT_EQ(f.model.row(0)[0].bg, TerminalColor::Default); // written with the reset pen
    EXPECT_EQ(f.model.row(0)[5].bg, TerminalColor::indexed(1));
}

TEST(TerminalModel, TitleSurvivesAnySplitOfItsSequence)
{
    // The same title with both terminators, BEL and ESC backslash. The three-byte character in it
    // lets a cut fall inside a character as well as inside the sequence.
    const std::string seqs[] = {
        "pre\x1b]0;agent \xe2\x9c\xb3 busy\x07post",
        "pre\x1b]2;agent \xe2\x9c\xb3 busy\x1b\\post",
    };
    for (const std::string& all : seqs) {
        for (size_t cut = 1; cut < all.size(); ++cut) {
            SCOPED_TRACE(cut);
            Feeder f(20, 2);
            QStringList titles;
            QObject::connect(&f.model, &TerminalModel::titleChanged, [&](const QString& t) { titles << t; });
            f.feed(all.substr(0, cut));
            f.feed(all.substr(cut));
            EXPECT_EQ(f.model.title(), QString::fromUtf8("agent \xe2\x9c\xb3 busy"));
            // Exactly one signal per title: a first piece must not announce a partial title.
            EXPECT_EQ(titles.size(), 1);
            EXPECT_EQ(line(f.model, 0), QStringLiteral("prepost"));
        }
    }
    // Three writes, and a string longer than what is held back still leaves the screen usable.
    Feeder f(20, 2);
    f.feed("\x1b]0;a");
    f.feed("b");
    f.feed("c\x07ok");
    EXPECT_EQ(f.model.title(), QStringLiteral("abc"));
    // The string exceeds MaxHeldTail by its payload alone and has no terminator yet. The title is
    // not checked after it, only that the later BEL ends the string and plain text prints again.
    f.feed("\x1b]0;" + std::string(TerminalModel::MaxHeldTail + 10, 'x'));
    f.feed("\x07" "after");
    EXPECT_EQ(line(f.model, 0), QStringLiteral("okafter"));
}

TEST(TerminalModel, CursorShapeAndVisibility)
{
    Feeder f;
    EXPECT_TRUE(f.model.cursorVisible());
    EXPECT_EQ(f.model.cursorShape(), TerminalCursorShape::Block);
    // Parameter 6 before "space q" selects the bar and 4 the underline; visibility is the separate
    // mode 25, so either can change without the other.
    f.feed("\x1b[?25l\x1b[6 q");
    EXPECT_FALSE(f.model.cursorVisible());
    EXPECT_EQ(f.model.cursorShape(), TerminalCursorShape::Bar);
    f.feed("\x1b[?25h\x1b[4 q");
    EXPECT_TRUE(f.model.cursorVisible());
    EXPECT_EQ(f.model.cursorShape(), TerminalCursorShape::Underline);
    f.feed("\x1b[3;7H");
    // Sequences count from one and TerminalPos from zero: 3;7 becomes row 2, column 6.
    EXPECT_EQ(f.model.cursor(), (TerminalPos { 2, 6 }));
}

TEST(TerminalModel, BellAndDeviceRepliesGoOut)
{
    Feeder f;
    int bells = 0;
    QObject::connect(&f.model, &TerminalModel::bell, [&]() { ++bells; });
    f.feed("\x07\x1b[6n");
    EXPECT_EQ(bells, 1);
    // The bell takes no cell, so the cursor is still in the first one and the report says 1;1.
    EXPECT_EQ(f.take(), QByteArray("\x1b[1;1R"));
}

TEST(TerminalModel, PasteTextIsFilteredAndWrappedByMode)
{
    // The filter drops ESC, DEL and the control character U+0085, turns CR LF into LF and keeps
    // tab and é. Without its ESC, the [201~ in the text is plain text and cannot end a bracketed
    // paste early.
    const QString text = QString::fromUtf8("a\x1b[201~b\r\nc\td\x7f" "e\xc2\x85" "f\xc3\xa9");
    EXPECT_EQ(TerminalModel::filterPasteText(text), QString::fromUtf8("a[201~b\nc\tdef\xc3\xa9"));

    // The user's paste turns line feeds into carriage returns; an order typed by the
    // application keeps them. Both are wrapped only while the program asked for it.
    Feeder f;
    // Both kinds of line end give one carriage return each, so CR LF must not turn into two.
    f.model.paste(QStringLiteral("x\ny\r\nz"));
    EXPECT_EQ(f.take(), QByteArray("x\ry\rz")); // not wrapped: the program did not ask
    // typedPaste() returns the bytes to its caller, so they are compared directly and not through
    // take().
    EXPECT_EQ(f.model.typedPaste(text), QByteArray("a[201~b\nc\tdef\xc3\xa9"));
    f.feed("\x1b[?2004h");
    EXPECT_TRUE(f.model.bracketedPasteMode());
    f.model.paste(QStringLiteral("x\ny"));
    EXPECT_EQ(f.take(), QByteArray("\x1b[200~x\ry\x1b[201~"));
    EXPECT_EQ(f.model.typedPaste(text), QByteArray("\x1b[200~a[201~b\nc\tdef\xc3\xa9\x1b[201~"));
    f.feed("\x1b[?2004l");
    EXPECT_FALSE(f.model.bracketedPasteMode());
    EXPECT_EQ(f.model.typedPaste(QStringLiteral("x")), QByteArray("x"));
}

TEST(TerminalModel, FocusReportsOnlyWhenAsked)
{
    Feeder f;
    f.model.focusIn();
    // Without mode 1004 a focus change produces no bytes; a program that did not ask would read
    // them as typed input.
    EXPECT_TRUE(f.take().isEmpty());
    f.feed("\x1b[?1004h");
    f.model.focusIn();
    f.model.focusOut();
    EXPECT_EQ(f.take(), QByteArray("\x1b[I\x1b[O"));
}

TEST(TerminalModel, MouseModesAndReportEncodings)
{
    // Buttons 0 to 2 are the ordinary ones, 4 and 5 the wheel up and down. Column and row count
    // from zero, and an empty report means that nothing may be sent.
    struct Case {
        const char* name;
        std::string modes;
        TerminalMouseMode mode;
        int button;
        bool release, shift, meta, control;
        int col, row;
        QByteArray report;
    };
    // The old encoding sends each value as one byte plus 32, with positions counted from one:
    // column 2 gives 2 + 1 + 32 = 0x23. Column 223 would need 256 and does not fit, so no report
    // goes out. SGR reports use decimal numbers and have no such limit. Modifiers add 4 for shift,
    // 8 for meta and 16 for control, hence 12 for shift with meta; wheel buttons start at 64.
    const Case cases[] = {
        { "off", "", TerminalMouseMode::Off, 0, false, false, false, false, 0, 0, {} },
        { "x10 press", "\x1b[?9h", TerminalMouseMode::X10, 0, false, false, false, false, 2, 3,
          "\x1b[M\x20\x23\x24" },
        { "x10 drops modifiers", "\x1b[?9h", TerminalMouseMode::X10, 2, false, true, true, true, 0, 0,
          "\x1b[M\x22\x21\x21" },
        { "x10 sends no release", "\x1b[?9h", TerminalMouseMode::X10, 0, true, false, false, false, 0, 0, {} },
        { "normal press", "\x1b[?1000h", TerminalMouseMode::Normal, 1, false, false, false, false, 9, 4,
          "\x1b[M\x21\x2a\x25" },
        { "normal release is button 3", "\x1b[?1000h", TerminalMouseMode::Normal, 0, true, false, false,
          false, 0, 0, "\x1b[M\x23\x21\x21" },
        { "normal wheel up with ctrl", "\x1b[?1000h", TerminalMouseMode::Normal, 4, false, false, false,
          true, 0, 0, QByteArray("\x1b[M") + char(32 + 64 + 16) + "\x21\x21" },
        { "normal past column 223", "\x1b[?1000h", TerminalMouseMode::Normal, 0, false, false, false,
          false, 223, 0, {} },
        { "sgr press shift meta", "\x1b[?1002h\x1b[?1006h", TerminalMouseMode::ButtonEvent, 0, false,
          true, true, false, 299, 99, "\x1b[<12;300;100M" },
        { "sgr release keeps button", "\x1b[?1003;1006h", TerminalMouseMode::AnyEvent, 2, true, false,
          false, false, 0, 0, "\x1b[<2;1;1m" },
        { "sgr wheel down", "\x1b[?1000;1006h", TerminalMouseMode::Normal, 5, false, false, false, false,
          4, 1, "\x1b[<65;5;2M" },
        { "turned off again", "\x1b[?1000h\x1b[?1000l", TerminalMouseMode::Off, 0, false, false, false,
          false, 0, 0, {} },
        { "reset clears modes", "\x1b[?1000;1006h\x1b" "c", TerminalMouseMode::Off, 0, false, false,
          false, false, 0, 0, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Large enough for column 299 and row 99 of the SGR row to lie on the screen.
        Feeder f(300, 100);
        f.feed(c.modes);
        EXPECT_EQ(f.model.mouseMode(), c.mode);
        const int flags = f.model.encodeMouseButton(c.button, c.release, c.shift, c.meta, c.control);
        // The release flag is needed here as well as in the button code: SGR keeps the button
        // number and marks a release by a final m instead of M.
        f.model.sendMouseReport(flags, c.col, c.row, c.release);
        EXPECT_EQ(f.take(), c.report);
    }
}

TEST(TerminalModel, KeyEncodings)
{
    // isKey chooses the call: key() reads the key field, character() reads ch. The other field of
    // the row is filled in but not used.
    struct Case {
        const char* name;
        std::string modes;
        bool isKey;
        TerminalKey key;
        char32_t ch;
        int mods;
        QByteArray bytes;
    };
    using K = TerminalKey;
    // The modifier parameter is one plus the sum of shift 1, alt 2 and ctrl 4, so ctrl sends 5 and
    // shift 2. Ctrl with a letter keeps the low five bits: c is 0x63 and becomes 0x03.
    const Case cases[] = {
        { "up", "", true, K::Up, 0, ModNone, "\x1b[A" },
        { "up, application cursor keys", "\x1b[?1h", true, K::Up, 0, ModNone, "\x1bOA" },
        { "ctrl left", "", true, K::Left, 0, ModCtrl, "\x1b[1;5D" },
        { "shift right", "", true, K::Right, 0, ModShift, "\x1b[1;2C" },
        { "home", "", true, K::Home, 0, ModNone, "\x1b[H" },
        { "end", "", true, K::End, 0, ModNone, "\x1b[F" },
        { "page up", "", true, K::PageUp, 0, ModNone, "\x1b[5~" },
        { "page down", "", true, K::PageDown, 0, ModNone, "\x1b[6~" },
        { "insert", "", true, K::Insert, 0, ModNone, "\x1b[2~" },
        { "delete", "", true, K::Delete, 0, ModNone, "\x1b[3~" },
        { "f1", "", true, K::F1, 0, ModNone, "\x1bOP" },
        { "f4", "", true, K::F4, 0, ModNone, "\x1bOS" },
        { "f5", "", true, K::F5, 0, ModNone, "\x1b[15~" },
        { "f12", "", true, K::F12, 0, ModNone, "\x1b[24~" },
        { "shift tab", "", true, K::Tab, 0, ModShift, "\x1b[Z" },
        { "enter", "", true, K::Enter, 0, ModNone, "\r" },
        { "backspace", "", true, K::Backspace, 0, ModNone, "\x7f" },
        { "escape", "", true, K::Escape, 0, ModNone, "\x1b" },
        { "ctrl c", "", false, K::Enter, U'c', ModCtrl, "\x03" },
        { "alt x as meta", "", false, K::Enter, U'x', ModAlt, "\x1bx" },
        { "plain unicode", "", false, K::Enter, U'\u00e9', ModNone, "\xc3\xa9" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Feeder f;
        f.feed(c.modes);
        // Drops whatever the mode sequence may have caused to be sent, so that only the key's
        // bytes are compared.
        f.take();
        if (c.isKey)
            f.model.key(c.key, c.mods);
        else
            f.model.character(c.ch, c.mods);
        EXPECT_EQ(f.take(), c.bytes);
    }
}

TEST(TerminalModel, ResizeKeepsCursorLineAndReturnsHistory)
{
    Feeder f(10, 4);
    f.feed("a\r\nb\r\nc\r\nd");
    // The cursor is in the last row, so there are no empty rows below it to give up: a and b go to
    // the history and the cursor moves from row 3 to row 1 with its line.
    f.model.resize(10, 2);
    EXPECT_EQ(f.model.visibleLines(), (QStringList { "c", "d" }));
    EXPECT_EQ(f.model.cursor(), (TerminalPos { 1, 1 }));
    EXPECT_EQ(f.model.scrollbackSize(), 2);
    // Two more rows take both history lines back, and the cursor moves down by two to stay on d.
    f.model.resize(5, 4);
    EXPECT_EQ(f.model.visibleLines(), (QStringList { "a", "b", "c", "d" }));
    EXPECT_EQ(f.model.cursor(), (TerminalPos { 3, 1 }));
    EXPECT_EQ(f.model.scrollbackSize(), 0);

    // Empty rows below the cursor go first when shrinking.
    Feeder g(10, 5);
    g.feed("prompt");
    // Here the cursor is in row 0 with four empty rows below; removing three of them is enough, so
    // the history stays empty. The narrower width cuts the text at four columns and does not wrap
    // it.
    g.model.resize(4, 2);
    EXPECT_EQ(g.model.visibleLines(), (QStringList { "prom", "" }));
    EXPECT_EQ(g.model.scrollbackSize(), 0);
    EXPECT_EQ(g.model.columns(), 4);
}

TEST(TerminalModel, DamageCoversChangedRows)
{
    Feeder f(10, 6);
    // Clears the damage a new model may already have, so that the next call reports only what the
    // feed changed.
    f.model.takeDamage();
    f.feed("\x1b[3;1Hx");
    TerminalModel::Damage d = f.model.takeDamage();
    EXPECT_EQ(d.first, 0); // the cursor left row 0
    EXPECT_EQ(d.last, 2);
    f.feed("\x1b[5;2Hy\x1b[5;4H");
    d = f.model.takeDamage();
    // The range begins at row 2, where the cursor stood before this feed, and ends at row 4, where
    // y was written.
    EXPECT_EQ(d.first, 2);
    EXPECT_EQ(d.last, 4);
    // Taking the damage resets it, so a second call without new input finds none.
    EXPECT_FALSE(f.model.takeDamage().any());
}

TEST(TerminalReplay, PrintsTheFinalScreenAndCursor)
{
    const QString tool = test::binPath(QStringLiteral("vesk-term-replay"));
    const QString dir = test::fixturePath(QStringLiteral("terminal/"));
    QProcess p;
    p.start(tool, { dir + "replay.bin", QStringLiteral("30x10") });
    // Exit code and output are read only after the program has ended; a run that hangs fails here
    // after ten seconds.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0);
    QFile expected(dir + "replay_30x10.txt");
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(expected.readAll()));

    // The exit codes tell the errors apart: 2 for a size that does not parse, 1 for a file that is
    // not there. The finished QProcess is started again for each.
    p.start(tool, { dir + "replay.bin", QStringLiteral("30by10") });
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 2);
    p.start(tool, { dir + "missing.bin" });
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 1);
}
