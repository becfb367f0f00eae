#pragma once
// The outline of one JSON-RPC message line, read as its bytes arrive and without keeping them.
//
// It checks the JSON grammar and finds, in the message (the top-level object), where its "id",
// "method" and "params" members lie, the written form of the id and the method when they are
// short, and the first value in each of them that no JSON reader here takes: a lone surrogate
// escape, a string that is not UTF-8, a number beyond the range of a double, nesting deeper than
// kJsonMaxDepth. Those are grammatical JSON, so a message holding one can still be answered by
// its id. Of a top-level array (a batch) it keeps the id of each element that asks for an
// answer: one with an id that is not itself an answer (no "method", a "result" or an "error").
//
// Memory: the container stack and the kept texts, never the line itself.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::mcp {

class MessageScanner {
public:
    enum class Shape {
        blank,   // nothing but white space
        broken,  // not JSON
        object,
        array,
        scalar,  // a string, number, true, false or null
    };

    // What no JSON reader here takes, found inside a value.
    enum class Flaw : std::uint8_t { none, surrogate, number, encoding, depth };

    struct Member {
        std::size_t begin = 0, end = 0;  // byte offsets of the value in the line
        std::string text;                // the value as written, up to kKeptText bytes
        bool whole = true;               // `text` holds all of it
        Flaw flaw = Flaw::none;          // the first one inside the value, or the first that
                                         // keeps it from being written back (see echoable)
        std::string detail;              // says what it is, e.g. "a lone surrogate escape (\ud800)"
    };

    struct Message {
        std::optional<Member> id, method, params;
        bool response = false;  // has a "result" or an "error"
    };

    // An element of a batch that asks for an answer.
    struct BatchId {
        std::string text;  // as written; empty when it cannot be written back
    };

    // Longest id or method text kept while scanning (a line in memory has all of it anyway).
    static constexpr std::size_t kKeptText = 4096;
    // Ids of batch elements kept at most.
    static constexpr std::size_t kBatchIds = 100000;

    void feed(std::string_view bytes);
    // The line has ended; the outline is complete.
    void finish();

    Shape shape() const { return m_shape; }
    // The top-level object (shape object).
    const Message& message() const { return m_message; }
    // The elements of a top-level array that ask for an answer (shape array).
    const std::vector<BatchId>& batchIds() const { return m_batchIds; }
    // True when a member's value may be written back as it came: a lone surrogate escape and a
    // large number are JSON text; text that is not UTF-8, or nesting that deep, cannot go back.
    static bool echoable(const Member& m)
    {
        return m.flaw == Flaw::none || m.flaw == Flaw::surrogate || m.flaw == Flaw::number;
    }

private:
    enum class State : std::uint8_t {
        value, valueOrClose, afterValue, keyOrClose, key, colon, done, broken,
        string, escape, unicode, lowEscape, lowU, utf8,
        minus, zero, integer, dot, fraction, exponent, exponentSign, exponentDigits,
        literal,
    };
    enum class Step { consumed, again };
    enum class Kind : std::uint8_t { other, id, method, params, response };

    Step step(unsigned char c);
    Step fail();
    Step stringByte(unsigned char c);
    Step numberByte(unsigned char c);
    bool startValue(unsigned char c);
    bool atMessage() const;
    void open(char container);
    void close();
    void valueEnded();
    void endNumber();
    void endKey();
    void flaw(Flaw kind, std::string detail);
    void keep(unsigned char c);
    void endMember();

    State m_state = State::value;
    Shape m_shape = Shape::blank;
    std::string m_stack;  // '{' or '[' per open container
    std::size_t m_offset = 0;
    std::size_t m_messageDepth = 0;  // depth of the message object's members: 1, or 2 in a batch
    std::size_t m_bom = 0;           // bytes of a byte order mark read at the start

    // Strings.
    bool m_inKey = false;
    int m_hexCount = 0;
    unsigned m_hex = 0;
    unsigned m_high = 0;  // a high surrogate escape waiting for its low half
    int m_utf8Need = 0;
    unsigned char m_utf8Low = 0x80, m_utf8High = 0xBF;
    std::string m_key;  // the raw text of a member name of the message, while short
    bool m_keyLong = false;

    // Numbers.
    std::string m_number;  // its text while short
    bool m_numberLong = false;
    long long m_intDigits = 0;       // digits before the point, from the first that is not 0
    long long m_fractionZeros = 0;   // zeros after the point before the first other digit
    bool m_nonZero = false;
    long long m_exponentValue = 0;
    bool m_exponentNegative = false;

    // Literals.
    const char* m_literal = nullptr;
    int m_literalPos = 0;

    // The message being read.
    Message m_current;
    Kind m_kind = Kind::other;  // of the member whose value comes or is being read
    bool m_pending = false;     // a member name of the message was read; its value comes next
    bool m_capturing = false;   // inside the value of an id, method or params member
    Member m_member;
    bool m_lastKept = false;    // the last byte went into m_member.text

    Message m_message;
    std::vector<BatchId> m_batchIds;
};

} // namespace vesk::mcp
