// The automatic walk: StartWalk, WalkStep's plans, look-ahead, strays and requests, GetWalkPath.
#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Drives one automatic walk against a simulated host and checks the answer, the recorded host
// calls and the walk's own state. Start puts the host's walker on the start tile and plans the
// path. Each Step then reports the walker's position back, so an accepted request in one call
// becomes the starting point of the next. Tests clear the recorded calls just before the call they
// measure, because StartWalk's search is recorded too. A Release among the calls is the sign that
// a search ran.
class WalkTest : public PathfinderTest {
   protected:
    // Starts a walk with the host's walker at (x, y, z).
    bool Start(int x, int y, int z, int tx, int ty, int tz, int distance = 0, int zTolerance = 0) {
        // Facing is reset to 0, north. Tests whose path runs east set Facing to 2 after Start,
        // since otherwise the first request would be a turn and the walker would stay on its tile.
        host->walker = {x, y, z, 0};
        return pf->StartWalk(static_cast<uint16_t>(x), static_cast<uint16_t>(y), static_cast<int8_t>(z),
                             static_cast<uint16_t>(tx), static_cast<uint16_t>(ty), static_cast<int8_t>(tz), distance,
                             zTolerance, 0, 0);
    }
    // One WalkStep from where the host's walker is.
    bool Step(uint8_t defer = 0, uint8_t turnFlag = 0) {
        const auto& w = host->walker;
        return WalkStepAt(w.X, w.Y, w.Z, w.Facing, turnFlag, defer);
    }
    // WalkStep from a reported position; its look-ahead keeps the tile data it fetches.
    bool WalkStepAt(int32_t x, int32_t y, int32_t z, uint8_t facing, uint8_t turnFlag, uint8_t defer) {
        // The scope lasts for this one call, so the look-ahead's fetches are covered without
        // changing how the host treats later calls.
        KeepsTileData keeps(*host);
        return pf->WalkStep(x, y, z, facing, turnFlag, defer);
    }
};

TEST_F(WalkTest, StartWalkReplacesOutOfRangeDistanceAndTolerance) {
    UseMap({});
    // Distance is accepted from 0 to 20 and falls back to 1 outside that range, while tolerance is
    // accepted from 0 to 255 and falls back to 5. The last row holds both upper limits, which must
    // pass through unchanged.
    struct Row {
        int distance, zTolerance, expectDistance, expectTolerance;
    } rows[] = {{21, 0, 1, 0}, {-1, 0, 1, 0}, {0, 256, 0, 5}, {3, -1, 3, 5}, {20, 255, 20, 255}};
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.distance) + "/" + std::to_string(r.zTolerance));
        EXPECT_TRUE(Start(10, 10, 0, 40, 10, 0, r.distance, r.zTolerance));
        EXPECT_EQ(Inside().Walk().m_WalkDistance, r.expectDistance);
        EXPECT_EQ(Inside().Walk().m_WalkZTolerance, r.expectTolerance);
        EXPECT_EQ(Inside().Block().m_Distance, r.expectDistance) << "what FindPath was given";
        EXPECT_EQ(Inside().Block().m_ZTolerance, r.expectTolerance);
    }
}

TEST_F(WalkTest, AWalkThatStartsAtItsGoalIsNoWalk) {
    UseMap({});
    // The goal is one tile away and a distance of 1 is enough, so the walker has arrived before
    // any step and no walk is kept.
    EXPECT_FALSE(Start(10, 10, 0, 11, 10, 0, 1, 0));
    EXPECT_FALSE(Step());
    // Both start at 7 so that the zeros below prove GetWalkPath writes them even when it returns
    // null.
    int32_t count = 7, index = 7;
    EXPECT_EQ(pf->GetWalkPath(&count, &index), nullptr);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(index, 0);
}

TEST_F(WalkTest, TheFirstStepPlansAgainUnlessDeferred) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 15, 10, 0));
    int32_t count = 0, index = -1;
    ASSERT_NE(pf->GetWalkPath(&count, &index), nullptr);
    // The start tile is not part of the list: from x 10 to x 15 the points are 11, 12, 13, 14 and
    // 15.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(index, 0);
    host->ClearCalls();
    EXPECT_TRUE(Step(/*defer=*/1));
    EXPECT_TRUE(host->calls.empty()) << "a deferred call asks the host nothing";
    // Deferring leaves the due plan pending, so the next call without the flag has to make it.
    EXPECT_EQ(Inside().Walk().m_WalkReplan, 1);
    EXPECT_TRUE(Step());
    EXPECT_GT(host->Count(CallKind::Release), 0u) << "the call planned (a search releases its tile data)";
    EXPECT_EQ(Inside().Walk().m_WalkReplan, 0);
    // The walker faces north, the path runs east: a turn first.
    const auto steps = host->Only(CallKind::Step);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].ToString(), "Step(flag=0 dir=2 turn=1)=1");
    // A turn leaves the walker on its tile, so the index stays at 0, yet it is an accepted request
    // and counts towards the next pause point.
    EXPECT_EQ(Inside().Walk().m_WalkIndex, 0);
    EXPECT_EQ(Inside().Walk().m_WalkStepsSinceReplan, 1);
}

TEST_F(WalkTest, OnlyTheLowThreeBitsOfFacingCount) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 15, 10, 0));
    host->walker.Facing = 0x82;
    host->ClearCalls();
    // 0x82 has 2, east, in its low three bits. The path runs east as well, so the request is a
    // step with turn=0 and the index moves on; comparing the whole byte would have asked for a
    // turn.
    EXPECT_TRUE(WalkStepAt(10, 10, 0, 0x82, 0, 0));
    EXPECT_EQ(host->Only(CallKind::Step).at(0).ToString(), "Step(flag=0 dir=2 turn=0)=1");
    EXPECT_EQ(Inside().Walk().m_WalkIndex, 1);
}

TEST_F(WalkTest, ARefusedRequestStillAnswersTrueAndChangesNothing) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 15, 10, 0));
    host->walker.Facing = 2;
    ASSERT_TRUE(Step());  // plans and steps onto (11,10)
    host->acceptSteps = false;
    const uint16_t index = Inside().Walk().m_WalkIndex, since = Inside().Walk().m_WalkStepsSinceReplan;
    // True means the walk goes on. Neither the index nor the request count may move, or the walk
    // would skip a point the walker never reached.
    EXPECT_TRUE(Step());
    EXPECT_EQ(Inside().Walk().m_WalkIndex, index);
    EXPECT_EQ(Inside().Walk().m_WalkStepsSinceReplan, since);
}

// The header's walk recipe: the loop ends for a walker whose every request is refused, which
// "until WalkStep returns false" alone would not.
TEST_F(WalkTest, TheRecipesBoundOnRefusedRequestsEndsTheWalkOfAStuckWalker) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 20, 10, 0));
    host->acceptSteps = false;
    int calls = 0;
    for (; calls < 1000 && Step(); ++calls) {
    }
    EXPECT_EQ(calls, 1000) << "WalkStep keeps answering true for a stuck walker";

    int refusedInARow = 0;
    host->stepOverride = [&](uint8_t, int32_t, uint8_t) -> uint8_t {
        ++refusedInARow;
        return 0;
    };
    ASSERT_TRUE(Start(10, 10, 0, 20, 10, 0));
    calls = 0;
    while (refusedInARow < 20 && Step()) ++calls;
    EXPECT_EQ(calls, 20);
    EXPECT_EQ(host->walker.X, 10);
}

TEST_F(WalkTest, APausePointComesAfterTenAcceptedRequests) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 40, 10, 0));
    host->walker.Facing = 2;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(Step());
    // Facing east from the start, all ten requests are steps, so the walker is now at x 20.
    EXPECT_EQ(Inside().Walk().m_WalkStepsSinceReplan, 10);
    host->ClearCalls();
    EXPECT_TRUE(Step(/*defer=*/1));
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(Step());
    EXPECT_EQ(host->Count(CallKind::Release), 0u) << "no plan at a pause point";
    EXPECT_EQ(host->Count(CallKind::Step), 1u);
    // The count starts over at the pause point and this call's own request makes it 1.
    EXPECT_EQ(Inside().Walk().m_WalkStepsSinceReplan, 1);
    EXPECT_EQ(host->walker.X, 21);
}

TEST_F(WalkTest, ABlockedTileAheadMakesTheSameCallPlanAgainAndStep) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 30, 10, 0));
    host->walker.Facing = 2;
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());  // at (12,10)
    // The next point is (13,10), so (16,10) is the fourth point ahead and within reach of the
    // look-ahead's eight.
    pf->AddBlockedTile(16, 10, 100000);
    host->ClearCalls();
    EXPECT_TRUE(Step());
    EXPECT_GT(host->Count(CallKind::Release), 0u) << "planned within the call";
    const auto steps = host->Only(CallKind::Step);
    ASSERT_EQ(steps.size(), 1u);
    int32_t count = 0, index = 0;
    IVexalPathResultList* path = pf->GetWalkPath(&count, &index);
    ASSERT_NE(path, nullptr);
    for (int i = 0; i < count; ++i) {
        const PathPoint* p = path->GetItem(static_cast<uint32_t>(i));
        // The new list must lead round the blocked tile, which rules out a step taken along the
        // old path.
        EXPECT_FALSE(p->X == 16 && p->Y == 10);
    }
}

TEST_F(WalkTest, StrayingWalkers) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 30, 10, 0));
    host->walker.Facing = 2;
    ASSERT_TRUE(Step());
    ASSERT_TRUE(Step());  // walker at (12,10), next point (13,10) at index 2
    ASSERT_EQ(Inside().Walk().m_WalkIndex, 2);
    // Six tiles from the next point: false, and the walk stays as it was.
    IVexalPathResultList* before = Inside().Walk().m_WalkPath;
    // The reported x of 7 is six tiles short of the next point at x 13. The checks below show that
    // this false does not end the walk, so a later call from a nearer position can still continue
    // it.
    EXPECT_FALSE(WalkStepAt(7, 10, 0, 2, 0, 0));
    EXPECT_EQ(Inside().Walk().m_WalkPath, before);
    EXPECT_EQ(Inside().Walk().m_WalkIndex, 2);
    EXPECT_EQ(Inside().Walk().m_WalkReplan, 0);
    // Standing on the next point itself: a fresh plan from there.
    host->ClearCalls();
    EXPECT_TRUE(WalkStepAt(13, 10, 0, 2, 0, 0));
    EXPECT_GT(host->Count(CallKind::Release), 0u);
    EXPECT_EQ(Inside().Walk().m_WalkPath->GetItem(0)->X, 14);
    // 1001 from the target: false, whether a plan is due or not.
    EXPECT_FALSE(WalkStepAt(30 + 1001, 10, 0, 2, 0, 0));
    // Set by hand to reach the case where a plan is due. The flag must still be 1 afterwards,
    // because the distance test answers before any planning clears it.
    Inside().Walk().m_WalkReplan = 1;
    EXPECT_FALSE(WalkStepAt(30, 10 - 1001, 0, 2, 0, 0));
    EXPECT_EQ(Inside().Walk().m_WalkReplan, 1);
}

TEST_F(WalkTest, ArrivalTestsHeightUnlessTheTargetHeightIsMinusOne) {
    UseMap({});
    // The last two arguments are distance 0 and height tolerance 1. Height 90 is far outside that
    // tolerance, so only the target height of -1 can make it count as arrived.
    ASSERT_TRUE(Start(10, 10, 0, 15, 10, -1, 0, 1));
    EXPECT_FALSE(WalkStepAt(15, 10, 90, 2, 0, 0)) << "any height arrives";
    ASSERT_TRUE(Start(10, 10, 0, 15, 10, 0, 0, 5));
    // The tolerance is inclusive: with target height 0 and tolerance 5, height 5 has arrived and
    // height 6 has not.
    EXPECT_FALSE(WalkStepAt(15, 10, 5, 2, 0, 0));
    host->ClearCalls();
    EXPECT_TRUE(WalkStepAt(15, 10, 6, 2, 0, 0)) << "too high: not there yet";
}

TEST_F(WalkTest, TheLookAheadTestsAtMostEightPointsAndNoMoreThanRemain) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 30, 10, 0));
    host->walker.Facing = 2;
    ASSERT_TRUE(Step());  // plans and steps: index 1
    host->ClearCalls();
    ASSERT_TRUE(Step());
    EXPECT_EQ(host->Only(CallKind::Target).size(), 8u);
    // Eight straight moves at two tiles each make 16 fetches. Tile data left from the plan is not
    // reused, which is how a changed map gets noticed.
    EXPECT_EQ(host->Count(CallKind::Tile), 16u) << "both tiles of every move are asked afresh";
    EXPECT_EQ(host->Count(CallKind::Release), 0u);
    while (Inside().Walk().m_WalkIndex < 15) ASSERT_TRUE(Step());
    // The path has 20 points, 11 to 30, at indexes 0 to 19. At index 15 only five are left, fewer
    // than the limit of eight.
    host->ClearCalls();
    ASSERT_TRUE(Step());
    EXPECT_EQ(host->Only(CallKind::Target).size(), 5u) << "points 15 to 19 remain";
    // Diagonals add their two corners.
    ASSERT_TRUE(Start(10, 10, 0, 14, 14, 0));
    host->walker = {10, 10, 0, 3};
    ASSERT_TRUE(Step());
    host->ClearCalls();
    ASSERT_TRUE(Step());
    const auto targets = host->Only(CallKind::Target);
    // The path has four points and the first is behind the walker. The three left cost three tests
    // each, the tile itself and its two corners, which makes 9.
    ASSERT_EQ(targets.size(), 9u);
    EXPECT_EQ(targets[0].ToString(), "Target(12,12 zA=0 zB=0 fromZ=0 main=1)=0");
    EXPECT_EQ(targets[1].ToString(), "Target(11,12 zA=0 zB=0 fromZ=0 main=0)=0");
    EXPECT_EQ(targets[2].ToString(), "Target(12,11 zA=0 zB=0 fromZ=0 main=0)=0");
}

TEST_F(WalkTest, AHostWhoseAnswersKeepChangingGetsAtMostThreePlansPerCall) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 20, 10, 0));
    // (14,10) is passable on every odd fetch: each plan sees it open, each look-ahead closed.
    host->targetOverride = [this](int32_t x, int32_t y, int32_t, int32_t zB, int8_t, uint8_t) -> int32_t {
        if (x != 14 || y != 10) return zB;
        size_t fetches = 0;
        for (const Call& c : host->calls) fetches += c.Kind == CallKind::Tile && c.X == 14 && c.Y == 10;
        return fetches % 2 ? zB : -128;
    };
    // Emptying the calls also sets the override's fetch count back to 0. StartWalk's own fetches
    // would otherwise shift which fetches are odd.
    host->ClearCalls();
    EXPECT_FALSE(Step());
    EXPECT_EQ(Inside().Walk().m_WalkReplan, 1);
    ASSERT_NE(Inside().Walk().m_WalkPath, nullptr) << "the latest list is kept";
    EXPECT_EQ(host->Count(CallKind::Step), 0u);
    size_t searches = 0;
    // One search releases many tiles in a row, so only a Release that follows some other call is
    // counted as the start of a search.
    for (size_t i = 1; i < host->calls.size(); ++i)
        searches += host->calls[i].Kind == CallKind::Release && host->calls[i - 1].Kind != CallKind::Release;
    EXPECT_EQ(searches, 3u);
}

TEST_F(WalkTest, WithoutAStepCallbackNothingIsSent) {
    UseMap({});
    ASSERT_TRUE(Start(10, 10, 0, 20, 10, 0));
    host->walker.Facing = 2;
    ASSERT_TRUE(Step());
    pf->SetStepCallback(nullptr);
    const uint16_t index = Inside().Walk().m_WalkIndex, since = Inside().Walk().m_WalkStepsSinceReplan;
    // With nobody to send the request to, the answer is false, and the progress counters stay as
    // they were, just as after a refusal.
    EXPECT_FALSE(Step());
    EXPECT_EQ(Inside().Walk().m_WalkIndex, index);
    EXPECT_EQ(Inside().Walk().m_WalkStepsSinceReplan, since);
}

TEST_F(WalkTest, AWalkerReportedOffTheMapIsNotAskedAbout) {
    UseMap({});
    ASSERT_TRUE(Start(0, 10, 0, 6, 10, 0));
    host->walker.Facing = 2;
    ASSERT_TRUE(Step());  // at (1,10)
    host->ClearCalls();
    // The next point is (2,10), three tiles from x -1, so the walker is near enough for the
    // look-ahead to run. Cast to 16 bits, -1 becomes 65535, which is 65529 tiles from the target
    // at x 6.
    EXPECT_FALSE(WalkStepAt(-1, 10, 3, 2, 0, 0));
    for (const Call& c : host->Only(CallKind::Tile)) EXPECT_GE(c.X, 0);
    const auto targets = host->Only(CallKind::Target);
    ASSERT_FALSE(targets.empty());
    EXPECT_EQ(targets[0].A, -128);
    EXPECT_EQ(targets[0].B, 3);
    // The plan from x 65535 is refused as too far, which ends the walk.
    EXPECT_EQ(Inside().Walk().m_WalkPath, nullptr);
}

TEST_F(WalkTest, APlayedHostReachesTheTargetThroughRefusalsBlocksDeferralsAndAStray) {
    // A room with a wall and a door, stairs up to a deck and back down.
    UseMap({"####################", "#........#.........#", "#........#.........#", "#..................#",
            "#........#..1234UU.#", "#........#.........#", "####################"},
           100, 100);
    // The goal is on the deck, the second U of its row, at height 10. Distance and tolerance are
    // both 0, so the walker must end on that exact tile and height.
    ASSERT_TRUE(Start(101, 101, 0, 117, 104, 10, 0, 0));
    int calls = 0, refusals = 0;
    bool blocked = false, strayed = false;
    host->stepOverride = nullptr;
    // The limit turns a walk that never finishes into a failed check instead of a hanging test.
    for (; calls < 400; ++calls) {
        // Now and then the host refuses, defers, or blocks a tile just ahead.
        host->acceptSteps = calls % 7 != 3;
        refusals += !host->acceptSteps;
        const uint8_t defer = calls % 11 == 5;
        if (calls >= 6 && !blocked) {
            // A tile two points ahead, in the first room where there is a way round.
            int32_t count = 0, index = 0;
            IVexalPathResultList* path = pf->GetWalkPath(&count, &index);
            ASSERT_NE(path, nullptr);
            if (index + 2 < count) {
                const PathPoint* p = path->GetItem(static_cast<uint32_t>(index + 2));
                // The wall between the rooms stands at x 109 with a single door, so blocking a
                // tile near it could leave no way through.
                if (p->X < 108) {
                    pf->AddBlockedTile(p->X, p->Y, 1 << 30);
                    blocked = true;
                }
            }
        }
        if (calls == 40 && !strayed) {
            // Knocked back two tiles: the walk plans again from there.
            host->walker.X = std::max(101, host->walker.X - 2);
            strayed = true;
        }
        // False can mean arrival or a failed walk, so the position checks after the loop decide
        // which it was.
        if (!Step(defer)) break;
    }
    EXPECT_LT(calls, 400);
    EXPECT_TRUE(blocked);
    EXPECT_GT(refusals, 0);
    EXPECT_EQ(host->walker.X, 117);
    EXPECT_EQ(host->walker.Y, 104);
    EXPECT_EQ(host->walker.Z, 10);
    // Arrived: the walk keeps its list, and a later call still says false.
    EXPECT_NE(Inside().Walk().m_WalkPath, nullptr);
    EXPECT_FALSE(Step());
}

}  // namespace
}  // namespace vexaltest
