// The terminal model: feeding the parser, the grid's row operations, and the public accessors.
// The rest lives beside it: terminal_vterm_callbacks.cpp (what the parser reports),
// terminal_text.cpp (plain ASCII straight into the grid), terminal_resize.cpp,
// terminal_scrollback.cpp, terminal_stream_scanner.cpp (modes and parser state followed on the
// stream), terminal_string_tail.cpp (unterminated strings held for the next read) and
// terminal_keys.cpp (key encoding).
#include "platform/terminal/terminal_model.h"

#include "platform/terminal/terminal_model_impl.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vesk {

namespace {

// Beyond this many distinct clusters, new ones keep only their base character.
constexpr uint32_t MaxClusters = 1u << 16;
// Shorter runs of printable ASCII go through the parser byte by byte.
constexpr size_t MinPlainRun = 8;
// Fewer whole lines go through the parser: asking it where its cursor and scroll region are
// costs about as much.
constexpr size_t MinPlainLines = 8;

void appendCodepoint(QString& out, char32_t c)
{
    if (c == 0)
        return;
    // Beyond U+FFFF a character takes two UTF-16 units: U+1F600 is appended as D83D DE00.
    if (QChar::requiresSurrogates(c)) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

} // namespace

// --- grid -----------------------------------------------------------------------------------

void TerminalModel::Impl::initRow(term::Row& r) const
{
    // Rows are always indexed up to `cols`, so the vector gets its full length here, and `used` =
    // 0 matches cells that are all default.
    r.cells.assign(size_t(cols), TerminalCell {});
    r.used = 0;
}

// Empties cells [from, to) and keeps the row's `used` rule. With used = 10, clearing 5 to 80 in
// the default colour resets cells 5 to 9 and lowers `used` to 5; clearing 2 to 5 leaves it at 10,
// as cells after the gap still count.
void TerminalModel::Impl::clearCells(term::Row& r, int from, int to, uint32_t bg)
{
    from = std::max(from, 0);
    to = std::min(to, cols);
    if (from >= to)
        return;
    // Never leave half of a wide character behind.
    if (from > 0 && r.cells[size_t(from)].continuation())
        r.cells[size_t(from - 1)] = term::blankOn(r.cells[size_t(from - 1)].bg);
    // Here the right half lies just past the range while its left half is about to be erased. It
    // becomes a blank that keeps its own background.
    if (to < cols && r.cells[size_t(to)].continuation())
        r.cells[size_t(to)] = term::blankOn(r.cells[size_t(to)].bg);
    // Cells from `used` on are already default, so the fill can stop there.
    if (bg == TerminalColor::Default) {
        const int end = std::min(to, r.used);
        if (from < end)
            std::fill(r.cells.begin() + from, r.cells.begin() + end, TerminalCell {});
        if (to >= r.used)
            r.used = std::min(r.used, from);
    } else {
        std::fill(r.cells.begin() + from, r.cells.begin() + to,
                  term::blankOn(bg));
        // Blanks with a background colour are not default cells, so they count as used.
        r.used = std::max(r.used, to);
    }
}

void TerminalModel::Impl::clearScreen(term::Screen& s)
{
    for (term::Row& r : s.rows)
        clearCells(r, 0, cols, TerminalColor::Default);
}

// Moves rows [top, bottom) by `n` (positive: content moves up), full width.
void TerminalModel::Impl::scrollRows(int top, int bottom, int n)
{
    const int height = bottom - top;
    // Scrolling by more than the region's height only empties it, so 30 lines in a 24-row region
    // count as 24.
    const int k = std::min(std::abs(n), height);
    if (k <= 0)
        return;
    term::Screen& s = *screen;
    if (n > 0) {
        // Only lines leaving the top of the main screen are kept, also when the region ends above
        // the last row. This has to come before the rows move, while at(i) still names the leaving
        // ones.
        if (top == 0 && screen == &main)
            for (int i = 0; i < k; ++i)
                scrollback.push(s.at(i), cols);
        // With 24 rows, top = 0 and k = 3, the ring now starts at the old row 3, and the old rows
        // 0 to 2 turn up as rows 21 to 23, which the loop below clears for reuse.
        if (top == 0 && bottom == rows) {
            s.top = (s.top + k) % rows;
        } else {
            // Swapping exchanges whole rows without copying cells. Rows A B C D E with k = 2
            // become C D E B A; the leaving rows end up at the bottom, where they are cleared.
            for (int i = top; i + k < bottom; ++i)
                std::swap(s.at(i), s.at(i + k));
        }
        // Uncovered rows take the pen's background, not the default one.
        for (int i = bottom - k; i < bottom; ++i)
            clearCells(s.at(i), 0, cols, pen.bg);
    } else {
        if (top == 0 && bottom == rows) {
            // Adding `rows` keeps the remainder from going negative: top = 1, k = 3 and 24 rows
            // give 22.
            s.top = (s.top - k + rows) % rows;
        } else {
            // Runs from the bottom up, the mirror of the case above: A B C D E with k = 2 becomes
            // E D A B C before the first two rows are cleared. That order is not kept for D and E,
            // which does not matter as they are emptied.
            for (int i = bottom - 1; i - k >= top; --i)
                std::swap(s.at(i), s.at(i - k));
        }
        for (int i = top; i < top + k; ++i)
            clearCells(s.at(i), 0, cols, pen.bg);
    }
    // The damage range includes its last row, while `bottom` is exclusive.
    damageRows(top, bottom - 1);
}

// Gives equal character sequences the same id, which is their index in `clusters`. `chars` ends at
// a zero or at VTERM_MAX_CHARS_PER_CELL, whichever comes first.
uint32_t TerminalModel::Impl::clusterId(const uint32_t* chars)
{
    std::u32string key;
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && chars[i]; ++i)
        key.push_back(char32_t(chars[i]));
    auto it = clusterIds.find(key);
    if (it != clusterIds.end())
        return it->second;
    // UINT32_MAX means that the table is full. The lookup comes first, so known clusters still get
    // their id then.
    if (clusters.size() >= MaxClusters)
        return UINT32_MAX;
    const auto id = uint32_t(clusters.size());
    // Copied here before the map takes the string by move; the other way round an empty key would
    // be stored.
    clusters.push_back(key);
    clusterIds.emplace(std::move(key), id);
    return id;
}

QString TerminalModel::Impl::glyphText(const TerminalCell& c) const
{
    QString out;
    if (c.continuation())
        return out;
    // With this flag the cell's code is an index into `clusters`, not a character. An index
    // outside the table gives empty text.
    if (c.glyph & TerminalCell::Combining) {
        const uint32_t id = c.codepoint();
        if (id < clusters.size())
            for (char32_t ch : clusters[id])
                appendCodepoint(out, ch);
        return out;
    }
    appendCodepoint(out, c.codepoint());
    return out;
}

// Cells as text: empty cells as blanks, right halves of wide characters skipped, trailing
// blanks trimmed.
QString TerminalModel::Impl::text(const TerminalCell* cells, int count) const
{
    QString out;
    out.reserve(count);
    for (int i = 0; i < count; ++i) {
        const TerminalCell& c = cells[i];
        if (c.continuation())
            continue;
        // Only the bits that say what is shown are tested, so an empty cell with style bits still
        // becomes a blank.
        if ((c.glyph & term::CodeBits) == 0)
            out.append(QLatin1Char(' '));
        else
            out.append(glyphText(c));
    }
    // Blanks the program really printed at the end of the line are trimmed as well; the cells'
    // text alone does not tell them apart.
    qsizetype end = out.size();
    while (end > 0 && out.at(end - 1) == QLatin1Char(' '))
        --end;
    out.truncate(end);
    return out;
}

// --- feeding --------------------------------------------------------------------------------

void TerminalModel::Impl::write(const char* p, size_t n)
{
    // Bytes are handed to the parser in one piece up to each run that is written directly; other
    // runs stay in the piece, as the parser decodes text differently at the start of a write.
    const term::StreamScanner::Wanted wanted { MinPlainRun, directText ? size_t(cols) : 0, MinPlainLines };
    // Bytes from `pending` up to `at` have been scanned but not yet given to the parser.
    size_t pending = 0;
    size_t at = 0;
    while (at < n) {
        size_t runEnd = n;
        bool lines = false;
        const size_t run = scanner.next(p, at, n, wanted, &runEnd, &lines);
        if (run == n)
            break;
        if (lines) {
            // Whole lines: the parser first takes everything before them, which leaves it where
            // they may go straight in, or not.
            vterm_input_write(vt, p + pending, run - pending);
            pending = run;
            // Checked only now because the parser's cursor and scroll region are current only once
            // it has taken the preceding bytes. If the test fails, `pending` stays at the start of
            // the lines and they go through the parser with the next write.
            if (scanner.plainText() && atBottomOfWholeScreen()) {
                writePlainLines(p + run, runEnd - run);
                pending = runEnd; // the text after them starts the parser's next write
            }
        } else if (directText && scanner.plainText() && term::StreamScanner::cleanTextAhead(p, runEnd, n)) {
            // The run's first byte goes with what precedes it, as the parser would see it.
            vterm_input_write(vt, p + pending, run + 1 - pending);
            // For a run at 10 to 30 with pending = 4, the parser gets bytes 4 to 10, the whole run
            // is written here, and the parser's next write starts at byte 29.
            writePlainRun(p + run, runEnd - run);
            pending = runEnd - 1; // and its last byte with what follows
        }
        at = runEnd;
    }
    // Also delivers the last byte of a direct run that reached the end of the input.
    if (pending < n)
        vterm_input_write(vt, p + pending, n - pending);
}

// Reports what has changed since the last call, at most one signal of each kind however many
// changes there were. Each flag is cleared before its signal, so a slot that calls back into the
// model does not find it still set.
void TerminalModel::Impl::emitPending()
{
    if (titleChanged) {
        titleChanged = false;
        Q_EMIT q->titleChanged(title);
    }
    if (altChanged) {
        altChanged = false;
        Q_EMIT q->altScreenChanged(altOn);
    }
    if (rang) {
        rang = false;
        Q_EMIT q->bell();
    }
    // A mode change touches no row, yet the view has to hear of it, so it counts as a change of
    // its own.
    if (scanner.modesTouched) {
        scanner.modesTouched = false;
        otherChange = true;
    }
    // The damage range is not cleared here. Until takeDamage() collects it, every further call
    // emits damaged() again.
    if (damage.any() || otherChange) {
        otherChange = false;
        Q_EMIT q->damaged();
    }
}

// --- public ---------------------------------------------------------------------------------

TerminalModel::TerminalModel(int columns, int rows, QObject* parent)
    : QObject(parent)
    , d(std::make_unique<Impl>())
{
    // Set before the parser is created, since the callbacks registered below work on this Impl.
    d->q = this;
    d->cols = std::max(columns, 1);
    d->rows = std::max(rows, 1);
    for (term::Screen* s : { &d->main, &d->alt }) {
        s->rows.resize(size_t(d->rows));
        for (term::Row& r : s->rows)
            d->initRow(r);
    }
    // libvterm takes rows first, unlike this constructor.
    d->vt = vterm_new(d->rows, d->cols);
    vterm_set_utf8(d->vt, 1);
    vterm_output_set_callback(d->vt, &Impl::onOutput, d.get());
    d->state = vterm_obtain_state(d->vt);
    vterm_state_set_callbacks(d->state, Impl::callbacks(), d.get());
    vterm_state_set_bold_highbright(d->state, 0);
    // Comes last: a reset can call back into Impl, which by then needs its size, both screens and
    // the state pointer.
    vterm_state_reset(d->state, 1);
}

TerminalModel::~TerminalModel()
{
    // Also frees the state obtained from it. The body runs before `d` is destroyed, so Impl still
    // exists during the call.
    vterm_free(d->vt);
}

void TerminalModel::feed(const char* data, size_t length)
{
    // Nothing reaches the parser but through the guard.
    d->guarded.clear();
    // The guard appends to its output, hence the clear() before it. What it holds back stays
    // inside the guard until a later feed.
    d->guard.filter(data, length, d->guarded);
    // An unterminated string may be held back here as well, so there can be nothing to write even
    // for input that was not empty.
    const std::string_view bytes = d->tail.take(d->guarded.data(), d->guarded.size(), MaxHeldTail);
    if (!bytes.empty())
        d->write(bytes.data(), bytes.size());
    // Runs after the whole chunk, so slots see the final state of this feed and not a step in
    // between.
    d->emitPending();
}

void TerminalModel::setDirectText(bool on) { d->directText = on; }

int TerminalModel::columns() const { return d->cols; }
int TerminalModel::rows() const { return d->rows; }

// The pointer leads straight into the ring and covers columns() cells. After the next feed() a
// scroll may have given those cells to another row, so fetch it again then. Null for a row outside
// the screen.
const TerminalCell* TerminalModel::row(int row) const
{
    if (row < 0 || row >= d->rows)
        return nullptr;
    return d->screen->at(row).cells.data();
}

QString TerminalModel::glyphText(const TerminalCell& cell) const
{
    return d->glyphText(cell);
}

QString TerminalModel::cellText(int row, int col) const
{
    if (row < 0 || row >= d->rows || col < 0 || col >= d->cols)
        return {};
    return d->glyphText(d->screen->at(row).cells[size_t(col)]);
}

QString TerminalModel::lineText(int row) const
{
    if (row < 0 || row >= d->rows)
        return {};
    const term::Row& r = d->screen->at(row);
    // Cells past `used` are empty and would be trimmed anyway, so leaving them out gives the same
    // text with less work.
    return d->text(r.cells.data(), std::min(r.used, d->cols));
}

// Has one entry for each row of the screen; an empty row gives an empty string.
QStringList TerminalModel::visibleLines() const
{
    QStringList lines;
    lines.reserve(d->rows);
    for (int r = 0; r < d->rows; ++r)
        lines.append(lineText(r));
    return lines;
}

int TerminalModel::scrollbackSize() const { return int(d->scrollback.size()); }
int TerminalModel::scrollbackCapacity() const { return int(d->scrollback.capacity()); }

void TerminalModel::setScrollbackCapacity(int lines)
{
    d->scrollback.setCapacity(size_t(std::max(lines, 0)));
    d->emitPending();
}

std::vector<TerminalCell> TerminalModel::scrollbackCells(int index) const
{
    std::vector<TerminalCell> out;
    // An index out of range gives a blank line of full width, so a view can draw it like any
    // other; scrollbackText() returns an empty string instead.
    if (index < 0 || size_t(index) >= d->scrollback.size()) {
        out.assign(size_t(d->cols), TerminalCell {});
        return out;
    }
    d->scrollback.line(size_t(index)).unpack(out, d->cols);
    return out;
}

QString TerminalModel::scrollbackText(int index) const
{
    if (index < 0 || size_t(index) >= d->scrollback.size())
        return {};
    const std::vector<TerminalCell> cells = scrollbackCells(index);
    return d->text(cells.data(), int(cells.size()));
}

uint64_t TerminalModel::linesScrolledOff() const { return d->scrollback.pushed(); }

TerminalPos TerminalModel::cursor() const { return d->cursor; }
bool TerminalModel::cursorVisible() const { return d->cursorVisible; }
TerminalCursorShape TerminalModel::cursorShape() const { return d->cursorShape; }
bool TerminalModel::altScreen() const { return d->altOn; }
QString TerminalModel::title() const { return d->title; }
bool TerminalModel::reverseVideo() const { return d->reverse; }
TerminalMouseMode TerminalModel::mouseMode() const { return d->scanner.mouse; }
TerminalMouseEncoding TerminalModel::mouseEncoding() const { return d->scanner.encoding; }
bool TerminalModel::bracketedPasteMode() const { return d->scanner.bracketed; }

void TerminalModel::focusIn()
{
    if (d->scanner.focusReports)
        Q_EMIT output(QByteArrayLiteral("\x1b[I"));
}

void TerminalModel::focusOut()
{
    if (d->scanner.focusReports)
        Q_EMIT output(QByteArrayLiteral("\x1b[O"));
}

// Keeps tab, line feed and everything from 32 up except 127 to 159. ESC goes, so text holding the
// end marker of a bracketed paste is left with a harmless-looking "[201~" that does not end it.
// Surrogates lie above 159 and pass, so pairs stay whole.
QString TerminalModel::filterPasteText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const char16_t u = c.unicode();
        if (u == 9 || u == 10 || (u >= 32 && (u < 127 || u > 159)))
            out.append(c);
    }
    return out;
}

// Returns the bytes instead of sending them and, unlike paste(), leaves line feeds as they are. In
// bracketed mode even empty text yields the two markers.
QByteArray TerminalModel::typedPaste(const QString& text) const
{
    const QByteArray body = filterPasteText(text).toUtf8();
    if (!d->scanner.bracketed)
        return body;
    return QByteArrayLiteral("\x1b[200~") + body + QByteArrayLiteral("\x1b[201~");
}

void TerminalModel::paste(const QString& text)
{
    QString body = text;
    body.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    body = filterPasteText(body);
    QByteArray bytes = body.toUtf8();
    // Line ends go out as the carriage return that Enter sends: "a\r\nb" becomes "a\rb". This has
    // to follow the filter, which drops carriage returns.
    bytes.replace('\n', '\r');
    if (d->scanner.bracketed)
        bytes = QByteArrayLiteral("\x1b[200~") + bytes + QByteArrayLiteral("\x1b[201~");
    if (!bytes.isEmpty())
        Q_EMIT output(bytes);
}

// Builds the button code of a mouse report. Buttons from 4 on start at 64, so button 5 with
// Control held is 65 | 16 = 81. Outside the SGR encoding a release is always 3 and does not say
// which button; SGR keeps the button, as its final letter marks the release.
int TerminalModel::encodeMouseButton(int button, bool release, bool shift, bool meta, bool control) const
{
    int flags;
    if (button >= 4)
        flags = 64 + (button - 4);
    else if (release && d->scanner.encoding != TerminalMouseEncoding::Sgr)
        flags = 3;
    else
        flags = std::clamp(button, 0, 3);
    // X10 mode has no modifier bits.
    if (d->scanner.mouse != TerminalMouseMode::X10) {
        if (shift)
            flags |= 4;
        if (meta)
            flags |= 8;
        if (control)
            flags |= 16;
    }
    return flags;
}

QByteArray TerminalModel::mouseReport(int flags, int col, int row, bool release) const
{
    if (d->scanner.mouse == TerminalMouseMode::Off)
        return {};
    // X10 mode reports presses only.
    if (d->scanner.mouse == TerminalMouseMode::X10 && release)
        return {};
    col = std::max(col, 0);
    row = std::max(row, 0);
    // Columns and rows count from 0 here and from 1 in the report: flags 0 at column 9, row 4
    // gives "\x1b[<0;10;5M", or a final "m" for a release.
    if (d->scanner.encoding == TerminalMouseEncoding::Sgr) {
        return QByteArrayLiteral("\x1b[<") + QByteArray::number(flags) + ';' + QByteArray::number(col + 1)
            + ';' + QByteArray::number(row + 1) + (release ? 'm' : 'M');
    }
    // Each value travels as one byte offset by 32; positions past 223 cannot be encoded.
    if (flags + 32 > 255 || col + 33 > 255 || row + 33 > 255)
        return {};
    // The same press in this form ends in the bytes 32, 42 and 37.
    QByteArray out = QByteArrayLiteral("\x1b[M");
    out.append(char(32 + flags));
    out.append(char(33 + col));
    out.append(char(33 + row));
    return out;
}

void TerminalModel::sendMouseReport(int flags, int col, int row, bool release)
{
    const QByteArray bytes = mouseReport(flags, col, row, release);
    if (!bytes.isEmpty())
        Q_EMIT output(bytes);
}

// Hands over the changed rows and empties the range, so a view should redraw all of them before it
// asks again.
TerminalModel::Damage TerminalModel::takeDamage()
{
    return d->damage.take();
}

} // namespace vesk

#include "moc_terminal_model.cpp"
