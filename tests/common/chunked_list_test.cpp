#include "common/chunked_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace vesk;

namespace {

using List = ChunkedList<std::string>;
constexpr std::size_t kChunk = List::kChunk;

std::vector<std::string> values(std::size_t n, const std::string& tag = "v")
{
    std::vector<std::string> out;
    for (std::size_t i = 0; i < n; ++i)
        out.push_back(tag + std::to_string(i));
    return out;
}

// The list read whole through its const iterators, its indexes and its reverse iterators; all
// three must agree with `expected`.
void expectHolds(const List& list, const std::vector<std::string>& expected)
{
    ASSERT_EQ(list.size(), expected.size());
    EXPECT_EQ(list.empty(), expected.empty());
    EXPECT_TRUE(std::equal(list.begin(), list.end(), expected.begin(), expected.end()));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_EQ(list[i], expected[i]) << "at " << i;
    EXPECT_TRUE(std::equal(list.rbegin(), list.rend(), expected.rbegin(), expected.rend()));
    EXPECT_EQ(std::size_t(list.end() - list.begin()), expected.size());
}

} // namespace

// Every change, at the start, in the middle (inside a chunk and at its edges) and at the end of
// lists of several chunks, leaves the list as the same change leaves a vector, and leaves a copy
// taken before it exactly as it was. The values outside the changed chunks stay shared with that
// copy: the start and the end the two lists share cover all but a couple of chunks.
TEST(ChunkedList, EveryChangeMatchesAVectorAndLeavesEarlierCopiesAlone)
{
    using Change = std::function<void(List&, std::vector<std::string>&)>;
    const auto at = [](std::size_t i) {
        return std::vector<std::pair<std::string, std::size_t>>{{"first", 0}, {"inside a chunk", kChunk / 2},
                                                                 {"a chunk's last", kChunk - 1}, {"a chunk's first", kChunk},
                                                                 {"far in", 3 * kChunk + 5}, {"last", i - 1}};
    };
    for (const std::size_t length : {std::size_t(1), kChunk, 5 * kChunk + 7}) {
        std::vector<std::pair<std::string, Change>> changes;
        for (const auto& [where, i] : at(length)) {
            if (i >= length)
                continue;
            changes.emplace_back("write " + where, [i](List& l, std::vector<std::string>& v) {
                l[i] = "written";
                v[i] = "written";
            });
            changes.emplace_back("write through an iterator " + where, [i](List& l, std::vector<std::string>& v) {
                *(l.begin() + std::ptrdiff_t(i)) += "!";
                v[i] += "!";
            });
            changes.emplace_back("insert before " + where, [i](List& l, std::vector<std::string>& v) {
                const auto it = l.insert(l.begin() + std::ptrdiff_t(i), "new");
                EXPECT_EQ(*it, "new");
                EXPECT_EQ(it.index(), i);
                v.insert(v.begin() + std::ptrdiff_t(i), "new");
            });
            changes.emplace_back("erase " + where, [i](List& l, std::vector<std::string>& v) {
                const auto it = l.erase(l.begin() + std::ptrdiff_t(i));
                v.erase(v.begin() + std::ptrdiff_t(i));
                EXPECT_EQ(it.index(), i);
                if (i < v.size()) {
                    EXPECT_EQ(*it, v[i]);
                }
            });
            changes.emplace_back("swap with the next " + where, [i](List& l, std::vector<std::string>& v) {
                if (i + 1 < v.size()) {
                    std::swap(l[i], l[i + 1]);
                    std::swap(v[i], v[i + 1]);
                }
            });
        }
        changes.emplace_back("append", [](List& l, std::vector<std::string>& v) {
            l.push_back("appended");
            v.push_back("appended");
        });
        changes.emplace_back("insert at the end", [](List& l, std::vector<std::string>& v) {
            l.insert(l.end(), "appended");
            v.push_back("appended");
        });
        changes.emplace_back("erase every third", [](List& l, std::vector<std::string>& v) {
            const auto third = [n = 0](const std::string&) mutable { return n++ % 3 == 0; };
            EXPECT_EQ(erase_if(l, third), std::erase_if(v, third));
        });
        changes.emplace_back("erase a run across chunks", [](List& l, std::vector<std::string>& v) {
            const std::size_t from = std::min<std::size_t>(v.size(), kChunk / 2), to = std::min(v.size(), from + kChunk + 3);
            l.erase(l.begin() + std::ptrdiff_t(from), l.begin() + std::ptrdiff_t(to));
            v.erase(v.begin() + std::ptrdiff_t(from), v.begin() + std::ptrdiff_t(to));
        });
        changes.emplace_back("insert many in one place", [](List& l, std::vector<std::string>& v) {
            // Past twice a chunk's length in one chunk: it is split, the order stays.
            const std::size_t i = v.size() / 2;
            for (int k = 0; k < int(3 * kChunk); ++k) {
                l.insert(l.begin() + std::ptrdiff_t(i), "many" + std::to_string(k));
                v.insert(v.begin() + std::ptrdiff_t(i), "many" + std::to_string(k));
            }
        });
        // A change of one value, or one place, copies at most the chunks around it.
        const std::set<std::string> local{"write", "append", "insert", "erase", "swap"};
        for (const auto& [name, change] : changes) {
            SCOPED_TRACE(std::to_string(length) + " values, " + name);
            const std::vector<std::string> start = values(length);
            List list(start);
            const List copy = list;
            std::vector<std::string> expected = start;
            change(list, expected);
            expectHolds(list, expected);
            expectHolds(copy, start);
            EXPECT_EQ(list == copy, expected == start);
            EXPECT_EQ(list == List(expected), true);
            // What the lists share is equal in both, and is everything but the chunks changed.
            const std::size_t head = list.sharedHead(copy), tail = list.sharedTail(copy);
            ASSERT_LE(head, std::min(list.size(), copy.size()));
            ASSERT_LE(tail, std::min(list.size(), copy.size()));
            for (std::size_t i = 0; i < head; ++i)
                ASSERT_EQ(list[i], start[i]);
            for (std::size_t i = 0; i < tail; ++i)
                ASSERT_EQ(list[list.size() - 1 - i], start[start.size() - 1 - i]);
            if (local.contains(name.substr(0, name.find(' '))) && !name.starts_with("erase every")
                && !name.starts_with("erase a run") && !name.starts_with("insert many")) {
                EXPECT_GE(head + tail + 2 * kChunk, length) << "head " << head << " tail " << tail;
            }
        }
    }
}

// Reading a shared list, through a const list or const iterators, never takes a chunk for
// itself: the two lists still share every chunk afterwards. A write through a non-const
// accessor takes only the chunk it lands in.
TEST(ChunkedList, ReadsShareAndAWriteCopiesOneChunk)
{
    List list(values(10 * kChunk));
    const List copy = list;
    const List& reading = list;
    std::size_t total = 0;
    for (const std::string& v : reading)
        total += v.size();
    EXPECT_GT(total, 0u);
    EXPECT_EQ(std::find(reading.begin(), reading.end(), "v300") - reading.begin(), 300);
    EXPECT_EQ(reading[5 * kChunk], "v" + std::to_string(5 * kChunk));
    EXPECT_TRUE(list.sharesWith(copy));

    list[5 * kChunk + 1] = "changed";
    EXPECT_FALSE(list.sharesWith(copy));
    EXPECT_EQ(list.sharedHead(copy), 5 * kChunk);
    EXPECT_EQ(list.sharedTail(copy), 4 * kChunk);
    EXPECT_NE(list, copy);
    EXPECT_EQ(copy[5 * kChunk + 1], "v" + std::to_string(5 * kChunk + 1));
}
