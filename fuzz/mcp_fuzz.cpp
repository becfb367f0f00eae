// Fuzzes vesk-mcp's input path: bytes go through a pipe into McpServer::run, as standard input
// does, so the line reader, the message scanner and the JSON-RPC dispatch all see them; tool calls
// go to a stub application that answers at once. Checks that every request with an id gets
// exactly one answer (at most one when a cancellation may name it), that nothing else is
// answered, and that every answer is one line of JSON.
//
// The first byte picks the mode: the rest as raw input lines, or the rest as choices for
// messages built from a grammar of hostile values (lone surrogate escapes, numbers beyond a
// double, text that is not UTF-8, deep nesting, broken syntax, batches, cancellations).
#include "common/std/json_parse.h"
#include "mcp/mcp_server.h"
#include "mcp/message_scanner.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace {

using vesk::mcp::McpServer;
using vesk::mcp::MessageScanner;
using vesk::mcp::ToolResult;
using Json = nlohmann::json;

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
    return out;
}

[[noreturn]] void fail(const std::string& why, const std::string& input, const std::string& output)
{
    std::fprintf(stderr, "fuzz_mcp: %s\n--- input (%zu bytes)\n%s\n--- output\n%s\n", why.c_str(), input.size(),
                 shown(input).c_str(), shown(output).c_str());
    std::abort();
}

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

// What the input asks of vesk-mcp, by the ids the grammar gave out.
struct Expectation {
    std::map<long, int> certain;  // requests that must be answered once each
    std::map<long, int> maybe;    // requests that may go unanswered: broken lines, cancelled calls
};

// One message line (without its line feed) built from the choices, with the whole-number id `id`
// when it carries one. Records what must be answered.
std::string message(Choices& c, long id, Expectation& expect, std::vector<long>& issued)
{
    c.invalid = false;
    const std::size_t kind = c.below(16);
    if (kind == 0 && !issued.empty()) {
        // A cancellation of an earlier request: it may or may not still be answered.
        const long target = issued[c.below(issued.size())];
        if (auto it = expect.certain.find(target); it != expect.certain.end()) {
            expect.maybe[target] += it->second;
            expect.certain.erase(it);
        }
        return R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":)" + std::to_string(target)
               + "}}";
    }
    if (kind == 1) {
        // A batch: each element with an id is answered inside one array (ids below zero).
        std::string s = "[";
        std::vector<long> elements;
        for (std::size_t i = 0, n = c.below(4); i < n; ++i) {
            if (i)
                s += ",";
            if (c.below(2)) {
                const long element = -(id * 10 + long(i) + 1);
                s += R"({"id":)" + std::to_string(element) + R"(,"method":)" + methodValue(c) + "}";
                elements.push_back(element);
            } else {
                s += anyValue(c, 2);
            }
        }
        s += "]";
        for (const long e : elements)
            ++(c.invalid ? expect.maybe : expect.certain)[e];
        return s;
    }
    if (kind == 2)
        return anyValue(c, 0);  // JSON or not, no message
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
        // Broken afterwards: cut short, or a byte put in.
        if (c.below(2))
            s.resize(c.below(s.size() + 1));
        else
            s.insert(c.below(s.size() + 1), 1, static_cast<char>(c.byte()));
        broken = true;
    }
    // Everything with an id is answered but an answer from the client (no method, a result or
    // an error); a line broken afterwards may have become anything.
    if (hasId && (broken || hasMethod || !response)) {
        ++(broken ? expect.maybe : expect.certain)[id];
        issued.push_back(id);
    }
    return s;
}

// The ids of the requests in `line` when a JSON reader takes it whole: a request is an object
// with a text "method" and an "id".
std::optional<Json> requestId(std::string_view line)
{
    const auto parsed = vesk::parseJson(line);
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const auto method = parsed->find("method");
    const auto id = parsed->find("id");
    if (method == parsed->end() || !method->is_string() || id == parsed->end())
        return std::nullopt;
    return *id;
}

std::vector<std::string_view> linesOf(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto lf = text.find('\n');
        lines.push_back(text.substr(0, lf));
        if (lf == std::string_view::npos)
            break;
        text.remove_prefix(lf + 1);
    }
    return lines;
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

// Counts the answers by id; checks each is one line of JSON. Ids that are not whole numbers
// (raw input may use any) are counted under their written form.
std::map<std::string, int> answersOf(const std::string& input, const std::string& output, bool strict)
{
    std::map<std::string, int> answered;
    if (!output.empty() && output.back() != '\n')
        fail("an answer does not end in a line feed", input, output);
    for (const auto line : linesOf(output)) {
        if (line.empty())
            fail("an empty answer line", input, output);
        const auto parsed = vesk::parseJson(line);
        if (!parsed) {
            // An id written back as it came may hold a lone surrogate escape or a number beyond a
            // double: JSON text all the same.
            MessageScanner scan;
            scan.feed(line);
            scan.finish();
            if (strict || scan.shape() == MessageScanner::Shape::broken || scan.shape() == MessageScanner::Shape::scalar)
                fail("an answer that is not JSON: " + std::string(line), input, output);
            continue;
        }
        auto count = [&](const Json& answer) {
            if (!answer.is_object() || answer.value("jsonrpc", "") != "2.0" || !answer.contains("id")
                || (answer.contains("result") == answer.contains("error")))
                fail("not a JSON-RPC answer: " + answer.dump(), input, output);
            ++answered[answer["id"].dump()];
        };
        if (parsed->is_array()) {
            if (parsed->empty())
                fail("an empty batch answer", input, output);
            for (const auto& element : *parsed)
                count(element);
        } else {
            count(*parsed);
        }
    }
    return answered;
}

void check(const std::string& input, const std::string& output, const std::map<std::string, int>& certain,
           const std::map<std::string, int>& maybe, bool strict)
{
    const auto answered = answersOf(input, output, strict);
    auto get = [](const std::map<std::string, int>& m, const std::string& k) {
        const auto it = m.find(k);
        return it == m.end() ? 0 : it->second;
    };
    for (const auto& [id, n] : certain) {
        const int got = get(answered, id);
        if (got < n || got > n + get(maybe, id))
            fail("request " + id + " answered " + std::to_string(got) + " times, not " + std::to_string(n), input, output);
    }
    for (const auto& [id, got] : answered) {
        if (id == "null")
            continue;  // lines whose id could not be read
        if (got > get(certain, id) + get(maybe, id))
            fail("id " + id + " answered " + std::to_string(got) + " times", input, output);
    }
}

void rawInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    // A line a JSON reader takes whole as a request must be answered; a line it does not take
    // may still be read (and a cancellation may hide in it), so other ids may be answered once
    // per line that mentions them.
    std::map<std::string, int> certain, maybe;
    bool mayCancel = false;
    for (const auto line : linesOf(input)) {
        if (line.find("cancel") != std::string_view::npos || line.find('\\') != std::string_view::npos)
            mayCancel = true;
        if (const auto id = requestId(line))
            ++certain[id->dump()];
    }
    // Any id in the output that the reader could not see comes from a line it did not take; at
    // most one answer per line.
    const auto lines = linesOf(input);
    for (const auto& [id, n] : certain)
        maybe[id] = int(lines.size());
    if (mayCancel) {
        for (auto& [id, n] : certain)
            n = 0;
    }
    const std::string output = runServer(input);
    if (linesOf(output).size() > lines.size())
        fail("more answer lines than input lines", input, output);
    // Ids the strict reader never saw: anything goes as long as each answer is JSON.
    auto answered = answersOf(input, output, false);
    for (const auto& [id, got] : answered)
        if (!certain.count(id))
            maybe[id] = got;
    check(input, output, certain, maybe, false);
}

void grammarInput(const std::uint8_t* data, std::size_t size)
{
    Choices c(data, size);
    Expectation expect;
    std::vector<long> issued;
    std::string input;
    long id = 1;
    while (!c.empty() && id < 200) {
        input += message(c, id, expect, issued);
        if (!c.empty() || c.below(2))
            input += c.below(8) == 0 ? "\r\n" : "\n";
        ++id;
    }
    std::map<std::string, int> certain, maybe;
    for (const auto& [k, n] : expect.certain)
        certain[std::to_string(k)] = n;
    for (const auto& [k, n] : expect.maybe)
        maybe[std::to_string(k)] = n;
    const std::string output = runServer(input);
    check(input, output, certain, maybe, true);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    if (data[0] & 1)
        grammarInput(data + 1, size - 1);
    else
        rawInput(data + 1, size - 1);
    return 0;
}
