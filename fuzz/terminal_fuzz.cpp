// The terminal's input path under random and grammar-shaped byte streams: the guard, the parser's
// state layer and the model's screen, fed as a console feeds them.
//
// The first byte picks the shape: raw bytes, or a stream of control sequences built from the
// input (many parameters, long numbers, leaders, intermediates, controls and escapes inside,
// strings, repeats, device queries, floods of whole lines). Each stream goes through one model in
// one feed and through a second one byte at a time; both must leave the same screen when what
// reaches the parser does not depend on where its writes begin (see splitInvariant). What the
// guard passes on is checked to stay within the parser's limits, and not to depend on how the
// stream was split.
#include "platform/terminal/terminal_input_guard.h"
#include "platform/terminal/terminal_model.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QObject>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace vesk;

namespace {

constexpr size_t MaxStream = 8192;

void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "terminal fuzz: %s: %s\n", what, detail.c_str());
    std::abort();
}

std::string number(FuzzedDataProvider& in)
{
    static const char* const interesting[] = {
        "0", "1", "2", "3", "4", "5", "7", "38", "48", "58", "6", "9", "25", "47", "69", "1000", "1004",
        "1006", "1049", "2004", "255", "256", "32767", "32768", "65535", "65536", "2147483647",
        "2147483648", "4294967295", "4294967296", "99999999999999999999999999",
    };
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        return "";
    case 1:
        return std::to_string(in.ConsumeIntegralInRange(0, 300));
    case 2:
        return in.PickValueInArray(interesting);
    default:
        return std::string(size_t(in.ConsumeIntegralInRange(1, 40)), char('0' + in.ConsumeIntegralInRange(0, 9)));
    }
}

void controlSequence(FuzzedDataProvider& in, std::string& s)
{
    s += in.ConsumeIntegralInRange(0, 15) == 0 ? "\x1b\x1b[" : "\x1b[";
    static const char leaders[] = "?><=";
    for (int i = in.ConsumeIntegralInRange(0, 8) - 5; i > 0; --i)
        s += leaders[in.ConsumeIntegralInRange(0, 3)];
    const int params = in.ConsumeIntegralInRange(0, 48);
    for (int i = 0; i < params; ++i) {
        if (i > 0)
            s += in.ConsumeIntegralInRange(0, 5) == 0 ? ':' : ';';
        s += number(in);
        if (in.ConsumeIntegralInRange(0, 40) == 0) {
            // Something inside the sequence: a control, a new escape, a cancel, a stray byte.
            static const char* const inside[] = { "\n", "\r", "\x07", "\x08", "\x1b", "\x18", "\x1a", "\x7f",
                                                  "\xc3", "\x9b", "?", " " };
            s += in.PickValueInArray(inside);
        }
    }
    static const char intermediates[] = " !\"#$%&'()*+,-./";
    for (int i = in.ConsumeIntegralInRange(0, 10) - 7; i > 0; --i)
        s += intermediates[in.ConsumeIntegralInRange(0, 15)];
    static const char finals[] = "@ABCDEFGHIJKLMPSTXZ`abcdefghilmnpqrstuxz{|}~";
    if (in.ConsumeBool())
        s += finals[in.ConsumeIntegralInRange<size_t>(0, sizeof finals - 2)];
    else
        s += char(in.ConsumeIntegralInRange(0x40, 0x7e));
}

void string(FuzzedDataProvider& in, std::string& s)
{
    static const char* const starts[] = { "\x1b]0;", "\x1b]2;", "\x1b]52;c;", "\x1b]8;;", "\x1b]",
                                          "\x1bP$q", "\x1bP", "\x1bP1$r", "\x1b_", "\x1b^", "\x1bX" };
    s += in.PickValueInArray(starts);
    static const char* const bodies[] = { "m", " q", "\"q", "r", "s", "title", ";", "\xe2\x94\x80", "\x1b[",
                                          "\x07", "\x9c", "\x1b\\", "a;b;c;d;e;f;g;h;i;j;k;l;m;n;o;p;q;r;s" };
    const int parts = in.ConsumeIntegralInRange(0, 24);
    for (int i = 0; i < parts; ++i)
        s += in.ConsumeBool() ? std::string(in.PickValueInArray(bodies))
                              : std::string(size_t(in.ConsumeIntegralInRange(0, 300)), 'x');
    static const char* const ends[] = { "\x07", "\x1b\\", "", "\x18", "\x1b" };
    s += in.PickValueInArray(ends);
}

std::string grammar(FuzzedDataProvider& in)
{
    std::string s;
    while (in.remaining_bytes() > 0 && s.size() < MaxStream) {
        switch (in.ConsumeIntegralInRange(0, 10)) {
        case 0:
            s += std::string(size_t(in.ConsumeIntegralInRange(0, 30)), char(in.ConsumeIntegralInRange(0x20, 0x7e)));
            break;
        case 1: {
            static const char* const text[] = { "\xc3\xa9", "\xe4\xb8\xad", "\xcc\x81", "\xf0\x9f\x98\x80",
                                                "\xe2\x80\x8b", "\xc3", "\xff", "\xe2\x94", "\xef\xbb\xbf" };
            s += in.PickValueInArray(text);
            break;
        }
        case 2:
        case 3:
            controlSequence(in, s);
            break;
        case 4:
            string(in, s);
            break;
        case 5: {
            s += '\x1b';
            static const char intermediates[] = " #%()*+-./";
            for (int i = in.ConsumeIntegralInRange(0, 6) - 3; i > 0; --i)
                s += intermediates[in.ConsumeIntegralInRange(0, 9)];
            s += char(in.ConsumeIntegralInRange(0x30, 0x7e));
            break;
        }
        case 6:
            s += char(in.ConsumeIntegralInRange(0, 31));
            break;
        case 7:
            s += in.ConsumeBytesAsString(size_t(in.ConsumeIntegralInRange(1, 8)));
            break;
        case 8:
            s += "\x1b[" + number(in) + "b";
            break;
        case 10:
            // Whole lines, as a flood of output brings them.
            for (int i = in.ConsumeIntegralInRange(1, 40); i > 0; --i)
                s += std::string(size_t(in.ConsumeIntegralInRange(0, 130)), char(in.ConsumeIntegralInRange(0x20, 0x7e)))
                    + "\r\n";
            break;
        default: {
            static const char* const queries[] = { "\x1b[c", "\x1b[>c", "\x1b[5n", "\x1b[6n", "\x1b[?6n",
                                                   "\x1b[18t", "\x1b[?1$p", "\x1b[4$p", "\x1bP$qm\x1b\\",
                                                   "\x1bP$q r\x1b\\", "\x1b[?1049h", "\x1b[?1049l",
                                                   "\033c", "\x1b[!p", "\x1b[?69h\x1b[5;10s", "\x1b[?6h",
                                                   "\x1b[4h", "\x1b#8", "\x1b(0", "\x1b)0\x0e", "\x1b[?3h" };
            s += in.PickValueInArray(queries);
            break;
        }
        }
    }
    return s;
}

// Every control sequence the guard passes on is within the parser's limits.
void checkGuarded(const std::string& out)
{
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t params = 1;
        size_t digits = 0;
        for (size_t i = at + 2; i < out.size(); ++i) {
            const char c = out[i];
            if (c >= '0' && c <= '9') {
                if (++digits > 5)
                    fail("a parameter too long", out.substr(at, 64));
            } else if (c == ';' || c == ':') {
                ++params;
                digits = 0;
            } else if (!(c >= '<' && c <= '?')) {
                break;
            }
        }
        if (params > term::InputGuard::MaxArgs)
            fail("too many parameters", out.substr(at, 64));
    }
}

// Whether the screen must not depend on how `s` is split into writes. The parser decodes a
// write by its first byte (UTF-8 when it is past ASCII, else through the character set in GL),
// decodes broken UTF-8 and attaches combining marks differently depending on where its writes
// begin; so only an ASCII stream that neither designates nor shifts character sets must leave the
// same screen however it is split.
bool splitInvariant(const std::string& s)
{
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80 || c == 0x0e || c == 0x0f)
            return false;
        if (c == 0x1b && i + 1 < s.size() && s[i + 1] != 0 && std::strchr("()*+-./nNoO|}~", s[i + 1]))
            return false;
    }
    return true;
}

struct Console {
    TerminalModel model;
    QByteArray replies;
    Console(int cols, int rows)
        : model(cols, rows)
    {
        QObject::connect(&model, &TerminalModel::output, [this](const QByteArray& b) { replies += b; });
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    FuzzedDataProvider in(data, size);
    const int cols = in.ConsumeIntegralInRange(1, 120);
    const int rows = in.ConsumeIntegralInRange(1, 50);
    const bool shaped = in.ConsumeBool();
    const std::string stream = shaped ? grammar(in) : in.ConsumeBytesAsString(MaxStream);

    if (std::getenv("VESK_FUZZ_DUMP")) // the stream an input stands for, to look at a finding
        std::fwrite(stream.data(), 1, stream.size(), stderr);

    std::string whole;
    term::InputGuard guard;
    guard.filter(stream.data(), stream.size(), whole);
    checkGuarded(whole);
    std::string split;
    term::InputGuard byteGuard;
    for (char c : stream)
        byteGuard.filter(&c, 1, split);
    if (split != whole)
        fail("the guard's output depends on how the stream is split", stream.substr(0, 64));

    Console one(cols, rows);
    one.model.feed(stream.data(), stream.size());
    Console bytewise(cols, rows);
    for (char c : stream)
        bytewise.model.feed(&c, 1);
    if (splitInvariant(whole) && one.model.visibleLines() != bytewise.model.visibleLines()) {
        const auto show = [](const char* what, const TerminalModel& m) {
            std::fprintf(stderr, "%s:\n", what);
            for (const QString& line : m.visibleLines())
                std::fprintf(stderr, "|%s|\n", line.toUtf8().constData());
        };
        show("fed whole", one.model);
        show("fed byte by byte", bytewise.model);
        fail("the screen depends on how the stream is split", stream.substr(0, 64));
    }
    return 0;
}
