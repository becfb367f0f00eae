#include "common/record_text.h"

#include <cstdint>

namespace vesk {

std::string uuidText(const QUuid& id)
{
    // Formatted by hand: this runs for every id of every save.
    static const char hex[] = "0123456789ABCDEF";
    std::string out(36, '-');
    size_t pos = 0;
    auto put = [&](std::uint64_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i)
            out[pos++] = hex[(value >> (i * 4)) & 0xF];
    };
    put(id.data1, 8);
    ++pos;
    put(id.data2, 4);
    ++pos;
    put(id.data3, 4);
    ++pos;
    put((std::uint64_t(id.data4[0]) << 8) | id.data4[1], 4);
    ++pos;
    for (int i = 2; i < 8; ++i)
        put(id.data4[i], 2);
    return out;
}

std::string utf8(const QString& text)
{
    // Most texts are ASCII; those skip the intermediate byte array.
    const qsizetype n = text.size();
    const QChar* data = text.constData();
    std::string out;
    out.resize(static_cast<size_t>(n));
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = data[i].unicode();
        if (c >= 0x80) {
            const QByteArray bytes = text.toUtf8();
            return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
        }
        out[static_cast<size_t>(i)] = static_cast<char>(c);
    }
    return out;
}

} // namespace vesk
