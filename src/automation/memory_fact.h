#pragma once
// One project-memory fact (an id, one of six kinds, one sentence) and its JSON form.
#include <QString>
#include <QUuid>

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

struct Fact {
    enum class Kind { architecture, structure, commands, conventions, gotchas, context };

    QUuid id = QUuid::createUuid();
    Kind kind = Kind::context;
    QString text;

    friend bool operator==(const Fact&, const Fact&) = default;
};

namespace FactKinds {

// The six kinds in their fixed order.
const std::array<Fact::Kind, 6>& all();
QString rawValue(Fact::Kind kind);   // "architecture", ...
QString title(Fact::Kind kind);      // "Architecture", ...
// The kind with exactly that raw value (case-sensitive).
std::optional<Fact::Kind> fromRawValue(const QString& raw);

} // namespace FactKinds

namespace FactJson {

// One JSON array of {"id", "kind", "text"} objects in list order, ids upper case, keys in
// that order, not pretty-printed.
std::string encode(const std::vector<Fact>& facts);
// The facts of such an array; nothing when the text is not one, or when any element lacks a
// key, has a value of the wrong type, an id that is no UUID or a kind outside the six.
std::optional<std::vector<Fact>> decode(std::string_view text);

} // namespace FactJson

} // namespace vesk
