// The walk player and the steps plan that the command line and the view share, held against the
// library: where a walk ends and what the player makes of it.
#include <gtest/gtest.h>

#include "MapHost.h"
#include "play/Steps.h"
#include "play/Walk.h"

namespace {

using maphost::Point;
using vexalpath::play::WalkEnd;
using vexalpath::play::WalkGoal;
using vexalpath::play::WalkPlayer;

// StartWalk takes a distance outside 0..20 as 1, and a goal at z -1 as met at any height once
// the walker is near enough. Each case is a walk on a corridor with a step up at x 9; the player
// must say the walk arrived where the library ended it.
TEST(WalkPlayer, JudgesTheGoalAsTheLibraryMeetsIt) {
    maphost::TileMap m(12, 1);
    m.SetFloor(9, 0, 2);
    struct Case {
        const char* What;
        WalkGoal Goal;
        int EndX;
    };
    const Case cases[] = {
        {"a plain goal", {{0, 0, 0}, {10, 0, 0}, 0, 0}, 10},
        {"a distance of -1 counts as 1", {{0, 0, 0}, {11, 0, 0}, -1, 0}, 10},
        {"a goal at z -1 is met at any height", {{0, 0, 0}, {10, 0, -1}, 1, 1}, 9},
    };
    auto* pf = GetPathfinder();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        maphost::MapHost host(m);
        host.Attach(pf);
        WalkPlayer player(host, pf, c.Goal);
        ASSERT_TRUE(player.Start());
        const WalkEnd end = player.Play({1000, 0}, nullptr, nullptr);
        EXPECT_EQ(player.At().X, c.EndX);
        EXPECT_EQ(end, WalkEnd::Arrived);
        EXPECT_TRUE(player.Arrived());
        EXPECT_EQ(player.Steps(), c.EndX);
    }
}

TEST(WalkPlayer, StopsAtItsCapsAndTellsAPlanThatFailed) {
    maphost::TileMap m(30, 1);
    auto* pf = GetPathfinder();
    maphost::MapHost host(m);
    host.Attach(pf);
    WalkPlayer capped(host, pf, {{0, 0, 0}, {29, 0, 0}});
    ASSERT_TRUE(capped.Start());
    EXPECT_EQ(capped.Play({3, 0}, nullptr, nullptr), WalkEnd::CallCap);
    EXPECT_EQ(capped.Calls(), 3);
    EXPECT_FALSE(capped.Arrived());

    // A wall set before the fifth call cuts the corridor: the next plan fails, and the walk stops
    // short of the goal.
    maphost::TileMap cut(30, 1);
    maphost::MapHost host2(cut);
    host2.Attach(pf);
    WalkPlayer player(host2, pf, {{0, 0, 0}, {29, 0, 0}});
    ASSERT_TRUE(player.Start());
    bool failedPlan = false;
    const WalkEnd end = player.Play(
        {1000, 0},
        [&](long call) {
            if (call == 5) cut.SetWall(10, 0);
        },
        [&](const vexalpath::play::WalkCall& c) { failedPlan = failedPlan || (c.Planned && c.Plan.empty()); });
    EXPECT_EQ(end, WalkEnd::StoppedShort);
    EXPECT_LT(player.At().X, 10);
    EXPECT_TRUE(failedPlan);
}

// A ring's plan: the tiles the library's ring rule keeps, those on the map, as rectangles apart
// from each other; one call when its square lies on the map.
TEST(StepsPlan, HoldsTheRingsTilesOnTheMapOnce) {
    const maphost::TileMap m(20, 10);
    struct Case {
        Point Walker;
        long Inner, Outer;
    };
    for (const Case& c :
         {Case{{10, 5, 0}, 2, 4}, Case{{1, 1, 0}, 2, 5}, Case{{19, 9, 0}, 0, 3}, Case{{5, 5, 0}, 9, 40}}) {
        SCOPED_TRACE(std::to_string(c.Walker.X) + "," + std::to_string(c.Walker.Y) + " ring " +
                     std::to_string(c.Inner) + ".." + std::to_string(c.Outer));
        const auto plan = vexalpath::play::StepsPlan::Ring(m, c.Walker, c.Inner, c.Outer);
        long long expected = 0;
        std::vector<int> seen(200, 0);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 20; ++x) {
                const int dx = std::abs(x - c.Walker.X), dy = std::abs(y - c.Walker.Y);
                const bool in = dx <= c.Outer && dy <= c.Outer && (dx >= c.Inner || dy >= c.Inner);
                expected += in;
                EXPECT_EQ(plan.Contains(x, y), in) << x << "," << y;
            }
        EXPECT_EQ(plan.Tiles(), expected);
        plan.ForEachInOrder([&](int x, int y) { ++seen[size_t(y * 20 + x)]; });
        for (int i = 0; i < 200; ++i) EXPECT_EQ(seen[size_t(i)], plan.Contains(i % 20, i / 20) ? 1 : 0) << i;
        long long inRows = 0;
        for (const auto& r : plan.Rows()) inRows += r.X2 - r.X1 + 1;
        EXPECT_EQ(inRows, expected);
        EXPECT_EQ(plan.WholeRing(), c.Walker.X - c.Outer >= 0 && c.Walker.Y - c.Outer >= 0 &&
                                        c.Walker.X + c.Outer < 20 && c.Walker.Y + c.Outer < 10);
    }
}

}  // namespace
