#pragma once
// The terminal emulator's state: a cell grid for the visible screen (main and alternate), a
// scrollback ring, the cursor, the program's modes and the title. Bytes from the program go in
// through feed(); what the terminal answers or encodes (keys, focus and mouse reports, device
// replies) comes out through the output() signal. No widgets here: the view paints this model.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vesk {

// A cell colour: TerminalColor::Default, a palette index or a 24-bit colour.
namespace TerminalColor {
constexpr uint32_t Default = 0;
constexpr uint32_t IndexedTag = 1u << 24;
constexpr uint32_t RgbTag = 2u << 24;
constexpr uint32_t TagMask = 0xFFu << 24;
constexpr uint32_t indexed(uint8_t index) { return IndexedTag | index; }
constexpr uint32_t rgb(uint8_t r, uint8_t g, uint8_t b)
{
    return RgbTag | (uint32_t(r) << 16) | (uint32_t(g) << 8) | b;
}
constexpr bool isDefault(uint32_t c) { return (c & TagMask) == 0; }
constexpr bool isIndexed(uint32_t c) { return (c & TagMask) == IndexedTag; }
constexpr bool isRgb(uint32_t c) { return (c & TagMask) == RgbTag; }
} // namespace TerminalColor

// One cell in 12 bytes: the code point and the attributes share `glyph`.
struct TerminalCell {
    enum : uint32_t {
        CodeMask = 0x1FFFFF,
        Bold = 1u << 21,
        Italic = 1u << 22,
        UnderlineShift = 23, // two bits: 0 none, 1 single, 2 double, 3 curly
        UnderlineMask = 3u << 23,
        Inverse = 1u << 25,
        Strike = 1u << 26,
        Blink = 1u << 27,
        Wide = 1u << 28,         // left half of a double-width character
        Continuation = 1u << 29, // right half of a double-width character (no glyph of its own)
        Combining = 1u << 30,    // the code is a cluster id: a character with combining marks
                                 // (TerminalModel::cellText gives the text)
        AttrMask = Bold | Italic | UnderlineMask | Inverse | Strike | Blink,
    };
    uint32_t glyph = 0; // 0: an empty cell
    uint32_t fg = TerminalColor::Default;
    uint32_t bg = TerminalColor::Default;

    // The character (for a Combining cell: its cluster id).
    char32_t codepoint() const { return glyph & CodeMask; }
    bool bold() const { return glyph & Bold; }
    bool italic() const { return glyph & Italic; }
    int underline() const { return int((glyph & UnderlineMask) >> UnderlineShift); }
    bool inverse() const { return glyph & Inverse; }
    bool strike() const { return glyph & Strike; }
    bool wide() const { return glyph & Wide; }
    bool continuation() const { return glyph & Continuation; }
    bool operator==(const TerminalCell&) const = default;
};
static_assert(sizeof(TerminalCell) == 12);

struct TerminalPos {
    int row = 0;
    int col = 0;
    bool operator==(const TerminalPos&) const = default;
};

enum class TerminalCursorShape { Block, Underline, Bar };

// What the program asked the terminal to report of the mouse.
enum class TerminalMouseMode {
    Off,
    X10,         // DECSET 9: presses only, no modifiers
    Normal,      // DECSET 1000: presses and releases
    ButtonEvent, // DECSET 1002: plus motion while a button is down
    AnyEvent,    // DECSET 1003: plus all motion
};

enum class TerminalMouseEncoding {
    Default, // ESC [ M followed by three bytes offset by 32
    Sgr,     // DECSET 1006: ESC [ < b ; col ; row M/m
};

enum class TerminalKey {
    Enter, Tab, Backspace, Escape,
    Up, Down, Left, Right,
    Insert, Delete, Home, End, PageUp, PageDown,
    F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
};

// Modifier flags for key and mouse encoding.
enum TerminalModifier : int { ModNone = 0, ModShift = 1, ModAlt = 2, ModCtrl = 4 };

class TerminalModel : public QObject {
    Q_OBJECT
public:
    static constexpr int DefaultScrollback = 10000;
    // An unterminated OSC/DCS tail longer than this is passed on rather than held back.
    static constexpr size_t MaxHeldTail = 4096;

    explicit TerminalModel(int columns = 80, int rows = 24, QObject* parent = nullptr);
    ~TerminalModel() override;

    // Parses program output. An OSC or DCS string that is not yet terminated at the end of
    // `data` is held back (up to MaxHeldTail bytes) and parsed together with the next call.
    void feed(const char* data, size_t length);
    void feed(const QByteArray& data) { feed(data.constData(), size_t(data.size())); }
    // Long runs of plain ASCII are written into the grid directly rather than glyph by glyph
    // through the parser, with the same result. Off, every byte takes the parser's path: for
    // comparing the two in tests and benchmarks.
    void setDirectText(bool on);

    void resize(int columns, int rows);
    int columns() const;
    int rows() const;

    // Visible screen. Rows count from 0 at the top.
    const TerminalCell* row(int row) const;
    // The full text of a cell: its character and any combining marks ("" for an empty cell or
    // the right half of a wide character).
    QString cellText(int row, int col) const;
    // The text a cell stands for (its character, or its cluster for a Combining cell).
    QString glyphText(const TerminalCell& cell) const;
    // A visible row as text, empty cells as blanks, trailing blanks trimmed; the right halves of
    // wide characters add nothing.
    QString lineText(int row) const;
    // Every visible row (never the scrollback), top to bottom.
    QStringList visibleLines() const;

    // History: lines that scrolled off the top of the main screen, oldest first.
    int scrollbackSize() const;
    int scrollbackCapacity() const;
    void setScrollbackCapacity(int lines);
    // Scrollback line `index` (0 = oldest) as cells, `columns()` wide, padded with empty cells.
    std::vector<TerminalCell> scrollbackCells(int index) const;
    QString scrollbackText(int index) const;
    // Lines ever pushed into the scrollback; with scrollbackSize() this turns history positions
    // into stable line numbers (see lineNumberOfRow).
    uint64_t linesScrolledOff() const;

    TerminalPos cursor() const;
    bool cursorVisible() const;
    TerminalCursorShape cursorShape() const;
    bool altScreen() const;
    QString title() const;
    bool reverseVideo() const;

    TerminalMouseMode mouseMode() const;
    TerminalMouseEncoding mouseEncoding() const;
    bool bracketedPasteMode() const;

    // Input. Each writes the encoded bytes through output().
    void key(TerminalKey key, int modifiers);
    void character(char32_t c, int modifiers);
    void focusIn();
    void focusOut();
    // Text as the user pasted it: wrapped in ESC[200~ / ESC[201~ when the program turned
    // bracketed paste on, with line ends as carriage returns.
    void paste(const QString& text);

    // xterm button flags for `button` (0-2 left/middle/right, 3 none, 4/5 wheel up/down, 6/7
    // wheel left/right) with modifiers. A release in the default encoding is button 3; in
    // X10 mode modifiers are not reported.
    int encodeMouseButton(int button, bool release, bool shift, bool meta, bool control) const;
    // The report for `flags` at cell (col, row), both from 0; empty when the mode is Off or the
    // position cannot be encoded.
    QByteArray mouseReport(int flags, int col, int row, bool release = false) const;
    void sendMouseReport(int flags, int col, int row, bool release = false);

    // Removes every control character but tab and line feed (C0, DEL and C1), so pasted text
    // can neither leave a bracketed paste nor submit itself.
    static QString filterPasteText(const QString& text);
    // Text typed as one paste by the application (an order): the filtered text as UTF-8, line
    // feeds kept, wrapped in ESC[200~ / ESC[201~ only while the program has bracketed paste on.
    // A program that has not asked for the markers (yet) would show them as typed text.
    QByteArray typedPaste(const QString& text) const;

    // Damage since the last call: the first and last changed visible row (-1, -1 when none).
    struct Damage {
        int first = -1;
        int last = -1;
        bool any() const { return first >= 0; }
    };
    Damage takeDamage();

Q_SIGNALS:
    void output(const QByteArray& bytes);
    // After a feed() or resize() that changed what is shown (rows, cursor, modes).
    void damaged();
    void titleChanged(const QString& title);
    void bell();
    void altScreenChanged(bool on);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace vesk
