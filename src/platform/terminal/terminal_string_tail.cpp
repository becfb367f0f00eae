/*
 * Splits what is read into bytes to parse now and a tail to hold. StringTail::take() puts the held
 * bytes before the new ones, looks for an open string first and for an unfinished UTF-8 sequence
 * only if there is none, and keeps what it finds for the next call.
 */
#include "platform/terminal/terminal_string_tail.h"

#include <cstring>
#include <string_view>

namespace vesk::term {

size_t openStringTail(const char* p, size_t n, size_t maxHeld)
{
    const void* found = memrchr(p, 0x1b, n);
    if (!found)
        return 0;
    const size_t pos = size_t(static_cast<const char*>(found) - p);
    auto opensString = [&](size_t at, size_t end) {
        const char kind = p[at + 1];
        if (kind == ']')
            return std::memchr(p + at, 0x07, end - at) == nullptr;
        return kind == 'P';
    };
    if (pos + 1 == n) {
        // A lone ESC may begin the terminator of a string opened earlier.
        if (pos > 0) {
            const void* prev = memrchr(p, 0x1b, pos);
            if (prev) {
                const size_t at = size_t(static_cast<const char*>(prev) - p);
                if (at + 1 < pos && opensString(at, pos) && n - at <= maxHeld)
                    return n - at;
            }
        }
        return 1;
    }
    if (opensString(pos, n) && n - pos <= maxHeld)
        return n - pos;
    return 0;
}

size_t openUtf8Tail(const char* p, size_t n)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    for (size_t back = 1; back <= 4 && back <= n; ++back) {
        const unsigned char c = b[n - back];
        if ((c & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for the lead
        // Bytes the lead asks for: a read ending in E2 82 has need 3 at back 2, so 2 bytes are
        // held.
        const size_t need = c >= 0xF0 && c <= 0xF7 ? 4 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xC0 && c <= 0xDF ? 2 : 1;
        return need > back ? back : 0;
    }
    return 0;
}

std::string_view StringTail::take(const char* data, size_t length, size_t maxHeld)
{
    const char* p = data;
    size_t n = length;
    if (!m_held.empty()) {
        // Copied out first, since m_held is refilled below while p still points into m_joined.
        m_joined.assign(m_held);
        m_joined.append(data, length);
        m_held.clear();
        p = m_joined.data();
        n = m_joined.size();
    }
    size_t tail = openStringTail(p, n, maxHeld);
    if (tail == 0)
        tail = openUtf8Tail(p, n);
    if (tail > 0) {
        m_held.assign(p + n - tail, tail);
        n -= tail;
    }
    return { p, n };
}

} // namespace vesk::term
