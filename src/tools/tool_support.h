#pragma once
// Small readers and texts the tool families share; not for use outside src/tools.
#include <QString>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>

class QUuid;

namespace vesk {
class BoardDocument;
struct Checklist;
}

namespace vesk::AgentTools {

// Whether `tool` is the tool named `name`.
bool isTool(const QString& tool, std::string_view name);
// "claude", "codex", "gemini": the agent consoles.
bool isAgentKind(const QString& kind);
// A tab or any space separator.
bool isSpaceOrTab(QChar c);
// An optional sign and decimal digits, nothing else; out of range: the nearest 64-bit limit.
std::optional<long long> decimalInteger(const QString& text);
// A JSON number that holds a whole value.
std::optional<double> wholeNumber(const nlohmann::json& value);
QString decimalText(double d);
// The 0-based position of the 1-based `n` among `count`, or nothing.
std::optional<int> positionOf(long long n, std::size_t count);
// The argument `key` of an object, or null.
const nlohmann::json* arg(const nlohmann::json& args, const char* key);
// «text»
QString guillemets(const QString& text);
int doneCount(const Checklist& c);
// Whether the transaction `document` is running (a batch of calls) has changed the tile `id`
// already; false outside one.
bool writtenInThisBatch(BoardDocument& document, const QUuid& id);

} // namespace vesk::AgentTools
