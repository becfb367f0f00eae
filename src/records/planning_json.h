#pragma once
// The JSON form of the planning payloads, and the strict readers every record stored in the
// board file shares.
#include "common/date.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vesk {

// ---- JSON form -------------------------------------------------------------------------
//
// Writing goes straight into a JsonStream (dates and coordinates as doubles; a non-finite
// double fails the stream). Reading is strict: a missing required key, a
// value of the wrong type, a malformed UUID or an unknown repeat rule throws
// JsonDecodeError; null counts as absent for optional fields; unknown keys are ignored.

struct JsonDecodeError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class JsonStream;
// A text, and a UUID in its canonical form, as JSON strings.
void streamText(JsonStream& out, const QString& text);
void streamId(JsonStream& out, const QUuid& id);

// Writes one payload (keys in ascending order).
void streamJson(JsonStream& out, const Kanban& kanban);
void streamJson(JsonStream& out, const Checklist& checklist);
void streamJson(JsonStream& out, const AgentQuestion& question);
void streamJson(JsonStream& out, const CalendarEvent& event);


Kanban kanbanFromJson(const nlohmann::json& value);
Checklist checklistFromJson(const nlohmann::json& value);
AgentQuestion questionFromJson(const nlohmann::json& value);
CalendarEvent eventFromJson(const nlohmann::json& value);

// Strict readers of single values, shared by every record stored in the board file.
namespace json_read {
// The member `key` of `object`; throws when it is missing. `object` must be an object.
const nlohmann::json& required(const nlohmann::json& object, const char* key);
// The member `key`, or nullptr when it is missing or null.
const nlohmann::json* optional(const nlohmann::json& object, const char* key);
void expectObject(const nlohmann::json& value, const char* what);
void expectArray(const nlohmann::json& value, const char* what);
QString string(const nlohmann::json& value);
bool boolean(const nlohmann::json& value);
std::int64_t integer(const nlohmann::json& value);  // also an integral float in range
double number(const nlohmann::json& value);
QUuid uuid(const nlohmann::json& value);           // 36 characters, either case
Date date(const nlohmann::json& value);
std::vector<QUuid> uuids(const nlohmann::json& value);
std::vector<QString> strings(const nlohmann::json& value);

// Every element of the array `value`, each read by `readOne`; `what` names the array when it
// is not one.
template <class F>
auto list(const nlohmann::json& value, const char* what, F&& readOne)
{
    expectArray(value, what);
    std::vector<std::decay_t<std::invoke_result_t<F&, const nlohmann::json&>>> out;
    out.reserve(value.size());
    for (const auto& element : value)
        out.push_back(readOne(element));
    return out;
}
} // namespace json_read

} // namespace vesk
