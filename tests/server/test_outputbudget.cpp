// The output budget: which readers it closes when answers outgrow it.

#include "http/outputbudget.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace recordd;
using namespace std::chrono_literals;

namespace {

struct Readers
{
    std::map<std::string, std::shared_ptr<OutputBudget::Answer>> answers;
    std::vector<std::string> closed;

    std::shared_ptr<OutputBudget::Answer> operator[](const std::string &name)
    {
        auto &a = answers[name];
        if (!a)
            a = std::make_shared<OutputBudget::Answer>([this, name] { closed.push_back(name); });
        return a;
    }
};

} // namespace

TEST(OutputBudget, ClosesTheSlowestReadersFirstAndOnlyAsManyAsNeeded)
{
    OutputBudget budget(1000, 1s);
    Readers r;
    const auto t0 = OutputBudget::Clock::now();
    ASSERT_TRUE(budget.hold(r["stalled"], 300, t0));
    ASSERT_TRUE(budget.hold(r["slow"], 300, t0));
    ASSERT_TRUE(budget.hold(r["fast"], 300, t0));
    // Ten seconds on: the fast reader took most of its answer, the slow one a
    // little, the stalled one nothing. Their buffers are still whole.
    budget.sent(r["fast"], 250);
    budget.sent(r["slow"], 20);
    EXPECT_EQ(budget.held(), 900u);
    const auto later = t0 + 10s;
    // A new reader just started: within its grace time, never a victim.
    ASSERT_TRUE(budget.hold(r["new"], 100, later));
    EXPECT_TRUE(r.closed.empty());

    // 1000 held; 250 more need the stalled reader's 300 only.
    ASSERT_TRUE(budget.hold(r["big"], 250, later));
    EXPECT_EQ(r.closed, std::vector<std::string> {"stalled"});
    EXPECT_EQ(budget.held(), 300u + 300u + 100u + 250u);
    EXPECT_EQ(budget.closedReaders(), 1u);

    // Cannot fit even without every reader past its grace: refused, nothing
    // closed, nothing held for it.
    EXPECT_FALSE(budget.hold(r["huge"], 700, later));
    EXPECT_EQ(r.closed.size(), 1u);
    EXPECT_EQ(budget.held(), 950u);

    // Finished answers give their bytes back; a closed reader's late release
    // changes nothing.
    budget.release(r["big"]);
    budget.release(r["stalled"]);
    budget.release(r["new"]);
    EXPECT_EQ(budget.held(), 600u);
    budget.release(r["fast"]);
    budget.release(r["slow"]);
    EXPECT_EQ(budget.held(), 0u);
}
