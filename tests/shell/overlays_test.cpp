// One studio at a time, Esc closes the topmost, the git panel's own rule, the repository check.
#include "shell/overlays.h"

#include <gtest/gtest.h>

using namespace vesk;
using S = Overlays::Studio;

namespace {

// GoogleTest builds a new fixture for each test; EscClosesTheTopmost runs several cases in one, so
// it calls reset() between them itself.
class OverlaysTest : public testing::Test {
protected:
    void SetUp() override { reset(); }
    // Back to the start: nothing open, no question, a board with a repository.
    void reset()
    {
        // The casts need the enumerators to run from 0 to kStudios - 1 without gaps; one outside
        // that range would stay open from case to case.
        for (int i = 0; i < Overlays::kStudios; ++i)
            o().setOpen(static_cast<S>(i), false);
        o().setDiscardQuestion(nullptr);
        o().setRepoCheck([] { return true; });
    }
    Overlays& o() { return overlays; }
    void open(std::initializer_list<S> studios)
    {
        // setOpen closes no other studio, so this can build sets that show() would reduce, such as
        // document and home together.
        for (S s : studios)
            o().setOpen(s, true);
    }
    // The list follows enumerator order, not the order of opening: git opened before notes still
    // gives {notes, git}.
    std::vector<S> opened()
    {
        std::vector<S> out;
        for (int i = 0; i < Overlays::kStudios; ++i)
            if (o().isOpen(static_cast<S>(i)))
                out.push_back(static_cast<S>(i));
        return out;
    }

    Overlays overlays;
};

TEST_F(OverlaysTest, ShowOpensOneStudioAndLeavesTheGitPanel)
{
    open({S::document, S::git, S::home});
    o().show([this] { o().setOpen(S::notes, true); });
    EXPECT_EQ(opened(), (std::vector<S>{S::notes, S::git}));
    EXPECT_TRUE(o().anyOpen());

    // The code studio's question cancelled: nothing changes.
    o().setDiscardQuestion([](std::function<void()>) {});
    // The handler drops the continuation it is given, which is how a cancel looks, so the action
    // that opens memory never runs.
    o().show([this] { o().setOpen(S::memory, true); });
    EXPECT_EQ(opened(), (std::vector<S>{S::notes, S::git}));
}

TEST_F(OverlaysTest, NoStudioOpensOverABoardWithoutRepositoryButToggleStillCloses)
{
    o().setRepoCheck([] { return false; });
    o().toggle(S::missionMap);
    EXPECT_TRUE(opened().empty());
    // setOpen does not ask the repository check, so the next toggle finds an open studio to close.
    open({S::missionMap});
    o().toggle(S::missionMap);
    EXPECT_TRUE(opened().empty());
    o().toggle(S::memory);
    EXPECT_TRUE(opened().empty());
}

TEST_F(OverlaysTest, EscClosesTheTopmost)
{
    struct Case {
        const char* name;
        std::vector<S> open;
        bool discard;
        bool used;
        std::vector<S> after;
    };
    const Case cases[] = {
        {"home first, alone", {S::home, S::notes}, true, true, {S::notes}},
        {"the group closes together", {S::notes, S::git}, true, true, {}},
        {"the git panel alone, not counted but closed", {S::git}, true, true, {}},
        {"code studio after its question", {S::code, S::notes}, true, true, {S::notes}},
        {"code studio, question cancelled: key used, studio stays", {S::code}, false, true, {S::code}},
        {"nothing open", {}, true, false, {}},
    };
    for (const Case& c : cases) {
        reset();
        for (S s : c.open)
            o().setOpen(s, true);
        // Calling go() means discard, leaving it uncalled means cancel. With {code} and false,
        // closeTop() still returns true and code stays open.
        o().setDiscardQuestion([d = c.discard](std::function<void()> go) {
            if (d)
                go();
        });
        EXPECT_EQ(o().closeTop(), c.used) << c.name;
        EXPECT_EQ(opened(), c.after) << c.name;
    }
    reset();
    open({S::git});
    EXPECT_FALSE(o().anyOpen());
}

} // namespace
