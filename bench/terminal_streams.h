#pragma once
// The output streams the terminal benches feed (short `seq` lines, base64 lines) and the
// model's own rate on them, fed in the slices the session reads.
#include "platform/terminal/terminal_model.h"

#include <QElapsedTimer>

#include <algorithm>
#include <random>
#include <string>

namespace vesk::bench {

constexpr size_t TerminalSlice = 64 * 1024;

// `seq` output of at least `bytes`, as the pseudo-terminal passes it on (LF turned into CR LF).
inline std::string seqStream(size_t bytes)
{
    std::string s;
    s.reserve(bytes + 32);
    for (unsigned long i = 1; s.size() < bytes; ++i)
        s += std::to_string(i) + "\r\n";
    return s;
}

// Random base64 lines of `lineLength` characters, at least `bytes`, each ended by CR LF.
inline std::string base64Stream(size_t bytes, size_t lineLength)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::mt19937 rng(42);
    std::string s;
    s.reserve(bytes + lineLength + 2);
    while (s.size() < bytes) {
        for (size_t i = 0; i < lineLength; ++i)
            s += alphabet[rng() % 64];
        s += "\r\n";
    }
    return s;
}

// The model's MB/s on `data` at the given size, the best of two runs.
inline double modelRate(const std::string& data, int cols, int rows)
{
    double best = 0;
    for (int run = 0; run < 2; ++run) {
        TerminalModel model(cols, rows);
        QElapsedTimer t;
        t.start();
        for (size_t at = 0; at < data.size(); at += TerminalSlice)
            model.feed(data.data() + at, std::min(TerminalSlice, data.size() - at));
        best = std::max(best, double(data.size()) / 1e6 / (double(t.nsecsElapsed()) / 1e9));
    }
    return best;
}

} // namespace vesk::bench
