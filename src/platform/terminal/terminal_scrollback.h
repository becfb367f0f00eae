#pragma once
// History of the main screen: lines that scrolled off the top, kept compactly in a ring.
#include "platform/terminal/terminal_grid.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vesk::term {

// A scrollback line kept compactly: trailing blanks trimmed, one byte per cell when every
// character is ASCII, attributes as runs (none at all for plain text).
struct PackedLine {
    struct Run {
        uint16_t start;
        uint32_t attrs;
        uint32_t fg;
        uint32_t bg;
    };
    std::string codes;
    std::vector<Run> runs;
    uint16_t length = 0;
    bool wideCodes = false;

    void pack(const Row& row, int columns);
    // What pack() keeps of a row cleared to `bg` and then given the printable ASCII `text[0, n)`
    // (n <= columns) from its first column, with the pen `attrs`, `fg` and `bg`; without the row.
    void packText(const char* text, int n, uint32_t attrs, uint32_t fg, uint32_t bg, int columns);
    // The line as `columns` cells, padded with empty ones.
    void unpack(std::vector<TerminalCell>& out, int columns) const;
};

class Scrollback {
public:
    explicit Scrollback(size_t capacity)
        : m_capacity(capacity)
    {
    }

    size_t size() const { return m_count; }
    size_t capacity() const { return m_capacity; }
    // Lines ever pushed, less those taken back by pop().
    uint64_t pushed() const { return m_pushed; }
    // Line `i`, 0 being the oldest.
    const PackedLine& line(size_t i) const { return m_lines[(m_head + i) % m_capacity]; }

    // Keeps `row` as the newest line, dropping the oldest when full.
    void push(const Row& row, int columns);
    // Keeps a line of plain text as the newest (see PackedLine::packText).
    void pushText(const char* text, int n, uint32_t attrs, uint32_t fg, uint32_t bg, int columns);
    // Takes the newest line back into `row` (`columns` wide); false when there is none.
    bool pop(Row& row, int columns);
    // Keeps the newest `capacity` lines.
    void setCapacity(size_t capacity);

private:
    // The slot the next line goes into (the oldest one when full), counted as pushed.
    PackedLine& next();

    std::vector<PackedLine> m_lines;
    size_t m_head = 0;
    size_t m_count = 0;
    size_t m_capacity;
    uint64_t m_pushed = 0;
};

} // namespace vesk::term
