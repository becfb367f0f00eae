/*
 * Converts the planning records to and from JSON. Reading goes through small typed readers that
 * throw JsonDecodeError on a missing key or a wrong type, and the record functions combine them,
 * nested records included, so a failure abandons the record being read. Writing streams the fields
 * straight to a JsonStream without building a tree. An optional field is left out when it has no
 * value, and the readers take a missing key back as no value, so the two halves must change
 * together.
 */
#include "records/planning_json.h"

#include "common/record_text.h"
#include "common/std/json_writer.h"

// Records are built with designated initializers naming only the id, so that reading a file
// does not draw a fresh random id first; the other members keep their defaults.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cmath>
#include <limits>

namespace vesk {

using nlohmann::json;

Kanban::Kanban()
{
    static const char* const names[] = {"Backlog", "To do", "In progress", "Done"};
    columns.reserve(4);
    // The id is not named here, so its default initializer draws a fresh one for each column. The
    // loop index doubles as the colour.
    for (int i = 0; i < 4; ++i)
        columns.push_back(Column{.name = QString::fromUtf8(names[i]), .color = i});
}

// These texts are what streamJson writes and repeatFromRawValue reads back. A new enumerator needs
// its text in both functions, or events using it cannot be loaded again.
QString rawValue(CalendarEvent::Repeat repeat)
{
    switch (repeat) {
    case CalendarEvent::Repeat::daily: return QStringLiteral("daily");
    case CalendarEvent::Repeat::weekdays: return QStringLiteral("weekdays");
    case CalendarEvent::Repeat::weekly: return QStringLiteral("weekly");
    }
    // Reached only by a value that is none of the enumerators; gives a null string.
    return {};
}

std::optional<CalendarEvent::Repeat> repeatFromRawValue(const QString& raw)
{
    if (raw == QLatin1String("daily")) return CalendarEvent::Repeat::daily;
    if (raw == QLatin1String("weekdays")) return CalendarEvent::Repeat::weekdays;
    if (raw == QLatin1String("weekly")) return CalendarEvent::Repeat::weekly;
    // Left to the caller to judge; eventFromJson treats it as a decode error.
    return std::nullopt;
}

namespace json_read {

namespace {
// Being noreturn lets a reader such as integer end in a call to this without a return value.
[[noreturn]] void fail(const std::string& what) { throw JsonDecodeError(what); }
} // namespace

void expectObject(const json& value, const char* what)
{
    if (!value.is_object()) fail(std::string(what) + " is not an object");
}

void expectArray(const json& value, const char* what)
{
    if (!value.is_array()) fail(std::string(what) + " is not an array");
}

// The result refers into `object`, so it must not outlive it. A null value counts as present here
// and is left for the typed reader to reject.
const json& required(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end()) fail(std::string("missing key \"") + key + "\"");
    return *it;
}

// A missing key and an explicit null both give nullptr, so callers need one test. The pointer
// refers into `object` and shares its lifetime.
const json* optional(const json& object, const char* key)
{
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return nullptr;
    return &*it;
}

QString string(const json& value)
{
    if (!value.is_string()) fail("expected a string");
    const auto& s = value.get_ref<const std::string&>();
    // The length is passed explicitly, so a text containing a zero character is not cut short
    // there.
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

bool boolean(const json& value)
{
    if (!value.is_boolean()) fail("expected true or false");
    return value.get<bool>();
}

std::int64_t integer(const json& value)
{
    if (value.is_number_integer()) return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail("integer out of range");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_float()) {
        // Any JSON number form is accepted as long as it names a whole number in range.
        const double d = value.get<double>();
        // Converting a double outside the integer's range is undefined, so the bounds come before
        // the cast. The upper one is exclusive because 2^63 itself does not fit, while -2^63 does.
        // So 3.0 reads as 3, and 3.5 is refused.
        if (std::isfinite(d) && d == std::trunc(d) && d >= -9223372036854775808.0 && d < 9223372036854775808.0)
            return static_cast<std::int64_t>(d);
        fail("expected an integer");
    }
    fail("expected an integer");
}

double number(const json& value)
{
    if (!value.is_number()) fail("expected a number");
    return value.get<double>();
}

// Accepts just the plain form of 32 hex digits in either case with four hyphens, 36 characters in
// all. The check comes first because QUuid::fromString also takes braces and answers malformed
// text with a null id instead of an error.
QUuid uuid(const json& value)
{
    if (!value.is_string()) fail("expected a UUID string");
    const auto& s = value.get_ref<const std::string&>();
    bool ok = s.size() == 36;
    // Testing `ok` in the condition skips the loop for a wrong length and stops it at the first
    // bad character.
    for (size_t i = 0; ok && i < s.size(); ++i) {
        const char c = s[i];
        if (i == 8 || i == 13 || i == 18 || i == 23)
            ok = c == '-';
        else
            ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }
    if (!ok) fail("\"" + s + "\" is not a UUID");
    return QUuid::fromString(QLatin1String(s.data(), static_cast<qsizetype>(s.size())));
}

// Takes any JSON number, fractions included, as the date's seconds; the writers put out the same
// member.
Date date(const json& value) { return Date{number(value)}; }

std::vector<QUuid> uuids(const json& value) { return list(value, "list of ids", uuid); }

std::vector<QString> strings(const json& value) { return list(value, "list of texts", string); }

} // namespace json_read

namespace {

using namespace json_read;

// Looks up just the keys it knows, so unknown ones are ignored and will be gone when the card is
// written again. The priority is not range-checked.
Kanban::Card cardFromJson(const json& o)
{
    expectObject(o, "kanban card");
    Kanban::Card card{.id = uuid(required(o, "id"))};
    card.title = string(required(o, "title"));
    card.notes = string(required(o, "notes"));
    if (auto v = optional(o, "due")) card.due = date(*v);
    card.priority = integer(required(o, "priority"));
    card.done = boolean(required(o, "done"));
    if (auto v = optional(o, "assignee")) card.assignee = uuid(*v);
    if (auto v = optional(o, "agentNotes")) card.agentNotes = boolean(*v);
    return card;
}

Kanban::Column columnFromJson(const json& o)
{
    expectObject(o, "kanban column");
    Kanban::Column column{.id = uuid(required(o, "id"))};
    column.name = string(required(o, "name"));
    column.color = integer(required(o, "color"));
    column.cards = list(required(o, "cards"), "cards", cardFromJson);
    return column;
}

Checklist::Item itemFromJson(const json& o)
{
    expectObject(o, "checklist item");
    Checklist::Item item{.id = uuid(required(o, "id"))};
    item.text = string(required(o, "text"));
    item.done = boolean(required(o, "done"));
    if (auto v = optional(o, "byAgent")) item.byAgent = boolean(*v);
    return item;
}

} // namespace

Kanban kanbanFromJson(const json& value)
{
    expectObject(value, "kanban");
    // Handing the columns to the constructor bypasses the default board, so a stored board with no
    // columns stays empty instead of gaining the four standard ones.
    return Kanban(list(required(value, "columns"), "columns", columnFromJson));
}

Checklist checklistFromJson(const json& value)
{
    expectObject(value, "checklist");
    Checklist out;
    out.items = list(required(value, "items"), "items", itemFromJson);
    return out;
}

// The answer and its date are read independently: either may be present without the other.
AgentQuestion questionFromJson(const json& o)
{
    expectObject(o, "question");
    AgentQuestion q{.id = uuid(required(o, "id"))};
    q.from = uuid(required(o, "from"));
    q.fromTitle = string(required(o, "fromTitle"));
    q.text = string(required(o, "text"));
    if (auto v = optional(o, "options")) q.options = strings(*v);
    q.asked = date(required(o, "asked"));
    if (auto v = optional(o, "answer")) q.answer = string(*v);
    if (auto v = optional(o, "answeredAt")) q.answeredAt = date(*v);
    return q;
}

CalendarEvent eventFromJson(const json& o)
{
    expectObject(o, "event");
    CalendarEvent e{.id = uuid(required(o, "id"))};
    e.title = string(required(o, "title"));
    e.day = date(required(o, "day"));
    // No value means an all-day event, which differs from 0, a time at midnight.
    if (auto v = optional(o, "minutes")) e.minutes = integer(*v);
    e.notes = string(required(o, "notes"));
    e.color = integer(required(o, "color"));
    if (auto v = optional(o, "order")) e.order = string(*v);
    if (auto v = optional(o, "repeats")) {
        auto r = repeatFromRawValue(string(*v));
        // An unknown rule fails the whole event; dropping it would quietly turn a repeating event
        // into a single one.
        if (!r) throw JsonDecodeError("unknown repeat rule");
        e.repeats = *r;
    }
    if (auto v = optional(o, "firedAt")) e.firedAt = date(*v);
    if (auto v = optional(o, "pendingApproval")) e.pendingApproval = boolean(*v);
    if (auto v = optional(o, "missed")) e.missed = date(*v);
    if (auto v = optional(o, "byAgent")) e.byAgent = boolean(*v);
    return e;
}

// ---- Written forms: keys in ascending order ---------------------------------------------

void streamText(JsonStream& out, const QString& s) { out.string(utf8(s)); }
void streamId(JsonStream& out, const QUuid& u) { out.string(uuidText(u)); }

// The order of these calls sets the order of the keys, so a new field belongs at its alphabetical
// place, as with "cards" before "color", and not at the end.
void streamJson(JsonStream& out, const Kanban& kanban)
{
    out.beginObject();
    out.key("columns");
    out.beginArray();
    for (const auto& column : kanban.columns) {
        out.beginObject();
        out.key("cards");
        out.beginArray();
        for (const auto& card : column.cards) {
            out.beginObject();
            // The test is for presence, not for the value: a stored false is still written, so it
            // reads back as false and the card compares equal.
            if (card.agentNotes) { out.key("agentNotes"); out.boolean(*card.agentNotes); }
            if (card.assignee) { out.key("assignee"); streamId(out, *card.assignee); }
            out.key("done"); out.boolean(card.done);
            if (card.due) { out.key("due"); out.number(card.due->seconds); }
            out.key("id"); streamId(out, card.id);
            out.key("notes"); streamText(out, card.notes);
            out.key("priority"); out.integer(card.priority);
            out.key("title"); streamText(out, card.title);
            out.endObject();
        }
        out.endArray();
        out.key("color"); out.integer(column.color);
        out.key("id"); streamId(out, column.id);
        out.key("name"); streamText(out, column.name);
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

void streamJson(JsonStream& out, const Checklist& checklist)
{
    out.beginObject();
    out.key("items");
    out.beginArray();
    for (const auto& item : checklist.items) {
        out.beginObject();
        if (item.byAgent) { out.key("byAgent"); out.boolean(*item.byAgent); }
        out.key("done"); out.boolean(item.done);
        out.key("id"); streamId(out, item.id);
        out.key("text"); streamText(out, item.text);
        out.endObject();
    }
    out.endArray();
    out.endObject();
}

void streamJson(JsonStream& out, const AgentQuestion& q)
{
    out.beginObject();
    // A key that begins another sorts before it, so "answer" precedes "answeredAt", and "from"
    // precedes "fromTitle" below.
    if (q.answer) { out.key("answer"); streamText(out, *q.answer); }
    if (q.answeredAt) { out.key("answeredAt"); out.number(q.answeredAt->seconds); }
    out.key("asked"); out.number(q.asked.seconds);
    out.key("from"); streamId(out, q.from);
    out.key("fromTitle"); streamText(out, q.fromTitle);
    out.key("id"); streamId(out, q.id);
    // An empty list of options is written as an empty array, which keeps it distinct from a
    // question that has none set.
    if (q.options) {
        out.key("options");
        out.beginArray();
        for (const auto& s : *q.options) streamText(out, s);
        out.endArray();
    }
    out.key("text"); streamText(out, q.text);
    out.endObject();
}

void streamJson(JsonStream& out, const CalendarEvent& e)
{
    out.beginObject();
    if (e.byAgent) { out.key("byAgent"); out.boolean(*e.byAgent); }
    out.key("color"); out.integer(e.color);
    out.key("day"); out.number(e.day.seconds);
    if (e.firedAt) { out.key("firedAt"); out.number(e.firedAt->seconds); }
    out.key("id"); streamId(out, e.id);
    // Midnight, 0, is written like any other time because the test asks whether a value exists.
    if (e.minutes) { out.key("minutes"); out.integer(*e.minutes); }
    if (e.missed) { out.key("missed"); out.number(e.missed->seconds); }
    out.key("notes"); streamText(out, e.notes);
    if (e.order) { out.key("order"); streamText(out, *e.order); }
    if (e.pendingApproval) { out.key("pendingApproval"); out.boolean(*e.pendingApproval); }
    // Stored as text rather than as the enumerator's number, so reordering the enumerators does
    // not change the meaning of saved events.
    if (e.repeats) { out.key("repeats"); streamText(out, rawValue(*e.repeats)); }
    out.key("title"); streamText(out, e.title);
    out.endObject();
}

} // namespace vesk
