// Fuzzes vesk-mcp's input path: bytes go through a pipe into McpServer::run, as standard input
// does, so the line reader, the message scanner and the JSON-RPC dispatch all see them; tool calls
// go to a stub application that answers at once.
//
// The check reads every input line on its own, by the JSON grammar and the JSON-RPC rules, and
// from that alone says what the line must be answered with:
//   - a blank line: nothing;
//   - a line that is not JSON: one error whose id is null;
//   - a request (an object with "method" and "id", of any types): one answer with that id,
//     written back exactly as it came (or null when it cannot be: text that is not UTF-8;
//     ids that are not a string, a number or null may also come back as null); a tools/call a
//     later cancellation names may go unanswered;
//   - a notification (an object with "method" and no "id"): nothing, or one error whose id is null
//     when its method is no readable text;
//   - a response (an object with "result" or "error" and no "method"): nothing;
//   - any other object, or a scalar: one error; its id is the object's "id" when it has one;
//   - a batch (an array): the server takes none, so one line: an array holding one error per
//     element that is a request, in order, or one error whose id is null when no element is.
// Answers must come one line each, in the order of the lines they answer, each a JSON-RPC answer
// in UTF-8 JSON. The output as a whole must be exactly that sequence, so an answer too many, one
// missing, one twice or one with another id all fail.
//
// The first byte picks the mode: the rest as raw input lines, or the rest as choices for
// messages built from a grammar of hostile values (lone surrogate escapes, numbers beyond a
// double, text that is not UTF-8, deep nesting, broken syntax, batches, cancellations). For a
// grammar line that was not broken afterwards the grammar knows which ids it asks for; the
// check's reading of that line must agree, so the reading itself is checked too.
#include "common/std/json_parse.h"
#include "mcp/mcp_server.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using vesk::mcp::McpServer;
using vesk::mcp::ToolResult;

// Bytes as C escapes where they are not printable ASCII, so that every byte shows.
std::string shown(std::string_view bytes)
{
    std::string out;
    for (const char ch : bytes.substr(0, 8000)) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == '\n' || (c >= 0x20 && c < 0x7F)) {
            out.push_back(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    if (bytes.size() > 8000)
        out += "\n[... " + std::to_string(bytes.size() - 8000) + " more bytes]";
    return out;
}

[[noreturn]] void fail(const std::string& why, const std::string& input, const std::string& output)
{
    std::fprintf(stderr, "fuzz_mcp: %s\n--- input (%zu bytes)\n%s\n--- output\n%s\n", why.c_str(), input.size(),
                 shown(input).c_str(), shown(output).c_str());
    std::abort();
}

// ---------------------------------------------------------------------------------------------
// A reading of one line by the JSON grammar (RFC 8259), written for this check alone.
//
// Strings may hold any byte from 0x20 up but '"' and '\': whether they are UTF-8, and whether
// their escapes pair up, is noted rather than refused, as the server answers such a message by
// its id. Numbers may have any size. A byte order mark may open the line (RFC 8259 lets a reader
// ignore it). Nesting is followed without recursion, so its depth is no limit.

struct Value {
    enum class Type { string, number, literal, null, object, array } type = Type::null;
    std::size_t begin = 0, end = 0;  // its text in the line
    bool utf8 = true;                // every string in it, member names included, is UTF-8
    bool surrogate = false;          // a string in it holds a lone surrogate escape
    std::string text;                // a string's decoded content (when UTF-8, no lone surrogates)
};

class Reader {
public:
    explicit Reader(std::string_view line) : m_s(line) {}

    void space()
    {
        while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\t' || m_s[m_pos] == '\r' || m_s[m_pos] == '\n'))
            ++m_pos;
    }
    bool atEnd() const { return m_pos == m_s.size(); }
    std::size_t pos() const { return m_pos; }
    void skipBom()
    {
        if (m_s.substr(0, 3) == "\xEF\xBB\xBF")
            m_pos = 3;
    }
    bool eat(char c)
    {
        if (m_pos < m_s.size() && m_s[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    char peek() const { return m_pos < m_s.size() ? m_s[m_pos] : '\0'; }

    // One whole value from the current position, or nothing when the grammar is broken.
    std::optional<Value> value()
    {
        space();
        Value v;
        v.begin = m_pos;
        std::string open;  // '{' or '[' per container not yet closed
        bool expectValue = true;
        for (;;) {
            space();
            if (expectValue) {
                const char c = peek();
                if (c == '{' || c == '[') {
                    ++m_pos;
                    open.push_back(c);
                    space();
                    if (c == '{') {
                        if (eat('}')) {
                            open.pop_back();
                        } else if (!member(v)) {
                            return std::nullopt;
                        } else {
                            continue;  // the member's value comes next
                        }
                    } else if (eat(']')) {
                        open.pop_back();
                    } else {
                        continue;
                    }
                } else if (c == '"') {
                    std::string text;
                    if (!string(v, open.empty() ? &text : nullptr))
                        return std::nullopt;
                    if (open.empty())
                        v.text = std::move(text);
                } else if (c == '-' || (c >= '0' && c <= '9')) {
                    if (!number())
                        return std::nullopt;
                } else if (!literal("true") && !literal("false") && !literal("null")) {
                    return std::nullopt;
                }
                expectValue = false;
            }
            // After a value: the container goes on or closes.
            if (open.empty())
                break;
            space();
            if (eat(',')) {
                if (open.back() == '{') {
                    space();
                    if (!member(v))
                        return std::nullopt;
                }
                expectValue = true;
            } else if (eat(open.back() == '{' ? '}' : ']')) {
                open.pop_back();
            } else {
                return std::nullopt;
            }
        }
        v.end = m_pos;
        const char first = m_s[v.begin];
        v.type = first == '{'   ? Value::Type::object
                 : first == '[' ? Value::Type::array
                 : first == '"' ? Value::Type::string
                 : first == 'n' ? Value::Type::null
                 : first == 't' || first == 'f' ? Value::Type::literal
                                                : Value::Type::number;
        return v;
    }

    // A member name and its colon; the name decoded into `name` when asked.
    bool member(Value& v, std::string* name = nullptr)
    {
        if (peek() != '"' || !string(v, name))
            return false;
        space();
        return eat(':');
    }

private:
    bool literal(std::string_view word)
    {
        if (m_s.substr(m_pos, word.size()) != word)
            return false;
        m_pos += word.size();
        return true;
    }

    bool number()
    {
        eat('-');
        if (eat('0')) {
        } else if (!digits()) {
            return false;
        }
        if (eat('.') && !digits())
            return false;
        if (eat('e') || eat('E')) {
            if (!eat('+'))
                eat('-');
            if (!digits())
                return false;
        }
        return true;
    }

    bool digits()
    {
        const std::size_t start = m_pos;
        while (m_pos < m_s.size() && m_s[m_pos] >= '0' && m_s[m_pos] <= '9')
            ++m_pos;
        return m_pos > start;
    }

    static int hex(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    bool unicodeEscape(unsigned& code)
    {
        if (m_s.substr(m_pos, 2) != "\\u" || m_pos + 6 > m_s.size())
            return false;
        code = 0;
        for (std::size_t i = 2; i < 6; ++i) {
            const int h = hex(m_s[m_pos + i]);
            if (h < 0)
                return false;
            code = code * 16 + unsigned(h);
        }
        m_pos += 6;
        return true;
    }

    static void append(std::string& out, unsigned code)
    {
        if (code < 0x80) {
            out.push_back(char(code));
        } else if (code < 0x800) {
            out.push_back(char(0xC0 | (code >> 6)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            out.push_back(char(0xE0 | (code >> 12)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        } else {
            out.push_back(char(0xF0 | (code >> 18)));
            out.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            out.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            out.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    // The length of the UTF-8 sequence at `p`, or 0 when there is none (RFC 3629).
    std::size_t utf8At(std::size_t p) const
    {
        const auto b = [&](std::size_t i) { return p + i < m_s.size() ? static_cast<unsigned char>(m_s[p + i]) : 0u; };
        const unsigned c = b(0);
        auto cont = [&](std::size_t i, unsigned lo = 0x80, unsigned hi = 0xBF) { return b(i) >= lo && b(i) <= hi; };
        if (c >= 0xC2 && c <= 0xDF)
            return cont(1) ? 2 : 0;
        if (c == 0xE0)
            return cont(1, 0xA0) && cont(2) ? 3 : 0;
        if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
            return cont(1) && cont(2) ? 3 : 0;
        if (c == 0xED)
            return cont(1, 0x80, 0x9F) && cont(2) ? 3 : 0;
        if (c == 0xF0)
            return cont(1, 0x90) && cont(2) && cont(3) ? 4 : 0;
        if (c >= 0xF1 && c <= 0xF3)
            return cont(1) && cont(2) && cont(3) ? 4 : 0;
        if (c == 0xF4)
            return cont(1, 0x80, 0x8F) && cont(2) && cont(3) ? 4 : 0;
        return 0;
    }

    bool string(Value& v, std::string* out)
    {
        ++m_pos;  // the opening quote
        for (;;) {
            if (m_pos >= m_s.size())
                return false;
            const auto c = static_cast<unsigned char>(m_s[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c >= 0x80) {
                if (const std::size_t n = utf8At(m_pos)) {
                    if (out)
                        out->append(m_s.substr(m_pos, n));
                    m_pos += n;
                } else {
                    v.utf8 = false;
                    ++m_pos;
                }
                continue;
            }
            if (c != '\\') {
                if (out)
                    out->push_back(char(c));
                ++m_pos;
                continue;
            }
            if (m_pos + 1 >= m_s.size())
                return false;
            const char e = m_s[m_pos + 1];
            static const std::string_view simple = "\"\\/bfnrt";
            static const char decoded[] = "\"\\/\b\f\n\r\t";
            if (const auto k = simple.find(e); k != std::string_view::npos) {
                if (out)
                    out->push_back(decoded[k]);
                m_pos += 2;
                continue;
            }
            unsigned code = 0;
            if (!unicodeEscape(code))
                return false;
            if (code >= 0xD800 && code <= 0xDBFF) {
                unsigned low = 0;
                const std::size_t at = m_pos;
                if (unicodeEscape(low) && low >= 0xDC00 && low <= 0xDFFF) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else {
                    m_pos = at;  // a lone high half; what follows is read on its own
                    v.surrogate = true;
                    continue;
                }
            } else if (code >= 0xDC00 && code <= 0xDFFF) {
                v.surrogate = true;
                continue;
            }
            if (out)
                append(*out, code);
        }
    }

    std::string_view m_s;
    std::size_t m_pos = 0;
};

// The members of the object whose text is `object` (a value read whole before), names decoded,
// the last of a name given twice winning, as JSON readers do.
std::map<std::string, Value> membersOf(std::string_view object)
{
    std::map<std::string, Value> members;
    Reader r(object);
    r.eat('{');
    r.space();
    if (r.eat('}'))
        return members;
    do {
        r.space();
        Value key;
        std::string name;
        r.member(key, &name);
        if (!key.utf8 || key.surrogate)
            name = "\x01";  // matches nothing looked at
        r.space();
        auto v = r.value();
        if (!v)
            std::abort();  // read whole before: cannot happen
        members[name] = *v;
        r.space();
    } while (r.eat(','));
    return members;
}

// A message object: its members by name, their offsets in the line.
struct Message {
    std::map<std::string, Value> members;
    const Value* get(const std::string& name) const
    {
        const auto it = members.find(name);
        return it == members.end() ? nullptr : &it->second;
    }
};

// What one input line must be answered with.
struct Expected {
    enum class Kind { nothing, one, batch } kind = Kind::nothing;
    bool optional = false;                      // no answer at all is right too
    std::vector<std::set<std::string>> ids;     // per answer: the ids (as written) it may carry
    std::optional<std::string> call;            // a tools/call: its id as written
    // Ids of requests this line asks for (not null), for the grammar's cross-check.
    std::vector<std::string> requested;
};

// The ids an answer to a request with the id `id` (text `raw`) may carry.
std::set<std::string> answerIds(const Value& id, std::string_view raw)
{
    if (id.type == Value::Type::string || id.type == Value::Type::number)
        return {id.utf8 ? std::string(raw) : "null"};
    if (id.type == Value::Type::null)
        return {"null"};
    // Not an id JSON-RPC allows: written back as it came, or refused with null.
    if (id.utf8)
        return {std::string(raw), "null"};
    return {"null"};
}

// The members of the object `object` of `line`.
Message messageOf(std::string_view line, const Value& object)
{
    Message m;
    m.members = membersOf(line.substr(object.begin, object.end - object.begin));
    for (auto& [name, v] : m.members) {
        v.begin += object.begin;
        v.end += object.begin;
    }
    return m;
}

bool isRequest(const Message& m)
{
    // A message with an id asks for an answer unless it is itself an answer (no method, a
    // result or an error).
    return m.get("id") && (m.get("method") || !(m.get("result") || m.get("error")));
}

// A method that is text a reader can take.
std::optional<std::string> methodName(const Message& m)
{
    const Value* method = m.get("method");
    if (!method || method->type != Value::Type::string || !method->utf8 || method->surrogate)
        return std::nullopt;
    return method->text;
}

Expected expectedFor(std::string_view line)
{
    Expected e;
    Reader r(line);
    r.skipBom();
    r.space();
    if (r.atEnd())
        return e;  // blank
    const auto top = r.value();
    r.space();
    e.kind = Expected::Kind::one;
    if (!top || !r.atEnd()) {
        e.ids = {{"null"}};  // parse error
        return e;
    }
    if (top->type == Value::Type::array) {
        // A batch: the elements that are requests, in order.
        Reader elements(line);
        elements.skipBom();
        elements.space();
        elements.eat('[');
        elements.space();
        std::vector<std::set<std::string>> ids;
        if (!elements.eat(']')) {
            do {
                elements.space();
                const auto v = elements.value();
                if (v && v->type == Value::Type::object) {
                    const Message m = messageOf(line, *v);
                    if (isRequest(m)) {
                        const Value& id = *m.get("id");
                        const std::string_view raw = line.substr(id.begin, id.end - id.begin);
                        ids.push_back(answerIds(id, raw));
                        if (id.type != Value::Type::null)
                            e.requested.emplace_back(raw);
                    }
                }
                elements.space();
            } while (elements.eat(','));
        }
        if (ids.empty()) {
            e.ids = {{"null"}};
            e.optional = true;
        } else {
            e.kind = Expected::Kind::batch;
            e.ids = std::move(ids);
        }
        return e;
    }
    if (top->type != Value::Type::object) {
        e.ids = {{"null"}};  // a scalar
        return e;
    }
    const Message m = messageOf(line, *top);
    const Value* id = m.get("id");
    if (!isRequest(m)) {
        if (id) {
            e.kind = Expected::Kind::nothing;  // a response
        } else if (m.get("method")) {
            // A notification: never answered when its method can be read; an error with the
            // id null is fine when it cannot.
            if (methodName(m)) {
                e.kind = Expected::Kind::nothing;
            } else {
                e.ids = {{"null"}};
                e.optional = true;
            }
        } else if (m.get("result") || m.get("error")) {
            e.kind = Expected::Kind::nothing;  // a response without an id
        } else {
            e.ids = {{"null"}};  // an object that is no message
        }
        return e;
    }
    const std::string_view raw = line.substr(id->begin, id->end - id->begin);
    e.ids = {answerIds(*id, raw)};
    if (id->type != Value::Type::null)
        e.requested.emplace_back(raw);
    if (methodName(m) == "tools/call")
        e.call = std::string(raw);
    return e;
}

// When the line is a cancellation, the id it names, as written.
std::optional<std::string> cancelled(std::string_view line)
{
    Reader r(line);
    r.skipBom();
    r.space();
    const auto top = r.value();
    r.space();
    if (!top || !r.atEnd() || top->type != Value::Type::object)
        return std::nullopt;
    const Message m = messageOf(line, *top);
    const Value* params = m.get("params");
    if (m.get("id") || methodName(m) != "notifications/cancelled" || !params || params->type != Value::Type::object)
        return std::nullopt;
    const Message p = messageOf(line, *params);
    const Value* requestId = p.get("requestId");
    if (!requestId)
        return std::nullopt;
    return std::string(line.substr(requestId->begin, requestId->end - requestId->begin));
}

// Two ids a cancellation may take for the same: equal as JSON values.
bool sameId(const std::string& a, const std::string& b)
{
    const auto x = vesk::parseJson(a);
    const auto y = vesk::parseJson(b);
    return x && y && *x == *y;
}

struct Line {
    std::size_t offset;
    std::string_view text;
};

// Lines as the server reads them: split at each line feed; a last line without one counts when
// it is not empty.
std::vector<Line> linesOf(std::string_view text)
{
    std::vector<Line> lines;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto lf = text.find('\n', offset);
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf;
        lines.push_back({offset, text.substr(offset, end - offset)});
        if (lf == std::string_view::npos)
            break;
        offset = lf + 1;
    }
    return lines;
}

// One answer line as written: the ids of its answers, and whether it is an array.
struct Answer {
    bool batch = false;
    std::vector<std::string> ids;
};

Answer answerOf(std::string_view line, const std::string& input, const std::string& output)
{
    Reader r(line);
    const auto top = r.value();
    if (!top || !r.atEnd())
        fail("an answer that is not JSON: " + shown(line), input, output);
    if (!top->utf8)
        fail("an answer that is not UTF-8: " + shown(line), input, output);
    auto one = [&](const Value& v) {
        if (v.type != Value::Type::object)
            fail("an answer that is not an object: " + shown(line), input, output);
        const Message m = messageOf(line, v);
        const Value* version = m.get("jsonrpc");
        const Value* id = m.get("id");
        const Value* error = m.get("error");
        if (!version || version->type != Value::Type::string || version->text != "2.0" || !id
            || bool(m.get("result")) == bool(error) || m.members.size() != 3)
            fail("not a JSON-RPC answer: " + shown(line), input, output);
        if (error) {
            const Message body = error->type == Value::Type::object ? messageOf(line, *error) : Message{};
            const Value* code = body.get("code");
            const Value* message = body.get("message");
            if (!code || code->type != Value::Type::number || !message || message->type != Value::Type::string)
                fail("an error without a code and a message: " + shown(line), input, output);
        }
        return std::string(line.substr(id->begin, id->end - id->begin));
    };
    Answer a;
    if (top->type == Value::Type::array) {
        a.batch = true;
        Reader elements(line);
        elements.eat('[');
        elements.space();
        if (elements.eat(']'))
            fail("an empty batch answer", input, output);
        do {
            elements.space();
            a.ids.push_back(one(*elements.value()));
            elements.space();
        } while (elements.eat(','));
    } else {
        a.ids.push_back(one(*top));
    }
    return a;
}

std::string describe(const Expected& e)
{
    if (e.kind == Expected::Kind::nothing)
        return "nothing";
    std::string s = e.optional ? "at most " : "";
    s += e.kind == Expected::Kind::batch ? "a batch answer with ids" : "one answer with id";
    for (const auto& ids : e.ids) {
        s += " {";
        for (const auto& id : ids)
            s += (s.back() == '{' ? "" : " | ") + id;
        s += "}";
    }
    return s;
}

bool matches(const Expected& e, const Answer& a)
{
    if ((e.kind == Expected::Kind::batch) != a.batch || e.ids.size() != a.ids.size())
        return false;
    for (std::size_t i = 0; i < a.ids.size(); ++i)
        if (!e.ids[i].count(a.ids[i]))
            return false;
    return true;
}

// Runs the server with `input` as standard input and returns what it wrote. Both are memory
// files: nothing blocks, and no thread but the server's own is needed.
std::string runServer(const std::string& input)
{
    const int in = ::memfd_create("mcp-in", MFD_CLOEXEC);
    const int out = ::memfd_create("mcp-out", MFD_CLOEXEC);
    if (in < 0 || out < 0 || ::write(in, input.data(), input.size()) != ssize_t(input.size()) || ::lseek(in, 0, SEEK_SET) != 0)
        std::abort();
    const McpServer server("00000000-0000-4000-8000-000000000000", [](const vesk::mcp::Json& request, int) {
        return ToolResult{true, "did " + request.value("tool", std::string())};
    });
    server.run(in, out);
    std::string output(std::size_t(::lseek(out, 0, SEEK_CUR)), '\0');
    if (::pread(out, output.data(), output.size(), 0) != ssize_t(output.size()))
        std::abort();
    ::close(in);
    ::close(out);
    return output;
}

// What the grammar knows of a line it wrote: the ids it asks for, by the line's offset.
using Known = std::map<std::size_t, std::vector<std::string>>;

// Runs `input` and checks the output against the reading of each line; `known` lines must be
// read as the grammar wrote them.
void check(const std::string& input, const Known& known = {})
{
    const auto lines = linesOf(input);
    std::vector<Expected> expected;
    expected.reserve(lines.size());
    for (const auto& line : lines) {
        expected.push_back(expectedFor(line.text));
        if (const auto it = known.find(line.offset); it != known.end() && it->second != expected.back().requested) {
            std::string got;
            for (const auto& id : expected.back().requested)
                got += " " + id;
            std::string want;
            for (const auto& id : it->second)
                want += " " + id;
            fail("the check reads the line at byte " + std::to_string(line.offset) + " as asking for ids [" + got
                     + " ], the grammar wrote [" + want + " ]",
                 input, "");
        }
    }
    // A tools/call named by a later cancellation may go unanswered.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto target = cancelled(lines[i].text)) {
            for (std::size_t j = 0; j < i; ++j)
                if (expected[j].call && sameId(*expected[j].call, *target))
                    expected[j].optional = true;
        }
    }

    const std::string output = runServer(input);
    if (!output.empty() && output.back() != '\n')
        fail("an answer does not end in a line feed", input, output);
    std::vector<Answer> answers;
    for (const auto& line : linesOf(output)) {
        if (line.text.empty())
            fail("an empty answer line", input, output);
        answers.push_back(answerOf(line.text, input, output));
    }

    // Answers leave in the order of the lines, at most one line per input line; optional answers
    // make more than one pairing possible, so every reachable one is followed.
    std::vector<bool> reach(answers.size() + 1, false);
    reach[0] = true;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const Expected& e = expected[i];
        if (e.kind == Expected::Kind::nothing)
            continue;
        std::vector<bool> next(answers.size() + 1, false);
        bool any = false;
        for (std::size_t j = 0; j <= answers.size(); ++j) {
            if (!reach[j])
                continue;
            if (e.optional)
                next[j] = any = true;
            if (j < answers.size() && matches(e, answers[j]))
                next[j + 1] = any = true;
        }
        if (!any) {
            // The furthest the answers got before this line.
            std::size_t j = answers.size();
            while (!reach[j])
                --j;
            const auto answerLines = linesOf(output);
            fail("input line " + std::to_string(i + 1) + " (" + shown(lines[i].text.substr(0, 300)) + ") must get "
                     + describe(e) + "; the next answer line "
                     + (j < answers.size() ? "is " + shown(answerLines[j].text.substr(0, 300)) : "is missing"),
                 input, output);
        }
        reach = std::move(next);
    }
    if (!reach[answers.size()]) {
        std::size_t j = answers.size();
        while (j > 0 && !reach[j])
            --j;
        fail("answer line " + std::to_string(j + 1) + " answers nothing that was asked", input, output);
    }
}

// ---------------------------------------------------------------------------------------------
// The grammar.

// The choices the fuzzer's bytes make.
class Choices {
public:
    Choices(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}
    bool empty() const { return m_size == 0; }
    std::uint8_t byte()
    {
        if (m_size == 0)
            return 0;
        --m_size;
        return *m_data++;
    }
    std::size_t below(std::size_t n) { return n ? byte() % n : 0; }

    // Set when a value written is not JSON text, so the line holding it is no message.
    bool invalid = false;

private:
    const std::uint8_t* m_data;
    std::size_t m_size;
};

// A string, its pieces chosen among hostile ones. Member names (`key`) are never "id" or
// "method", so that no value turns into a message of its own.
std::string stringValue(Choices& c, bool key = false)
{
    static const char* const pieces[] = {
        "plain", " ", "\\ud83d", "\\udc00", "\\ud83d\\ude00", "\\ud83d\\u0041", "\\u0041", "\\\"", "\\n", "\\/",
        "\xff", "\xed\xa0\x80", "\xc3", "\xc3\xa9", "\xf0\x9f\x98\x80", "\xf4\x90\x80\x80", "\xe0\x80",
        // Not JSON text: the line is no message.
        "\t", "\\x", "\\u12", "\x01", "\\ud83d\\",
        "id", "method",
    };
    constexpr std::size_t kValid = 17, kInvalid = 22;
    std::string s = "\"";
    for (std::size_t i = 0, n = c.below(6); i < n; ++i) {
        const std::size_t k = c.below(key ? kInvalid : std::size(pieces));
        c.invalid = c.invalid || (k >= kValid && k < kInvalid);
        s += pieces[k];
    }
    return s + "\"";
}

std::string numberValue(Choices& c)
{
    static const char* const numbers[] = {
        "0", "-1", "7", "0.5", "-0", "1e309", "-1e309", "1e-400", "1E+2", "18446744073709551616",
        "-9223372036854775809", "1.7976931348623157e308", "1.7976931348623159e308",
        // Not JSON text.
        "01", "1.", "-", ".5", "1e",
    };
    constexpr std::size_t kValid = 13;
    if (c.below(16) == 0)
        return std::string(c.below(2) ? "-" : "") + std::string(300 + c.below(200), '9');
    const std::size_t k = c.below(std::size(numbers));
    c.invalid = c.invalid || k >= kValid;
    return numbers[k];
}

std::string anyValue(Choices& c, int depth)
{
    switch (depth > 4 ? c.below(4) : c.below(8)) {
    case 0:
        return stringValue(c);
    case 1:
        return numberValue(c);
    case 2: {
        static const char* const literals[] = {"true", "false", "null", "nul", "tru"};
        const std::size_t k = c.below(std::size(literals));
        c.invalid = c.invalid || k >= 3;
        return literals[k];
    }
    case 3:
        return "{}";
    case 4: {
        std::string s = "[";
        for (std::size_t i = 0, n = c.below(4); i < n; ++i)
            s += (i ? "," : "") + anyValue(c, depth + 1);
        return s + "]";
    }
    case 5: {
        std::string s = "{";
        for (std::size_t i = 0, n = c.below(4); i < n; ++i)
            s += (i ? "," : "") + stringValue(c, true) + ":" + anyValue(c, depth + 1);
        return s + "}";
    }
    case 6: {
        const std::size_t levels = 500 + c.below(40);
        return std::string(levels, '[') + std::string(levels, ']');
    }
    default:
        return "\"" + std::string(c.below(4) << 10, 'x') + "\"";
    }
}

std::string methodValue(Choices& c)
{
    static const char* const methods[] = {
        "\"tools/call\"", "\"tools/call\"", "\"ping\"", "\"tools/list\"", "\"initialize\"", "\"resources/list\"",
        "\"Ping\"", "\"to\\u006fls/call\"", "\"pi\\ud800ng\"", "5", "null", "\"notifications/initialized\"",
    };
    return methods[c.below(std::size(methods))];
}

// One message line (without its line feed) built from the choices, with the whole-number id `id`
// when it carries one. Sets `asks` to the ids the line asks for when that is known (the line was
// not broken).
std::string message(Choices& c, long id, std::vector<long>& issued, std::optional<std::vector<std::string>>& asks)
{
    c.invalid = false;
    asks.reset();
    const std::size_t kind = c.below(16);
    if (kind == 0 && !issued.empty()) {
        // A cancellation of an earlier request.
        asks.emplace();
        return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)"
               + std::to_string(issued[c.below(issued.size())]) + "}}";
    }
    if (kind == 1) {
        // A batch (ids below zero).
        std::string s = "[";
        std::vector<std::string> elements;
        for (std::size_t i = 0, n = c.below(4); i < n; ++i) {
            if (i)
                s += ",";
            if (c.below(2)) {
                const long element = -(id * 10 + long(i) + 1);
                s += R"({"id":)" + std::to_string(element);
                if (c.below(4) == 0) {
                    s += R"(,"result":{}})";  // an answer from the client: it asks for nothing
                } else {
                    s += R"(,"method":)" + methodValue(c) + "}";
                    elements.push_back(std::to_string(element));
                }
            } else {
                s += anyValue(c, 2);
            }
        }
        s += "]";
        if (!c.invalid)
            asks = std::move(elements);
        return s;
    }
    if (kind == 2) {
        const std::string s = anyValue(c, 0);  // JSON or not, no message
        asks.emplace();
        return s;
    }
    // An object: id (or none), method, params and other members, in any order.
    std::vector<std::string> members;
    const bool hasId = c.below(5) != 0;
    if (hasId)
        members.push_back(R"("id":)" + std::to_string(id));
    const bool hasMethod = c.below(8) != 0;
    if (hasMethod)
        members.push_back(R"("method":)" + methodValue(c));
    if (c.below(3) != 0) {
        std::string params = R"({"name":)" + stringValue(c) + R"(,"arguments":)" + anyValue(c, 2);
        if (c.below(3) == 0)
            params += R"(,"protocolVersion":)" + anyValue(c, 3);
        members.push_back(R"("params":)" + (c.below(6) ? params + "}" : anyValue(c, 1)));
    }
    if (c.below(3) == 0)
        members.push_back(R"("jsonrpc":)" + (c.below(2) ? std::string("\"2.0\"") : anyValue(c, 1)));
    const bool response = c.below(8) == 0;
    if (response)
        members.push_back((c.below(2) ? R"("result":)" : R"("error":)") + anyValue(c, 1));
    for (std::size_t i = members.size(); i > 1; --i)
        std::swap(members[i - 1], members[c.below(i)]);
    std::string s = "{";
    for (std::size_t i = 0; i < members.size(); ++i)
        s += (i ? "," : "") + members[i];
    s += "}";
    bool broken = c.invalid;
    if (c.below(10) == 0) {
        // Broken afterwards: cut short, or a byte put in (which may change the id, or split
        // the line).
        if (c.below(2))
            s.resize(c.below(s.size() + 1));
        else
            s.insert(c.below(s.size() + 1), 1, static_cast<char>(c.byte()));
        broken = true;
    }
    if (hasId)
        issued.push_back(id);
    if (!broken) {
        // With an id it asks for an answer, unless it is itself an answer (no method, and a
        // result or an error).
        asks.emplace();
        if (hasId && (hasMethod || !response))
            asks->push_back(std::to_string(id));
    }
    return s;
}

void grammarInput(const std::uint8_t* data, std::size_t size)
{
    Choices c(data, size);
    std::vector<long> issued;
    std::string input;
    Known known;
    long id = 1;
    while (!c.empty() && id < 200) {
        std::optional<std::vector<std::string>> asks;
        const std::size_t offset = input.size();
        input += message(c, id, issued, asks);
        if (asks)
            known[offset] = std::move(*asks);
        if (!c.empty() || c.below(2))
            input += c.below(8) == 0 ? "\r\n" : "\n";
        ++id;
    }
    check(input, known);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        grammarInput(data + 1, size - 1);
    else
        check(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
    return 0;
}
