#include "common/payload.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace vesk;

namespace {

struct Box {
    std::vector<int> values;
    friend bool operator==(const Box&, const Box&) = default;
};

} // namespace

// Every non-const way into the value takes a private copy first when the value is shared: the
// other holder keeps what it had, and the two no longer compare equal.
TEST(Payload, AWriteThroughAnyAccessorLeavesTheOtherCopyAlone)
{
    const std::vector<std::pair<const char*, std::function<void(Payload<Box>&)>>> writes = {
        {"arrow", [](Payload<Box>& p) { p->values.push_back(9); }},
        {"star", [](Payload<Box>& p) { (*p).values.push_back(9); }},
        {"value", [](Payload<Box>& p) { p.value().values.push_back(9); }},
        {"kept reference", [](Payload<Box>& p) {
             Box& box = *p;
             box.values.push_back(9);
             box.values.push_back(10);
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        Payload<Box> original = Box{{1, 2}};
        Payload<Box> copy = original;
        ASSERT_TRUE(copy.sharesWith(original));

        write(copy);

        EXPECT_EQ(original->values, (std::vector<int>{1, 2}));
        EXPECT_EQ(copy->values.front(), 1);
        EXPECT_EQ(copy->values.at(2), 9);
        EXPECT_FALSE(copy.sharesWith(original));
        EXPECT_NE(copy, original);

        // The unshared value is written in place: a second write keeps it and needs no copy.
        const Box* before = std::as_const(copy).operator->();
        write(copy);
        EXPECT_EQ(std::as_const(copy).operator->(), before);
    }
}

// Copies taken from a copy, an assignment over a shared value, and reads never disturb
// anyone else: a chain of undo states stays as each was taken.
TEST(Payload, CopiesTakenAtEachStepKeepTheirState)
{
    Payload<Box> live = Box{{}};
    std::vector<Payload<Box>> states;
    for (int i = 0; i < 4; ++i) {
        states.push_back(live);
        live->values.push_back(i);
    }
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(states[static_cast<size_t>(i)]->values.size(), static_cast<size_t>(i));

    Payload<Box> other = live;
    live = Box{{7}};
    EXPECT_EQ(other->values, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(live->values, (std::vector<int>{7}));
}

// Equality is by contents: separately built equal values are equal; the empty handle equals
// only another empty one (and nullopt), as with std::optional.
TEST(Payload, EqualityComparesContents)
{
    const Payload<Box> none;
    const Payload<Box> a = Box{{1, 2}};
    const Payload<Box> sameAsA = Box{{1, 2}};
    const Payload<Box> b = Box{{1, 3}};
    const Payload<Box> emptyBox = Box{};
    struct Case {
        const char* name;
        const Payload<Box>& left;
        const Payload<Box>& right;
        bool equal;
    };
    const Case cases[] = {
        {"same contents, separate values", a, sameAsA, true},
        {"different contents", a, b, false},
        {"empty handle and value", none, a, false},
        {"empty handle and empty value", none, emptyBox, false},
        {"both empty", none, Payload<Box>{}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.left == c.right, c.equal);
        EXPECT_EQ(c.right == c.left, c.equal);
        EXPECT_EQ(c.left.toOptional() == c.right.toOptional(), c.equal);  // as std::optional would say
    }
    EXPECT_TRUE(a == (Box{{1, 2}}));
    EXPECT_FALSE(none == Box{});
    EXPECT_TRUE(none == std::nullopt);
    EXPECT_FALSE(emptyBox == std::nullopt);
    EXPECT_TRUE(a == std::optional<Box>(Box{{1, 2}}));
    EXPECT_TRUE(none == std::optional<Box>());
}

TEST(Payload, EmptyIsNoValue)
{
    Payload<Box> p;
    EXPECT_FALSE(p);
    EXPECT_FALSE(p.has_value());
    EXPECT_THROW((void)p.value(), std::bad_optional_access);
    EXPECT_EQ(p.value_or(Box{{5}}).values, (std::vector<int>{5}));
    EXPECT_FALSE(p.toOptional().has_value());

    p = Box{};
    EXPECT_TRUE(p);  // an empty value is still a value
    Payload<Box> copy = p;
    p.reset();
    EXPECT_FALSE(p);
    EXPECT_TRUE(copy);
    copy = std::nullopt;
    EXPECT_FALSE(copy);

    p.emplace().values.push_back(4);
    EXPECT_EQ(p->values, (std::vector<int>{4}));
    const Payload<Box> fromOptional = std::optional<Box>{};
    EXPECT_FALSE(fromOptional);
}
