/*
 * Checks a line of JSON byte by byte without building its values, and notes where the message's
 * id, method and params lie. The line may be fed in pieces of any size; finish must follow the
 * last one, as only then is the shape settled. A state machine over a stack of open brackets hands
 * strings to stringByte and numbers to numberByte, and the ends of values meet in valueEnded.
 * Broken grammar ends the scan, while a value that is well formed but unreadable is only recorded
 * as a flaw of its member, so an id elsewhere in the line can still be found.
 */
#include "mcp/message_scanner.h"

#include "common/std/json_parse.h"

#include <charconv>
#include <cstdio>

namespace vesk::mcp {

namespace {

// Deeper than this the line is not read at all: no message of ours nests like that.
constexpr std::size_t kMaxStack = std::size_t(1) << 16;
// A number's text kept for reading its value; a longer one is judged by its digits.
constexpr std::size_t kNumberText = 1024;
// A member name longer than this is none that is looked at.
constexpr std::size_t kKeyText = 16;

bool isSpace(unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool isDigit(unsigned char c) { return c >= '0' && c <= '9'; }

int hexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string surrogateText(unsigned value)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "\\u%04x", value);
    return "a lone surrogate escape (" + std::string(buf) + ")";
}

} // namespace

// A byte is kept before step decides what it means, so the byte that ends a number is kept too and
// taken back in numberByte. Step::again means the byte ended one thing and must be read anew in
// the state now set.
void MessageScanner::feed(std::string_view bytes)
{
    for (const char ch : bytes) {
        const auto c = static_cast<unsigned char>(ch);
        if (m_state == State::broken)
            return;
        if (m_capturing)
            keep(c);
        while (step(c) == Step::again) {
        }
        ++m_offset;
    }
}

void MessageScanner::finish()
{
    switch (m_state) {
    case State::zero:
    case State::integer:
    case State::fraction:
    case State::exponentDigits:
        // A number has no closing mark, so a line such as 12 is complete only here, where this
        // call brings it to done. For {"id":1 the same call leads to afterValue, and the line is
        // broken.
        endNumber();
        break;
    default:
        break;
    }
    if (m_state == State::done)
        return;
    // Blank: nothing but white space, after a whole byte order mark if any (a part of one is
    // no JSON).
    if (!(m_state == State::value && m_stack.empty() && m_shape == Shape::blank && (m_bom == 0 || m_bom == 3)))
        m_shape = Shape::broken;
    m_state = State::broken;
    m_capturing = false;
}

void MessageScanner::keep(unsigned char c)
{
    // The text stops growing at kKeptText but the end goes on counting, which is how endMember
    // tells a cut text from a whole one.
    m_lastKept = m_member.text.size() < kKeptText;
    if (m_lastKept)
        m_member.text.push_back(static_cast<char>(c));
    m_member.end = m_offset + 1;
}

void MessageScanner::flaw(Flaw kind, std::string detail)
{
    // The first flaw is the one told, but one that keeps the value from being written back
    // wins over an earlier one that does not: "\ud800" then bytes that are not UTF-8 must not
    // go back as they came.
    const auto blocksEcho = [](Flaw f) { return f == Flaw::encoding || f == Flaw::depth; };
    if (!m_capturing || (m_member.flaw != Flaw::none && (blocksEcho(m_member.flaw) || !blocksEcho(kind))))
        return;
    m_member.flaw = kind;
    m_member.detail = std::move(detail);
}

// Not JSON: nothing more of the line is looked at.
MessageScanner::Step MessageScanner::fail()
{
    m_state = State::broken;
    m_shape = Shape::broken;
    m_capturing = false;
    return Step::consumed;
}

MessageScanner::Step MessageScanner::step(unsigned char c)
{
    switch (m_state) {
    case State::broken:
        return Step::consumed;
    case State::done:
        return isSpace(c) ? Step::consumed : fail();
    case State::value:
    case State::valueOrClose:
        // A byte order mark may open the line, as JSON readers allow.
        if (m_offset < 3 && m_bom == m_offset && c == static_cast<unsigned char>("\xEF\xBB\xBF"[m_offset])) {
            ++m_bom;
            return Step::consumed;
        }
        if (m_bom > 0 && m_bom < 3)
            return fail();
        if (isSpace(c))
            return Step::consumed;
        // Only a list just opened may close here; after a comma the state is value, so [1,] is
        // refused. The states key and keyOrClose do the same for objects.
        if (c == ']' && m_state == State::valueOrClose) {
            close();
            return Step::consumed;
        }
        return startValue(c) ? Step::consumed : fail();
    case State::afterValue:
        if (isSpace(c))
            return Step::consumed;
        if (c == ',') {
            if (m_stack.back() == '{') {
                m_state = State::key;
                m_pending = false;
            } else {
                m_state = State::value;
            }
            return Step::consumed;
        }
        if ((c == '}' && m_stack.back() == '{') || (c == ']' && m_stack.back() == '[')) {
            close();
            return Step::consumed;
        }
        return fail();
    case State::keyOrClose:
    case State::key:
        if (isSpace(c))
            return Step::consumed;
        if (c == '}' && m_state == State::keyOrClose) {
            close();
            return Step::consumed;
        }
        if (c != '"')
            return fail();
        m_state = State::string;
        m_inKey = true;
        m_key.clear();
        m_keyLong = false;
        return Step::consumed;
    case State::colon:
        if (isSpace(c))
            return Step::consumed;
        if (c != ':')
            return fail();
        m_state = State::value;
        return Step::consumed;
    case State::string:
    case State::escape:
    case State::unicode:
    case State::lowEscape:
    case State::lowU:
    case State::utf8:
        return stringByte(c);
    case State::minus:
    case State::zero:
    case State::integer:
    case State::dot:
    case State::fraction:
    case State::exponent:
    case State::exponentSign:
    case State::exponentDigits:
        return numberByte(c);
    case State::literal:
        // The first letter was matched in startValue, and the last one ends the value without a
        // look ahead: in truex the x fails as the byte after the value.
        if (c != static_cast<unsigned char>(m_literal[m_literalPos]))
            return fail();
        if (m_literal[++m_literalPos] == '\0')
            valueEnded();
        return Step::consumed;
    }
    return fail();
}

// True directly inside a message object, at depth 1 for a lone object and 2 for the elements of an
// array. In [[1]] the depth fits but the bracket does not.
bool MessageScanner::atMessage() const
{
    return m_messageDepth > 0 && m_stack.size() == m_messageDepth && m_stack.back() == '{';
}

bool MessageScanner::startValue(unsigned char c)
{
    if (m_stack.empty()) {
        m_shape = c == '{' ? Shape::object : c == '[' ? Shape::array : Shape::scalar;
        m_messageDepth = c == '{' ? 1 : c == '[' ? 2 : 0;
    }
    if (m_pending && atMessage()) {
        m_pending = false;
        if (m_kind == Kind::id || m_kind == Kind::method || m_kind == Kind::params) {
            // The capture test in feed ran before this was set, so the first byte has to be kept
            // by hand.
            m_capturing = true;
            m_member = Member{};
            m_member.begin = m_offset;
            keep(c);
        }
    }
    switch (c) {
    case '{':
        open('{');
        // The stack limit may have made open fail, and a broken scan must not be revived.
        if (m_state != State::broken)
            m_state = State::keyOrClose;
        return true;
    case '[':
        open('[');
        if (m_state != State::broken)
            m_state = State::valueOrClose;
        return true;
    case '"':
        m_state = State::string;
        m_inKey = false;
        return true;
    case 't':
    case 'f':
    case 'n':
        m_literal = c == 't' ? "true" : c == 'f' ? "false" : "null";
        m_literalPos = 1;
        m_state = State::literal;
        return true;
    default:
        break;
    }
    if (c != '-' && !isDigit(c))
        return false;
    m_number.assign(1, static_cast<char>(c));
    m_numberLong = false;
    m_intDigits = 0;
    m_fractionZeros = 0;
    m_nonZero = false;
    m_exponentValue = 0;
    m_exponentNegative = false;
    if (c == '-') {
        m_state = State::minus;
    } else if (c == '0') {
        m_state = State::zero;
    } else {
        m_state = State::integer;
        m_intDigits = 1;
        m_nonZero = true;
    }
    return true;
}

void MessageScanner::open(char container)
{
    if (m_stack.size() >= kMaxStack) {
        fail();
        return;
    }
    m_stack.push_back(container);
    // Depth is counted from the message, so the outer brackets of params are level 1. Going too
    // deep is only a flaw, and the scan goes on, which lets it find an id that comes later.
    if (m_capturing && m_stack.size() - m_messageDepth > std::size_t(kJsonMaxDepth))
        flaw(Flaw::depth, "nesting deeper than " + std::to_string(kJsonMaxDepth) + " levels");
    if (container == '{' && m_stack.size() == m_messageDepth) {
        m_current = Message{};  // a message begins
        m_pending = false;
    }
}

void MessageScanner::close()
{
    const char container = m_stack.back();
    m_stack.pop_back();
    // The stack has just dropped below the message's level, so this brace ended the message
    // itself. In a batch, an id that cannot go back whole is listed as empty text, so its element
    // still gets an answer.
    if (container == '{' && m_messageDepth > 0 && m_stack.size() == m_messageDepth - 1) {
        if (m_messageDepth == 1) {
            m_message = m_current;
        } else if (m_current.id && (m_current.method || !m_current.response) && m_batchIds.size() < kBatchIds) {
            // An element with an id asks for an answer unless it is an answer itself.
            m_batchIds.push_back({m_current.id->whole && echoable(*m_current.id) ? m_current.id->text : std::string()});
        }
    }
    valueEnded();
}

void MessageScanner::valueEnded()
{
    if (m_stack.empty()) {
        m_state = State::done;
        m_capturing = false;
        return;
    }
    m_state = State::afterValue;
    // Ends of nested values leave the stack deeper than the message, so the capture goes on until
    // the member's own value ends.
    if (m_capturing && m_stack.size() == m_messageDepth)
        endMember();
}

void MessageScanner::endMember()
{
    m_capturing = false;
    m_member.whole = m_member.end - m_member.begin == m_member.text.size();
    // A repeated member replaces the earlier one: {"id":1,"id":2} has the id 2.
    switch (m_kind) {
    case Kind::id:
        m_current.id = std::move(m_member);
        break;
    case Kind::method:
        m_current.method = std::move(m_member);
        break;
    case Kind::params:
        m_current.params = std::move(m_member);
        break;
    default:
        break;
    }
    m_member = Member{};
}

void MessageScanner::endKey()
{
    m_state = State::colon;
    if (!atMessage())
        return;
    m_kind = Kind::other;
    if (!m_keyLong) {
        if (m_key == "id")
            m_kind = Kind::id;
        else if (m_key == "method")
            m_kind = Kind::method;
        else if (m_key == "params")
            m_kind = Kind::params;
        else if (m_key == "result" || m_key == "error")
            m_current.response = true;
    }
    m_pending = true;
}

MessageScanner::Step MessageScanner::stringByte(unsigned char c)
{
    // Member names of the message are kept decoded while short and plain ASCII: only such
    // names are looked at.
    const bool keyText = m_inKey && atMessage();
    auto keyChar = [&](unsigned value) {
        if (!keyText)
            return;
        if (value >= 0x80 || m_key.size() >= kKeyText)
            m_keyLong = true;
        else
            m_key.push_back(static_cast<char>(value));
    };
    switch (m_state) {
    case State::string:
        if (c == '"') {
            if (m_inKey)
                endKey();
            else
                valueEnded();
            return Step::consumed;
        }
        if (c == '\\') {
            m_state = State::escape;
            return Step::consumed;
        }
        if (c < 0x20)
            return fail();
        if (c < 0x80) {
            keyChar(c);
            return Step::consumed;
        }
        keyChar(c);
        // The range of the second byte narrows after some first bytes, which keeps out overlong
        // forms (E0, F0), surrogates (ED) and values above U+10FFFF (F4). ED A0 80 is caught at
        // its second byte, as A0 is above 9F.
        m_utf8Low = 0x80;
        m_utf8High = 0xBF;
        if (c >= 0xC2 && c <= 0xDF) {
            m_utf8Need = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            m_utf8Need = 2;
            if (c == 0xE0)
                m_utf8Low = 0xA0;
            else if (c == 0xED)
                m_utf8High = 0x9F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            m_utf8Need = 3;
            if (c == 0xF0)
                m_utf8Low = 0x90;
            else if (c == 0xF4)
                m_utf8High = 0x8F;
        } else {
            flaw(Flaw::encoding, "text that is not UTF-8");
            return Step::consumed;
        }
        m_state = State::utf8;
        return Step::consumed;
    case State::utf8:
        // The byte that broke the sequence is read again as plain text, for it may be the closing
        // quote or start a character of its own.
        if (c < m_utf8Low || c > m_utf8High) {
            flaw(Flaw::encoding, "text that is not UTF-8");
            m_state = State::string;
            return Step::again;
        }
        m_utf8Low = 0x80;
        m_utf8High = 0xBF;
        if (--m_utf8Need == 0)
            m_state = State::string;
        return Step::consumed;
    case State::escape:
        switch (c) {
        case '"':
        case '\\':
        case '/':
            keyChar(c);
            break;
        case 'b':
            keyChar('\b');
            break;
        case 'f':
            keyChar('\f');
            break;
        case 'n':
            keyChar('\n');
            break;
        case 'r':
            keyChar('\r');
            break;
        case 't':
            keyChar('\t');
            break;
        case 'u':
            m_state = State::unicode;
            m_hexCount = 0;
            m_hex = 0;
            return Step::consumed;
        default:
            return fail();
        }
        m_state = State::string;
        return Step::consumed;
    case State::unicode: {
        const int v = hexValue(c);
        if (v < 0)
            return fail();
        m_hex = m_hex * 16 + unsigned(v);
        if (++m_hexCount < 4)
            return Step::consumed;
        m_state = State::string;
        if (m_high) {
            const unsigned high = m_high;
            m_high = 0;
            if (m_hex >= 0xDC00 && m_hex <= 0xDFFF) {
                keyChar(0x80);  // a pair: not ASCII
                return Step::consumed;
            }
            flaw(Flaw::surrogate, surrogateText(high));
            keyChar(0x80);
        }
        if (m_hex >= 0xD800 && m_hex <= 0xDBFF) {
            m_high = m_hex;
            m_state = State::lowEscape;
        } else if (m_hex >= 0xDC00 && m_hex <= 0xDFFF) {
            flaw(Flaw::surrogate, surrogateText(m_hex));
            keyChar(0x80);
        } else {
            keyChar(m_hex);
        }
        return Step::consumed;
    }
    case State::lowEscape:
        if (c == '\\') {
            m_state = State::lowU;
            return Step::consumed;
        }
        // Without a backslash the high half stays alone. The byte is read again, since it may be
        // the quote that ends the string.
        flaw(Flaw::surrogate, surrogateText(m_high));
        keyChar(0x80);
        m_high = 0;
        m_state = State::string;
        return Step::again;
    case State::lowU:
        if (c == 'u') {
            m_state = State::unicode;
            m_hexCount = 0;
            m_hex = 0;
            return Step::consumed;
        }
        flaw(Flaw::surrogate, surrogateText(m_high));
        keyChar(0x80);
        m_high = 0;
        m_state = State::escape;  // the backslash began another escape
        return Step::again;
    default:
        return fail();
    }
}

MessageScanner::Step MessageScanner::numberByte(unsigned char c)
{
    auto take = [&](State next) {
        // Only the text is limited; the digit counts go on, and endNumber judges a longer number
        // by them.
        if (m_number.size() < kNumberText)
            m_number.push_back(static_cast<char>(c));
        else
            m_numberLong = true;
        m_state = next;
        return Step::consumed;
    };
    // A byte that cannot continue the number ends it where the number may end, and is read
    // again as what follows the value.
    auto end = [&] {
        // These states still need a digit, so -, 1., 1e and 1e+ are broken rather than ended.
        if (m_state == State::minus || m_state == State::dot || m_state == State::exponent
            || m_state == State::exponentSign)
            return fail();
        // Only when the number is itself the member: for "id":12, the comma is taken back so that
        // the text is 12. Inside params the byte belongs to the captured value and stays.
        if (m_capturing && m_stack.size() == m_messageDepth) {
            // The byte was kept with the value before it was known to end it.
            if (m_lastKept)
                m_member.text.pop_back();
            m_member.end = m_offset;
        }
        endNumber();
        return Step::again;
    };
    switch (m_state) {
    case State::minus:
        if (c == '0')
            return take(State::zero);
        if (isDigit(c)) {
            m_intDigits = 1;
            m_nonZero = true;
            return take(State::integer);
        }
        return end();
    case State::zero:
    case State::integer:
        // Digits may not follow a leading zero: in 01 the number ends at the 0, and the 1 then
        // fails as the byte after a value.
        if (isDigit(c) && m_state == State::integer) {
            ++m_intDigits;
            return take(State::integer);
        }
        if (c == '.')
            return take(State::dot);
        if (c == 'e' || c == 'E')
            return take(State::exponent);
        return end();
    case State::dot:
    case State::fraction:
        if (isDigit(c)) {
            // Zeros are counted only until the first digit that is not 0, which gives the position
            // of the leading digit: 0.0012 counts 2.
            if (!m_nonZero && c == '0')
                ++m_fractionZeros;
            else
                m_nonZero = true;
            return take(State::fraction);
        }
        if (c == 'e' || c == 'E') {
            if (m_state == State::dot)
                return end();
            return take(State::exponent);
        }
        return end();
    case State::exponent:
        if (c == '+' || c == '-') {
            m_exponentNegative = c == '-';
            return take(State::exponentSign);
        }
        [[fallthrough]];
    case State::exponentSign:
    case State::exponentDigits:
        if (isDigit(c)) {
            // Stops growing once it reaches 10^12, so a run of digits of any length fits a long
            // long.
            if (m_exponentValue < 1'000'000'000'000LL)
                m_exponentValue = m_exponentValue * 10 + (c - '0');
            return take(State::exponentDigits);
        }
        return end();
    default:
        return fail();
    }
}

void MessageScanner::endNumber()
{
    // Too large for a double: no reader here takes it. (Too small only becomes 0.)
    bool tooLarge = false;
    if (m_nonZero) {
        const long long exponent = m_exponentNegative ? -m_exponentValue : m_exponentValue;
        // The power of ten of the leading digit: 123e5 has 3 - 1 + 5 = 7, and 0.0012 has -(2 + 1)
        // = -3.
        const long long magnitude = (m_intDigits > 0 ? m_intDigits - 1 : -(m_fractionZeros + 1)) + exponent;
        if (!m_numberLong) {
            double d = 0;
            const auto r = std::from_chars(m_number.data(), m_number.data() + m_number.size(), d);
            // The same error comes back from from_chars for 1e400 and 1e-400; the magnitude, 400
            // or -400, tells the overflow from the value that only becomes 0.
            tooLarge = r.ec == std::errc::result_out_of_range && magnitude >= 0;
        } else {
            // The largest double is about 1.8e308, so a leading digit at 10^309 or higher cannot
            // fit.
            tooLarge = magnitude > 308;
        }
    }
    if (tooLarge)
        flaw(Flaw::number, "a number out of range (" + m_number.substr(0, 40) + (m_number.size() > 40 ? "...)" : ")"));
    // Comes after the flaw, because this may store the member and stop the capture, and a flaw
    // told later would be lost.
    valueEnded();
}

} // namespace vesk::mcp
