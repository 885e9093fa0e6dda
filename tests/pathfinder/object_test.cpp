// The pathfinder object: constants and state, setters, grid sizes, result lists, missing callbacks.
#include "Fixture.h"
#include "PathResult.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Checks the pathfinder as an object: its initial constants, what its setters keep, the grid size
// it picks, the result lists it hands out and what it owns. Lists are requested straight from
// FindPath where their layout or lifetime matters, because the fixture's Find copies the points
// and releases the list. Such a list must be released by the test.
class ObjectTest : public PathfinderTest {};

TEST_F(ObjectTest, StartsWithTheTuningConstantsAndEmptyState) {
    EXPECT_EQ(Inside().Tuning().GridMargin, 25);
    EXPECT_EQ(Inside().Tuning().MaxWalkDistance, 1000);
    EXPECT_EQ(Inside().Tuning().TurnCost, 14);
    EXPECT_EQ(Inside().Tuning().StepCost[0], 100);
    EXPECT_EQ(Inside().Tuning().StepCost[1], 140);
    EXPECT_EQ(Inside().Tuning().HeuristicWeight, 93);
    EXPECT_EQ(Inside().BaseSize(), 300);
    EXPECT_EQ(Inside().GridSize(), 350);
    EXPECT_EQ(Inside().Walk().m_WalkZTolerance, 5);
    EXPECT_EQ(Inside().Block().m_ZTolerance, 5);
    EXPECT_EQ(Inside().Walk().m_WalkReplan, 1);
    EXPECT_EQ(Inside().Walk().m_WalkPath, nullptr);
    EXPECT_TRUE(Inside().Path().empty());
    EXPECT_EQ(Inside().Probe().GetTileDataCallback(), nullptr);
    // The reverse lookup agrees with the offsets of every direction.
    for (int d = 0; d < 8; ++d) {
        // The table is indexed by offset, three entries per dx: (1,-1) is at 2 * 3 + 0 = 6.
        const int dx = kDirectionOffsets[d][0], dy = kDirectionOffsets[d][1];
        EXPECT_EQ(kDirectionTable[(dx + 1) * 3 + (dy + 1)], d);
    }
    // Index 4 is the offset (0,0), which is no direction.
    EXPECT_EQ(kDirectionTable[4], -1);
}

// The header's names for the directions, with the offsets its comments give, are the engine's.
TEST_F(ObjectTest, TheHeadersDirectionsAreTheEnginesOffsets) {
    const struct {
        MoveDirection Direction;
        int Dx, Dy;
    } named[] = {{kDirectionNorth, 0, -1},    {kDirectionNorthEast, 1, -1}, {kDirectionEast, 1, 0},
                 {kDirectionSouthEast, 1, 1}, {kDirectionSouth, 0, 1},      {kDirectionSouthWest, -1, 1},
                 {kDirectionWest, -1, 0},     {kDirectionNorthWest, -1, -1}};
    for (const auto& n : named) {
        SCOPED_TRACE(n.Direction);
        EXPECT_EQ(kDirectionOffsets[n.Direction][0], n.Dx);
        EXPECT_EQ(kDirectionOffsets[n.Direction][1], n.Dy);
        EXPECT_EQ(DirectionOf(n.Dx, n.Dy), n.Direction);
    }
    EXPECT_EQ(DirectionOf(0, 0), kDirectionSameTile);
    // And the host sees them so: the one step of a search to each neighbour comes in that direction.
    UseMap({});
    for (const auto& n : named) {
        host->ClearCalls();
        ASSERT_EQ(Find(10, 10, 0, 10 + n.Dx, 10 + n.Dy, 0).status, 1);
        bool seen = false;
        for (const Call& c : host->Only(CallKind::Source)) seen |= c.X == 10 && c.Y == 10 && c.D == n.Direction;
        EXPECT_TRUE(seen);
    }
}

// Two separate functions are needed to tell which pointer was kept; neither is called.
TileData* TileA(int32_t, int32_t) { return nullptr; }
TileData* TileB(int32_t, int32_t) { return nullptr; }

TEST_F(ObjectTest, ASetterCalledTwiceKeepsTheSecondPointer) {
    pf->SetTileDataCallback(&TileA);
    pf->SetTileDataCallback(&TileB);
    EXPECT_EQ(Inside().Probe().GetTileDataCallback(), &TileB);
    pf->SetTileDataCallback(nullptr);
    EXPECT_EQ(Inside().Probe().GetTileDataCallback(), nullptr);
}

// The larger of the two distances picks the base size: 300 still fits the small one, 301 does not.
// The grid adds a margin of 25 on both sides.
TEST_F(ObjectTest, GridSizeFollowsTheDistanceOfEachSearch) {
    UseMap({});
    struct Row {
        int dx, dy, base, grid;
    } rows[] = {
        {300, 0, 300, 350},   {0, 300, 300, 350}, {301, 0, 1000, 1050},
        {5, 301, 1000, 1050}, {10, 10, 300, 350}, {999, 0, 1000, 1050},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.dx) + "," + std::to_string(r.dy));
        const Path p = Find(2000, 2000, 0, 2000 + r.dx, 2000 + r.dy, 0);
        // On open ground diagonals cover both axes at once, so the number of steps is the larger
        // distance.
        EXPECT_EQ(p.status, std::max(r.dx, r.dy));
        EXPECT_EQ(Inside().BaseSize(), r.base);
        EXPECT_EQ(Inside().GridSize(), r.grid);
    }
}

TEST_F(ObjectTest, ResultListRecordsLieFiveBytesApart) {
    UseMap({});
    int32_t status = 0;
    IVexalPathResultList* list = pf->FindPath(&status, 10, 10, 0, 14, 10, 0, 0, 0, 0, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetCount(), 4);
    for (uint32_t i = 0; i + 1 < 4; ++i) {
        // A record is two 16-bit coordinates and an 8-bit height with no padding, and the host
        // steps through the list by that size.
        EXPECT_EQ(reinterpret_cast<char*>(list->GetItem(i + 1)) - reinterpret_cast<char*>(list->GetItem(i)), 5);
    }
    // The first point is the first step, not the start tile.
    EXPECT_EQ(list->GetItem(0)->X, 11);
    list->Release();
}

// The first list is held across a second search, so its points must not live in storage that a
// search reuses.
TEST_F(ObjectTest, AReturnedListKeepsItsPointsAfterLaterSearches) {
    UseMap({});
    int32_t status = 0;
    IVexalPathResultList* first = pf->FindPath(&status, 10, 10, 0, 13, 10, 0, 0, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    const Path second = Find(10, 10, 0, 10, 20, 0);
    ASSERT_EQ(second.status, 10);
    ASSERT_EQ(first->GetCount(), 3);
    EXPECT_EQ(first->GetItem(2)->X, 13);
    EXPECT_EQ(first->GetItem(2)->Y, 10);
    first->Release();
}

TEST_F(ObjectTest, MissingMapCallbacksMeanTheHostHasNothingToSay) {
    // No callbacks at all: no tile data, so nothing can be entered.
    Path p = Find(10, 10, 0, 12, 10, 0);
    EXPECT_EQ(p.status, -1);
    // Tile data but no TargetZCallback: every move is impossible, SourceZ still asked.
    UseMap({});
    // Only the target callback is removed, so tile data is still fetched and must still be
    // released, although no move succeeds.
    pf->SetTargetZCallback(nullptr);
    p = Find(10, 10, 0, 12, 10, 0);
    EXPECT_EQ(p.status, -1);
    EXPECT_GT(host->Count(CallKind::Source), 0u);
    EXPECT_EQ(host->Count(CallKind::Target), 0u);
    EXPECT_EQ(host->Outstanding(), 0u);
    // No SourceZCallback: moves are judged from the walker's z alone.
    host->Attach(pf.get());
    // Attaching the host again has put the target callback back, so this case lacks the source
    // callback alone.
    pf->SetSourceZCallback(nullptr);
    host->ClearCalls();
    p = Find(10, 10, 0, 12, 10, 0);
    EXPECT_EQ(p.status, 2);
    EXPECT_EQ(host->Count(CallKind::Source), 0u);
    // Nobody narrowed the lower limit, so it reaches the target callback at its initial -128.
    for (const Call& c : host->Only(CallKind::Target)) EXPECT_EQ(c.A, -128);
}

TEST_F(ObjectTest, DestroyingThePathfinderReleasesItsWalkPath) {
    UseMap({});
    ASSERT_TRUE(pf->StartWalk(10, 10, 0, 15, 10, 0, 0, 0, 0, 0));
    ASSERT_NE(Inside().Walk().m_WalkPath, nullptr);
    // The pathfinder goes before tear-down, which does not touch it.
    pf.reset();  // under the address sanitizer a leaked list fails the run
}

}  // namespace
}  // namespace vexaltest
