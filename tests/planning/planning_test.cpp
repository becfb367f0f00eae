/*
 * Checks how kanban boards, checklists, agent questions and calendar events are read from JSON,
 * written to the board file's form and compared. Small builders give one readable JSON object
 * each, and the reading cases change one field of it to see whether the reader accepts the result.
 * For the way back, a value goes through the stream writer into text, the text is parsed, and the
 * reader's result must equal the value. The equality tests matter to the round trip, since a field
 * that comparison overlooked could be lost there unnoticed.
 */
#include "common/std/json_writer.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"
#include "records/planning_json.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>

using namespace vesk;
using nlohmann::json;

namespace {

// The letters are lower-case, which lets the round-trip test see that ids are written upper-case.
// One id serves for cards, columns and senders alike, so these payloads say nothing about ids
// being unique.
const char* const kId = "6f1c2d3e-4a5b-4c6d-8e7f-9a0b1c2d3e4f";

// Only `due` and `assignee` style optionals are left out. `notes` is empty yet present, because a
// card without the key is refused.
json card() { return {{"id", kId}, {"title", "Write docs"}, {"notes", ""}, {"priority", 2}, {"done", false}}; }
json item() { return {{"id", kId}, {"text", "ship"}, {"done", true}}; }
json question()
{
    return {{"id", kId}, {"from", kId}, {"fromTitle", "Claude 1"}, {"text", "which?"}, {"asked", 12.5}};
}
json event()
{
    return {{"id", kId}, {"title", "standup"}, {"day", 7e8}, {"notes", ""}, {"color", 1}};
}
json kanbanWith(const json& c)
{
    // nlohmann turns a braced list of string-keyed pairs into an object and any other braced list
    // into an array. The extra braces therefore make `columns` and `cards` arrays of one element;
    // dropping a pair would change the shape of the payload.
    return {{"columns", {{{"id", kId}, {"name", "To do"}, {"color", 1}, {"cards", {c}}}}}};
}

// Writes a payload through the file writer and reads the text back.
// A payload as the board file writes it, read back as a JSON document.
template <class T>
json written(const T& value)
{
    std::string text;
    JsonStream out(text);
    streamJson(out, value);
    // EXPECT and not ASSERT, because a fatal assertion returns without a value and cannot stand in
    // a function that returns one. If the text is malformed, the parse below throws and the test
    // fails there.
    EXPECT_TRUE(out.ok());
    return json::parse(text);
}

} // namespace

TEST(Planning, DefaultKanbanBoard)
{
    const Kanban k;
    // Fatal, because the loop below indexes four columns.
    ASSERT_EQ(k.columns.size(), 4u);
    const char* names[] = {"Backlog", "To do", "In progress", "Done"};
    std::set<QUuid> ids;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(k.columns[i].name, QLatin1String(names[i]));
        EXPECT_EQ(k.columns[i].color, i);
        EXPECT_TRUE(k.columns[i].cards.empty());
        ids.insert(k.columns[i].id);
    }
    // The set drops duplicates, so four entries mean four different ids.
    EXPECT_EQ(ids.size(), 4u);
    EXPECT_NE(Kanban(), Kanban());  // fresh ids each time
    EXPECT_EQ(std::vector<Kanban::Role>(Kanban::allRoles.begin(), Kanban::allRoles.end()),
              (std::vector<Kanban::Role>{Kanban::Role::backlog, Kanban::Role::todo, Kanban::Role::progress,
                                         Kanban::Role::done}));

    // A stored board without columns stays without columns.
    const Kanban empty = kanbanFromJson(json{{"columns", json::array()}});
    EXPECT_TRUE(empty.columns.empty());
}

TEST(Planning, ReadingCases)
{
    enum Kind { KanbanPayload, ChecklistPayload, QuestionPayload, EventPayload };
    struct Case {
        const char* name;
        Kind kind;
        json value;
        bool readable;
    };
    // Both helpers take the JSON by value and return the changed copy, so calls can be nested, as
    // in the case that sets two optionals to null.
    auto without = [](json v, const char* key) { v.erase(key); return v; };
    auto with = [](json v, const char* key, json x) { v[key] = std::move(x); return v; };
    const Case cases[] = {
        {"card", KanbanPayload, kanbanWith(card()), true},
        {"card without notes", KanbanPayload, kanbanWith(without(card(), "notes")), false},
        {"card without title", KanbanPayload, kanbanWith(without(card(), "title")), false},
        {"card without priority", KanbanPayload, kanbanWith(without(card(), "priority")), false},
        {"card without done", KanbanPayload, kanbanWith(without(card(), "done")), false},
        {"card with priority as text", KanbanPayload, kanbanWith(with(card(), "priority", "2")), false},
        {"card with a bad assignee", KanbanPayload, kanbanWith(with(card(), "assignee", "nobody")), false},
        {"card with null optionals", KanbanPayload,
         kanbanWith(with(with(card(), "due", nullptr), "assignee", nullptr)), true},
        {"column without cards", KanbanPayload, json{{"columns", {{{"id", kId}, {"name", "x"}, {"color", 0}}}}}, false},
        {"kanban without columns", KanbanPayload, json::object(), false},
        {"kanban as an array", KanbanPayload, json::array(), false},
        {"item", ChecklistPayload, json{{"items", {item()}}}, true},
        {"item without text", ChecklistPayload, json{{"items", {without(item(), "text")}}}, false},
        {"item with byAgent as a number", ChecklistPayload, json{{"items", {with(item(), "byAgent", 1)}}}, false},
        {"question", QuestionPayload, question(), true},
        {"question without asked", QuestionPayload, without(question(), "asked"), false},
        {"question with options of numbers", QuestionPayload, with(question(), "options", {1, 2}), false},
        {"event", EventPayload, event(), true},
        {"event without day", EventPayload, without(event(), "day"), false},
        {"event without notes", EventPayload, without(event(), "notes"), false},
        {"repeats in another case", EventPayload, with(event(), "repeats", "Daily"), false},
        {"repeats misspelt", EventPayload, with(event(), "repeats", "dayly"), false},
        {"repeats as a number", EventPayload, with(event(), "repeats", 1), false},
        {"repeats null", EventPayload, with(event(), "repeats", nullptr), true},
        {"minutes as a fraction", EventPayload, with(event(), "minutes", 90.5), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool read = true;
        // Only a decode error counts as "not readable". An exception of another type leaves the
        // loop and fails the test, so a reader may not let the JSON library's own errors through
        // in its place.
        try {
            switch (c.kind) {
            case KanbanPayload: kanbanFromJson(c.value); break;
            case ChecklistPayload: checklistFromJson(c.value); break;
            case QuestionPayload: questionFromJson(c.value); break;
            case EventPayload: eventFromJson(c.value); break;
            }
        } catch (const JsonDecodeError&) {
            read = false;
        }
        EXPECT_EQ(read, c.readable);
    }
}

TEST(Planning, ValuesSurviveTheFileFormExactly)
{
    // Present false, empty text and empty lists differ from absent and stay present.
    Kanban kanban(std::vector<Kanban::Column>{{QUuid::createUuid(), QStringLiteral("Doing"), -4, {}}});
    // The first card fills every optional, the last one with false; the second leaves them absent.
    // 0.1 has no exact binary form, so the writer must print enough digits to give back the same
    // double.
    kanban.columns[0].cards = {
        {QUuid::createUuid(), QStringLiteral("a"), QString(), Date{0.1}, 7, true, QUuid::createUuid(), false},
        {QUuid::createUuid(), QStringLiteral("b"), QStringLiteral("n/b"), std::nullopt, -1, false, std::nullopt,
         std::nullopt},
    };
    const Kanban readKanban = kanbanFromJson(written(kanban));
    EXPECT_EQ(readKanban, kanban);
    // Checked apart from the comparison above, which would pass if `operator==` ignored the
    // priority.
    EXPECT_EQ(readKanban.columns[0].cards[0].priority, 7);
    EXPECT_EQ(readKanban.columns[0].cards[1].priority, -1);

    Checklist list;
    list.items = {{QUuid::createUuid(), QStringLiteral("x"), false, false}};
    const Checklist readList = checklistFromJson(written(list));
    EXPECT_EQ(readList, list);
    Checklist withoutFlag = list;
    // An absent flag must differ from a stored false, and it must be left out of the file and not
    // written as null.
    withoutFlag.items[0].byAgent.reset();
    EXPECT_NE(readList, withoutFlag);
    EXPECT_FALSE(written(withoutFlag)["items"][0].contains("byAgent"));

    AgentQuestion q;
    q.from = QUuid::createUuid();
    q.text = QStringLiteral("?");
    q.options = std::vector<QString>{};
    // This needs about 17 significant digits; a writer that rounds to fewer would fail the exact
    // comparison below. The tiny negative time after it covers the sign and a possible exponent.
    q.asked = Date{123456789.123456789};
    q.answeredAt = Date{-0.000001};
    q.answer = QString();
    const AgentQuestion readQuestion = questionFromJson(written(q));
    EXPECT_EQ(readQuestion, q);
    EXPECT_EQ(readQuestion.asked.seconds, 123456789.123456789);
    AgentQuestion noOptions = q;
    noOptions.options.reset();
    EXPECT_NE(readQuestion, noOptions);

    for (auto repeat : {CalendarEvent::Repeat::daily, CalendarEvent::Repeat::weekdays, CalendarEvent::Repeat::weekly}) {
        CalendarEvent e;
        e.title = QStringLiteral("t");
        e.day = Date{7.5e8};
        // Zero is a real time, midnight, and must not be taken for an absent value, which means an
        // all-day event.
        e.minutes = 0;
        e.repeats = repeat;
        e.pendingApproval = true;
        e.missed = Date{7.5e8 + 0.25};
        const json text = written(e);
        // Looks at the text itself: if writer and reader shared a wrong word for a repeat, the
        // round trip alone would still succeed.
        EXPECT_EQ(repeatFromRawValue(QString::fromStdString(text["repeats"].get<std::string>())), repeat);
        EXPECT_EQ(eventFromJson(text), e);
    }
    EXPECT_EQ(rawValue(CalendarEvent::Repeat::daily), QStringLiteral("daily"));
    EXPECT_EQ(rawValue(CalendarEvent::Repeat::weekdays), QStringLiteral("weekdays"));
    EXPECT_EQ(rawValue(CalendarEvent::Repeat::weekly), QStringLiteral("weekly"));
    EXPECT_FALSE(repeatFromRawValue(QStringLiteral("Weekly")));

    // Ids are written upper-case whatever case they were read in.
    EXPECT_EQ(written(kanbanFromJson(kanbanWith(card())))["columns"][0]["id"],
              "6F1C2D3E-4A5B-4C6D-8E7F-9A0B1C2D3E4F");
}

TEST(Planning, EqualityMissesNothing)
{
    Kanban a(std::vector<Kanban::Column>{{QUuid::createUuid(), QStringLiteral("c"), 0, {}}});
    // The swap below is noticed only because two default cards get different ids; their other
    // fields are the same.
    a.columns[0].cards = {Kanban::Card{}, Kanban::Card{}};
    const std::function<void(Kanban&)> changes[] = {
        [](Kanban& k) { k.columns[0].color = 1; },
        [](Kanban& k) { std::swap(k.columns[0].cards[0], k.columns[0].cards[1]); },
        [](Kanban& k) { k.columns[0].cards[0].agentNotes = false; },
        [](Kanban& k) { k.columns[0].cards[1].due = Date{0}; },
        [](Kanban& k) { k.columns[0].cards[1].notes = QStringLiteral(" "); },
    };
    // Each change is made to a fresh copy, so one change cannot hide behind an earlier one. The
    // equality check before it shows that the difference comes from the change.
    for (const auto& change : changes) {
        Kanban b = a;
        EXPECT_EQ(a, b);
        change(b);
        EXPECT_NE(a, b);
    }
}

TEST(Planning, DatesCountFromTheReferenceDate)
{
    EXPECT_EQ(Date{0}.toDateTime(), QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC));
    // A leap day with 250 ms. A quarter of a second is exact in binary, so the way there and back
    // can be compared without a tolerance.
    const QDateTime moment(QDate(2024, 2, 29), QTime(13, 45, 30, 250), Qt::UTC);
    const Date d = Date::fromDateTime(moment);
    EXPECT_EQ(d.toDateTime(), moment);
    EXPECT_DOUBLE_EQ(d.unixSeconds(), moment.toMSecsSinceEpoch() / 1000.0);
    const Date now = Date::now();
    // The two clock readings are taken at different moments, hence the five seconds of slack in
    // either direction.
    EXPECT_LE(std::abs(now.toDateTime().msecsTo(QDateTime::currentDateTimeUtc())), 5000);
}
