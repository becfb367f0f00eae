/*
 * Extracts token usage and response times from transcript text that holds one JSON object per
 * line. countLines finds candidate lines by a byte search and passes each to countLine, which
 * parses it with UsageLineSax, skips ids already seen and adds the tokens to the local day that
 * DayKeys gives. responseTimes works on a file instead, from its end backwards, and picks out
 * timestamps without parsing the JSON. Both paths share the marker and parseTimestamp, so a change
 * to either affects the totals and the times alike.
 */
#include "consoles/usage_lines.h"

#include "common/std/json_parse.h"
#include "consoles/transcript_file.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string.h>
#include <sys/stat.h>

namespace vesk {

namespace {

int64_t addClamped(int64_t a, int64_t b)
{
    int64_t r = 0;
    if (!__builtin_add_overflow(a, b, &r))
        return r;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which bound was passed: INT64_MAX + 1 stays INT64_MAX.
    return b > 0 ? INT64_MAX : INT64_MIN;
}

} // namespace

// Cache reads are left out, so a day with nothing but cache reads counts as 0 and is not an active
// day.
int64_t Usage::counted() const { return addClamped(addClamped(input, output), cacheWrite); }

Usage& Usage::operator+=(const Usage& o)
{
    input = addClamped(input, o.input);
    output = addClamped(output, o.output);
    cacheRead = addClamped(cacheRead, o.cacheRead);
    cacheWrite = addClamped(cacheWrite, o.cacheWrite);
    return *this;
}

namespace UsageIndex {

// The zero padding makes text order equal date order for four-digit years, which the streak count
// relies on.
QString dayKey(const QDate& d) { return QString::asprintf("%04d-%02d-%02d", d.year(), d.month(), d.day()); }

// Passing through the epoch converts the moment to local time first: 23:30 UTC on 7 March becomes
// 8 March in a zone one hour ahead.
QString dayKey(const QDateTime& moment) { return dayKey(QDateTime::fromMSecsSinceEpoch(moment.toMSecsSinceEpoch()).date()); }

namespace detail {

namespace {

// Matched byte for byte: a line with a space after a colon, or with another member first in
// "usage", is passed over without being parsed. A match only selects the line; for the totals,
// countLine still checks its structure.
constexpr std::string_view kMarker = R"("usage":{"input_tokens")";
constexpr std::string_view kTimestampKey = R"("timestamp":")";
constexpr size_t kBackChunk = 256 << 10;

using TranscriptFile::Fd;
using TranscriptFile::readAt;

// ---------------------------------------------------------------------------------------------
// One transcript line

// Reads one line as JSON without building it: keeps the fields a usage line needs and checks
// that the whole line is one well-formed object. A member given twice counts by its last value,
// as when the line is decoded into a map.
class UsageLineSax {
public:
    using Json = nlohmann::json;

    bool typeIsAssistant = false;
    std::optional<std::string> timestamp;
    bool messageIsObject = false;
    std::optional<std::string> id;
    bool usageIsObject = false;
    int64_t tokens[4] = {0, 0, 0, 0}; // input, output, cache read, cache write

    bool null() { return scalar(); }
    bool boolean(bool) { return scalar(); }
    bool number_integer(Json::number_integer_t v) { return integer(v); }
    bool number_unsigned(Json::number_unsigned_t v)
    {
        // A count above INT64_MAX is treated like a value of the wrong type, which sets that count
        // to 0.
        return v <= uint64_t(INT64_MAX) ? integer(int64_t(v)) : scalar();
    }
    bool number_float(Json::number_float_t, const Json::string_t&) { return scalar(); }
    bool binary(Json::binary_t&) { return scalar(); }
    bool string(Json::string_t& v)
    {
        if (m_stack.empty())
            return fail();
        const Ctx here = m_stack.back();
        if (here == Ctx::Top && m_key == Key::Type)
            typeIsAssistant = v == "assistant";
        else if (here == Ctx::Top && m_key == Key::Timestamp)
            timestamp = std::move(v);
        else if (here == Ctx::Message && m_key == Key::Id)
            id = std::move(v);
        else
            return scalar();
        return true;
    }
    bool key(Json::string_t& k)
    {
        // Cleared first so that the value of an unknown member is not stored under the name of the
        // member before it.
        m_key = Key::None;
        switch (m_stack.back()) {
        case Ctx::Top:
            if (k == "type")
                m_key = Key::Type;
            else if (k == "timestamp")
                m_key = Key::Timestamp;
            else if (k == "message")
                m_key = Key::Message;
            break;
        case Ctx::Message:
            if (k == "id")
                m_key = Key::Id;
            else if (k == "usage")
                m_key = Key::Usage;
            break;
        case Ctx::Usage:
            if (k == "input_tokens")
                m_key = Key::Input;
            else if (k == "output_tokens")
                m_key = Key::Output;
            else if (k == "cache_read_input_tokens")
                m_key = Key::CacheRead;
            else if (k == "cache_creation_input_tokens")
                m_key = Key::CacheWrite;
            break;
        case Ctx::Other:
            break;
        }
        return true;
    }
    bool start_object(std::size_t)
    {
        if (int(m_stack.size()) >= kJsonMaxDepth)
            return fail();
        Ctx next = Ctx::Other;
        if (m_stack.empty()) {
            next = Ctx::Top;
        } else {
            const Ctx here = m_stack.back();
            const Key k = m_key;
            // Must run while m_key still names the member this object belongs to. If "message"
            // comes twice, the second object starts without the id, usage or tokens of the first.
            scalar(); // whatever the member held before, it is no longer a string or a number
            if (here == Ctx::Top && k == Key::Message) {
                next = Ctx::Message;
                messageIsObject = true;
                id.reset();
                usageIsObject = false;
                std::fill(std::begin(tokens), std::end(tokens), 0);
            } else if (here == Ctx::Message && k == Key::Usage) {
                next = Ctx::Usage;
                usageIsObject = true;
                std::fill(std::begin(tokens), std::end(tokens), 0);
            }
        }
        m_stack.push_back(next);
        m_key = Key::None;
        return true;
    }
    bool end_object()
    {
        m_stack.pop_back();
        m_key = Key::None;
        return true;
    }
    bool start_array(std::size_t)
    {
        if (m_stack.empty() || int(m_stack.size()) >= kJsonMaxDepth)
            return fail();
        scalar();
        // Whatever lies inside an array is Other, and so are the objects nested in it. A "usage"
        // object in a list of content items therefore never reaches the token counts.
        m_stack.push_back(Ctx::Other);
        m_key = Key::None;
        return true;
    }
    bool end_array()
    {
        m_stack.pop_back();
        m_key = Key::None;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return fail(); }

    bool failed() const { return m_failed; }

private:
    enum class Ctx : unsigned char { Top, Message, Usage, Other };
    // The four token keys must stay last and in the order of `tokens`: the code tests m_key >=
    // Input and uses the distance from Input as the index, so CacheRead is 2.
    enum class Key : unsigned char { None, Type, Timestamp, Message, Id, Usage, Input, Output, CacheRead, CacheWrite };

    bool fail()
    {
        m_failed = true;
        return false;
    }

    // A value that is not a string (or, for token counts, not an integer) replaces the member.
    bool scalar()
    {
        // No open object or array means the line is a bare value such as 12, which is refused
        // because a line has to be an object.
        if (m_stack.empty())
            return fail();
        switch (m_stack.back()) {
        case Ctx::Top:
            if (m_key == Key::Type)
                typeIsAssistant = false;
            else if (m_key == Key::Timestamp)
                timestamp.reset();
            else if (m_key == Key::Message) {
                messageIsObject = false;
                usageIsObject = false;
                id.reset();
            }
            break;
        case Ctx::Message:
            if (m_key == Key::Id)
                id.reset();
            else if (m_key == Key::Usage)
                usageIsObject = false;
            break;
        case Ctx::Usage:
            if (m_key >= Key::Input)
                tokens[int(m_key) - int(Key::Input)] = 0;
            break;
        case Ctx::Other:
            break;
        }
        return true;
    }

    bool integer(int64_t v)
    {
        if (m_stack.empty())
            return fail();
        if (m_stack.back() == Ctx::Usage && m_key >= Key::Input) {
            tokens[int(m_key) - int(Key::Input)] = v;
            return true;
        }
        return scalar();
    }

    // One element per open object or array, the innermost last. Its size is also the nesting depth
    // checked against kJsonMaxDepth.
    std::vector<Ctx> m_stack;
    // The member whose value comes next; None inside arrays, after a nested value ends, and for
    // names that are not needed.
    Key m_key = Key::None;
    bool m_failed = false;
};

// Message ids seen in one transcript, by a 64-bit hash of the id.
uint64_t idHash(std::string_view id) { return std::hash<std::string_view>{}(id); }

// Adds one line's usage to `out`. With `remember` false the line's id is looked up but not
// kept (a last line that may still be growing).
void countLine(std::string_view line, SeenIds& seen, bool remember, UsageDays& out, DayKeys& keys)
{
    UsageLineSax sax;
    // The last argument makes the parser refuse anything after the object, so two objects on one
    // line are not counted.
    const bool ok = nlohmann::json::sax_parse(line.begin(), line.end(), &sax, nlohmann::json::input_format_t::json, true);
    if (!ok || sax.failed() || !sax.typeIsAssistant || !sax.timestamp || !sax.messageIsObject || !sax.usageIsObject)
        return;
    const auto ms = parseTimestamp(*sax.timestamp);
    if (!ms)
        return;
    // The id is looked at last, so a line rejected above does not use it up and a later valid line
    // with the same id still counts. The first valid line for an id wins; lines without an id are
    // all counted.
    if (sax.id) {
        const uint64_t h = idHash(*sax.id);
        if (remember ? !seen.insert(h).second : seen.count(h) != 0)
            return;
    }
    out[keys.of(*ms)] += Usage{sax.tokens[0], sax.tokens[1], sax.tokens[2], sax.tokens[3]};
}

} // namespace

const QString& DayKeys::of(int64_t ms)
{
    // Moments within the day found last reuse its key without any date arithmetic. The returned
    // reference is to m_key, so the next call may change the text behind it.
    if (ms >= m_from && ms < m_to)
        return m_key;
    const QDate d = QDateTime::fromMSecsSinceEpoch(ms).date();
    m_key = dayKey(d);
    m_from = QDateTime(d, QTime(0, 0)).toMSecsSinceEpoch();
    m_to = QDateTime(d.addDays(1), QTime(0, 0)).toMSecsSinceEpoch();
    // The bounds can then miss the moment itself. A range of one millisecond keeps the key right
    // for this call and makes the next different moment compute its own.
    if (!(ms >= m_from && ms < m_to)) { // a day that does not start at midnight
        m_from = ms;
        m_to = ms + 1;
    }
    return m_key;
}

void countLines(std::string_view text, SeenIds& seen, bool remember, UsageDays& out, DayKeys& keys)
{
    const char* base = text.data();
    const size_t size = text.size();
    size_t p = 0;
    while (p < size) {
        const void* hit = ::memmem(base + p, size - p, kMarker.data(), kMarker.size());
        if (!hit)
            return;
        const size_t m = size_t(static_cast<const char*>(hit) - base);
        // Looks back no further than p, which after the first hit rests on the line feed that
        // ended the previous line. With no line feed in between, the line starts at p, the
        // beginning of the text.
        const void* lf = ::memrchr(base + p, '\n', m - p);
        const size_t lineStart = lf ? size_t(static_cast<const char*>(lf) - base) + 1 : p;
        const void* nl = std::memchr(base + m, '\n', size - m);
        const size_t lineEnd = nl ? size_t(static_cast<const char*>(nl) - base) : size;
        countLine(text.substr(lineStart, lineEnd - lineStart), seen, remember, out, keys);
        // Jumping to the end of the line counts it once even if the marker occurs in it twice. The
        // marker contains no line feed, so lineEnd lies beyond the hit and the loop moves forward.
        p = lineEnd;
    }
}

namespace {

bool digits(std::string_view s, size_t at, size_t n, int& out)
{
    // Checked before any character is read, so callers may pass a position past the end. `out` is
    // set only on success.
    if (at + n > s.size())
        return false;
    int v = 0;
    for (size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

} // namespace

std::optional<int64_t> parseTimestamp(std::string_view s)
{
    int year, month, day, hour, minute, second;
    // The order matters: the length is tested before s[4] and the later positions are read. The
    // fraction is required, so "2025-03-07T12:34:56Z" is refused.
    if (!digits(s, 0, 4, year) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2, month) || s[7] != '-'
        || !digits(s, 8, 2, day) || s[10] != 'T' || !digits(s, 11, 2, hour) || s[13] != ':'
        || !digits(s, 14, 2, minute) || s[16] != ':' || !digits(s, 17, 2, second) || s[19] != '.')
        return std::nullopt;
    const QDate date(year, month, day);
    if (!date.isValid() || hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    size_t i = 20;
    int64_t ms = 0;
    int fractionDigits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        // Digits after the third are dropped, not rounded: ".1239" gives 123. Shorter fractions
        // are filled up below, so ".5" gives 500.
        if (fractionDigits < 3)
            ms = ms * 10 + (s[i] - '0');
        ++fractionDigits;
        ++i;
    }
    if (fractionDigits == 0)
        return std::nullopt;
    for (int k = fractionDigits; k < 3; ++k)
        ms *= 10;
    int64_t offsetMinutes = 0;
    if (i < s.size() && s[i] == 'Z') {
        ++i;
    } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        int oh, om;
        if (!digits(s, i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(s, i + 4, 2, om) || oh > 23
            || om > 59)
            return std::nullopt;
        // "+02:30" gives 150 and "-02:30" gives -150. The offset is subtracted below, so 12:00 at
        // +02:30 is 09:30 UTC.
        offsetMinutes = (s[i] == '-' ? -1 : 1) * (oh * 60 + om);
        i += 6;
    } else {
        return std::nullopt;
    }
    // Trailing characters make the whole text invalid, even a single space.
    if (i != s.size())
        return std::nullopt;
    const int64_t seconds = QDate(1970, 1, 1).daysTo(date) * 86400 + hour * 3600 + minute * 60 + second
        - offsetMinutes * 60;
    return seconds * 1000 + ms;
}

// Returns the times in reverse file order, the last line's first. Repeated ids are not merged
// here, so one response written on several lines appears several times. A file that cannot be
// opened, or is not a regular one, gives an empty list.
std::vector<int64_t> responseTimes(const std::string& path, int64_t sinceMs)
{
    std::vector<int64_t> out;
    Fd fd(path);
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return out;
    // buf holds the bytes [bufStart, e) of the file; lines are taken from its end.
    uint64_t bufStart = uint64_t(st.st_size);
    uint64_t e = bufStart;
    std::string buf;
    std::string chunk;
    for (;;) {
        // The line that ends at e.
        const void* lf = buf.empty() ? nullptr : ::memrchr(buf.data(), '\n', size_t(e - bufStart));
        // Prepends chunks until the buffer holds the start of the current line or the start of the
        // file, so a line longer than one chunk is still seen whole.
        while (!lf && bufStart > 0) {
            const size_t n = size_t(std::min<uint64_t>(kBackChunk, bufStart));
            // A failed or short read ends the search and keeps the times found so far.
            if (!readAt(fd.get(), bufStart - n, n, chunk) || chunk.size() != n)
                return out;
            bufStart -= n;
            buf.insert(0, chunk);
            lf = ::memrchr(buf.data(), '\n', n); // the rest was searched before
        }
        const size_t lineStart = lf ? size_t(static_cast<const char*>(lf) - buf.data()) + 1 : 0;
        const std::string_view line(buf.data() + lineStart, size_t(e - bufStart) - lineStart);
        if (line.find(kMarker) != std::string_view::npos) {
            const size_t at = line.rfind(kTimestampKey);
            if (at != std::string_view::npos) {
                std::string_view value = line.substr(at + kTimestampKey.size());
                value = value.substr(0, value.find('"'));
                if (const auto ms = parseTimestamp(value)) {
                    // The first time before sinceMs ends the search. This relies on lines being in
                    // time order; earlier lines are not looked at.
                    if (*ms < sinceMs)
                        return out;
                    out.push_back(*ms);
                }
            }
        }
        // Without a line feed the buffer reaches back to the start of the file, so this was the
        // first line.
        if (!lf)
            return out;
        // With bufStart 100 and lineStart 21, e becomes 120, the position of the line feed itself,
        // and the buffer shrinks to the 20 bytes before it. `line` points into the buffer and must
        // not be used after this.
        e = bufStart + lineStart - 1; // the line feed before this line ends the next one
        buf.resize(size_t(e - bufStart));
    }
}

} // namespace detail

} // namespace UsageIndex

} // namespace vesk
