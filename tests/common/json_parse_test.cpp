#include "common/std/json_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace vesk {
namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(JsonParse, ReadsValuesAndRefusesWhatIsNotOneValue)
{
    const auto value = parseJson(R"({"a":[1,2,{"b":null}],"c":"x"} )");
    ASSERT_TRUE(value);
    EXPECT_EQ((*value)["a"][2]["b"], nullptr);
    EXPECT_EQ((*value)["c"], "x");
    for (const char* bad : {"", "{\"a\":", "1 2", "[1,]", "nul"})
        EXPECT_FALSE(parseJson(bad)) << bad;
}

TEST(JsonParse, RefusesNestingPastTheBoundWithoutRecursing)
{
    EXPECT_TRUE(parseJson(nested(kJsonMaxDepth)));
    EXPECT_FALSE(parseJson(nested(kJsonMaxDepth + 1)));
    // Deep enough to overflow the stack of any recursive copy or walk.
    EXPECT_FALSE(parseJson(nested(200000)));
    EXPECT_FALSE(parseJson("{\"a\":" + nested(100000) + "}"));
    EXPECT_TRUE(parseJson(nested(3), 3));
    EXPECT_FALSE(parseJson(nested(4), 3));
}

// The written form of one top-level member is kept when the parsed value would only hold it
// approximately; whole numbers in range, other types and nested members are not "raw".
TEST(JsonParse, KeepsTheWrittenFormOfATopLevelNumber)
{
    struct Case {
        const char* text;
        std::optional<std::string> raw;
    };
    const Case cases[] = {
        {R"({"id":18446744073709551621})", "18446744073709551621"},
        {R"({"id":1.50})", "1.50"},
        {R"({"id":1e3,"x":2.5})", "1e3"},
        {R"({"id":7})", std::nullopt},
        {R"({"id":"7.5"})", std::nullopt},
        {R"({"id":[1.5]})", std::nullopt},
        {R"({"a":{"id":1.5}})", std::nullopt},
        {R"({"id":1.5,"id":3})", std::nullopt},
        {R"({"id":3,"id":2.25})", "2.25"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseJsonKeeping(c.text, "id");
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(parsed->raw, c.raw) << c.text;
        EXPECT_EQ(parsed->value, *parseJson(c.text)) << c.text;
    }
    EXPECT_FALSE(parseJsonKeeping("{\"id\":" + nested(600) + "}", "id"));
}

} // namespace
} // namespace vesk
