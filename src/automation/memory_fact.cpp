/*
 * Maps the fact kinds to the lower-case names used in stored JSON and in prompts, and turns lists
 * of facts into JSON text and back. The raw names are defined in one place, from which both the
 * display titles and the reverse lookup are derived, so encoding and decoding cannot drift apart.
 * Decoding is all or nothing: one bad element discards the whole array, so a caller does not get a
 * shortened list that it might save over the full one.
 */
#include "automation/memory_fact.h"

#include "common/std/json_parse.h"

#include <nlohmann/json.hpp>

namespace vesk {

namespace FactKinds {

const std::array<Fact::Kind, 6>& all()
{
    using K = Fact::Kind;
    static const std::array<K, 6> kinds = {K::architecture, K::structure, K::commands,
                                           K::conventions, K::gotchas, K::context};
    return kinds;
}

QString rawValue(Fact::Kind kind)
{
    switch (kind) {
    case Fact::Kind::architecture: return QStringLiteral("architecture");
    case Fact::Kind::structure: return QStringLiteral("structure");
    case Fact::Kind::commands: return QStringLiteral("commands");
    case Fact::Kind::conventions: return QStringLiteral("conventions");
    case Fact::Kind::gotchas: return QStringLiteral("gotchas");
    // Leaves the switch so that the return below also covers a value outside the enum.
    case Fact::Kind::context: break;
    }
    return QStringLiteral("context");
}

QString title(Fact::Kind kind)
{
    // raw[0] relies on rawValue returning a non-empty string for every input.
    QString raw = rawValue(kind);
    raw[0] = raw[0].toUpper();
    return raw;
}

std::optional<Fact::Kind> fromRawValue(const QString& raw)
{
    // Searches all(), so a kind missing from that array would be written by encode but refused by
    // decode.
    for (Fact::Kind k : all())
        if (rawValue(k) == raw)
            return k;
    return std::nullopt;
}

} // namespace FactKinds

namespace FactJson {

std::string encode(const std::vector<Fact>& facts)
{
    // Written by hand: the keys stay in the order id, kind, text.
    std::string out = "[";
    bool first = true;
    for (const Fact& f : facts) {
        if (!first)
            out += ',';
        first = false;
        out += "{\"id\":";
        out += nlohmann::json(f.id.toString(QUuid::WithoutBraces).toUpper().toStdString()).dump();
        out += ",\"kind\":";
        out += nlohmann::json(FactKinds::rawValue(f.kind).toStdString()).dump();
        out += ",\"text\":";
        // By default dump throws on invalid UTF-8; the replace handler puts U+FFFD there instead,
        // so free text cannot make the encoding fail.
        out += nlohmann::json(f.text.toStdString()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += '}';
    }
    out += ']';
    return out;
}

std::optional<std::vector<Fact>> decode(std::string_view text)
{
    const auto json = parseJson(text);
    if (!json || !json->is_array())
        return std::nullopt;
    std::vector<Fact> facts;
    facts.reserve(json->size());
    for (const auto& item : *json) {
        if (!item.is_object())
            return std::nullopt;
        const auto id = item.find("id");
        const auto kind = item.find("kind");
        const auto body = item.find("text");
        if (id == item.end() || kind == item.end() || body == item.end() || !id->is_string() ||
            !kind->is_string() || !body->is_string())
            return std::nullopt;
        const QString idText = QString::fromStdString(id->get<std::string>());
        // Text that cannot be parsed gives the null id, so the check below compares the text
        // itself to tell that from a genuine nil id.
        const QUuid uuid = QUuid::fromString(idText);
        // Only the 36-character form: no braces, nothing around it (the nil id is one too).
        if (idText.size() != 36 || (uuid.isNull() && idText != QLatin1String("00000000-0000-0000-0000-000000000000")))
            return std::nullopt;
        const auto k = FactKinds::fromRawValue(QString::fromStdString(kind->get<std::string>()));
        if (!k)
            return std::nullopt;
        facts.push_back(Fact{uuid, *k, QString::fromStdString(body->get<std::string>())});
    }
    return facts;
}

} // namespace FactJson

} // namespace vesk
