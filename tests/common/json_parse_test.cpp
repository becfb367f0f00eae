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

} // namespace
} // namespace vesk
