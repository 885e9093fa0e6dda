// FindPath as a host calls it: argument checks, limits, the search placement, memory kept.
#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Calls FindPath on small made-up maps and judges it by the status, the points, the host's record
// of callbacks and the pathfinder's own state. Each test lays its map with UseMap before the first
// Find. The fixture's tear-down then checks that the tile data was given back.
class FindPathTest : public PathfinderTest {};

TEST_F(FindPathTest, RefusedArgumentsChangeNothingAndAskNothing) {
    UseMap({});
    // A successful search first leaves known state behind, so the refused calls below have
    // something they could disturb. Its callbacks are cleared from the record for the same reason.
    ASSERT_EQ(Find(10, 10, 0, 20, 10, 0).status, 10);
    const auto pathBefore = Inside().Path();
    host->ClearCalls();
    struct Row {
        const char* name;
        int sx, sy, sz, tx, ty, tz, distance, zTolerance, status;
    } rows[] = {
        {"distance 21", 1, 1, 0, 9, 9, 0, 21, 0, -2},
        {"distance -1", 1, 1, 0, 9, 9, 0, -1, 0, -2},
        {"zTolerance 256", 1, 1, 0, 9, 9, 0, 0, 256, -2},
        {"zTolerance -1", 1, 1, 0, 9, 9, 0, 0, -1, -2},
        {"start equals target", 7, 7, 3, 7, 7, 3, 0, 0, 0},
        {"within distance and tolerance", 7, 7, 3, 9, 5, 6, 2, 3, 0},
        {"1001 apart along x", 0, 0, 0, 1001, 0, 0, 0, 0, -3},
        {"1001 apart along y", 5, 2000, 0, 5, 999, 0, 0, 0, -3},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Path p = Find(r.sx, r.sy, r.sz, r.tx, r.ty, r.tz, r.distance, r.zTolerance);
        EXPECT_EQ(p.status, r.status);
        EXPECT_FALSE(p.returnedList);
    }
    EXPECT_TRUE(host->calls.empty());
    // The start and target are still those of the first search, not of a refused row.
    EXPECT_EQ(Inside().Block().m_StartX, 10);
    EXPECT_EQ(Inside().Block().m_TargetX, 20);
    EXPECT_EQ(Describe(Inside().Path()), Describe(pathBefore));
}

TEST_F(FindPathTest, LimitsAreInclusive) {
    UseMap({});
    // Both limits are at their largest accepted value. The target is 30 tiles away and a distance
    // of 20 is enough, so 10 steps remain.
    EXPECT_EQ(Find(10, 10, 0, 40, 10, 0, 20, 255).status, 10);
    // Within distance but outside the height tolerance: the search runs.
    host->targetOverride = [](int32_t, int32_t, int32_t, int32_t, int8_t, uint8_t) { return 4; };
    // The height difference of 4 exceeds the tolerance of 3, so the start does not already count
    // as arrived. One step reaches z 4 and ends the search.
    const Path p = Find(10, 10, 0, 11, 10, 4, 1, 3);
    EXPECT_EQ(p.status, 1);
    EXPECT_EQ(Describe(p.points), "(11,10,4)");
}

TEST_F(FindPathTest, WorkedPlacementPutsStartAndTargetInTheMiddle) {
    UseMap({});
    Find(100, 100, 0, 110, 105, 0);
    // offsetX 70 and offsetY 72: the cache's origin, and so the first column of the grid, is (-70, -72).
    SearchGrid& g = Inside().Grid();
    EXPECT_EQ(g.Side(), 350);
    // Column 170 is 100 + 70 and row 172 is 100 + 72. Find gives 0 when there is no node, hence
    // the assertion before the node is read.
    const uint32_t start = g.Find(g.CellIndex(170, 172), 0);
    ASSERT_NE(start, 0u);
    EXPECT_EQ(g.Node(start).Direction, 255);
    EXPECT_NE(g.Find(g.CellIndex(180, 177), 0), 0u);
}

TEST_F(FindPathTest, AWalledInTargetFailsAfterEveryReachableNodeWasExpanded) {
    UseMap({".....", ".###.", ".#.#.", ".###.", "....."}, 20, 20);
    host->outsideHasData = false;
    const Path p = Find(20, 20, 0, 22, 22, 0);
    EXPECT_EQ(p.status, -1);
    EXPECT_FALSE(p.returnedList);
    EXPECT_TRUE(Inside().Path().empty());
    // The map has 25 tiles, and the nine in the middle are the wall and the target it encloses.
    EXPECT_EQ(pf->Counters().Expansions, 16u);  // the ring of 16 floor tiles
}

TEST_F(FindPathTest, EveryFetchedTileIsReleasedOnceAfterTheSearch) {
    UseMap({"..........", ".####.....", "....#..#..", "..#.#..#..", "..#....#.."}, 0, 0);
    const Path p = Find(0, 0, 0, 9, 4, 0);
    ASSERT_GT(p.status, 0);
    for (const auto& [tile, n] : host->FetchesByTile()) EXPECT_EQ(n, 1) << tile.first << "," << tile.second;
    for (const auto& [tile, n] : host->ReleasesByTile()) EXPECT_EQ(n, 1) << tile.first << "," << tile.second;
    // All releases come after the last question, in order of x then y.
    const auto& calls = host->calls;
    size_t firstRelease = 0;
    while (calls[firstRelease].Kind != CallKind::Release) ++firstRelease;
    for (size_t i = firstRelease; i < calls.size(); ++i) ASSERT_EQ(calls[i].Kind, CallKind::Release);
    // Pairs compare x first and then y. The strict comparison also rules out releasing one tile
    // twice in a row.
    for (size_t i = firstRelease + 1; i < calls.size(); ++i) {
        EXPECT_LT(std::make_pair(calls[i - 1].X, calls[i - 1].Y), std::make_pair(calls[i].X, calls[i].Y));
    }
}

TEST_F(FindPathTest, TilesAtTheEdgeOfTheMapAreSearchedWithoutAskingAboutTilesOffIt) {
    UseMap({});
    const Path p = Find(0, 0, 0, 3, 0, 0);
    EXPECT_EQ(Describe(p.points), "(1,0,0)(2,0,0)(3,0,0)");
    for (const Call& c : host->calls) {
        EXPECT_GE(c.X, 0);
        EXPECT_GE(c.Y, 0);
    }
    const Path far = Find(65535, 65535, 0, 65530, 65535, 0);
    EXPECT_EQ(far.status, 5);
    // The record still holds the calls of the first search, which satisfy these upper bounds as
    // well.
    for (const Call& c : host->calls) {
        EXPECT_LE(c.X, 65535);
        EXPECT_LE(c.Y, 65535);
    }
    // Above 32767 is an ordinary coordinate.
    EXPECT_EQ(Find(40000, 50000, 0, 40003, 50000, 0).status, 3);
}

TEST_F(FindPathTest, SteadyStateSearchesKeepBoundedMemory) {
    UseMap({});
    // A search this large would otherwise fill the host's call record.
    host->record = false;
    // A far target walled in: the whole large grid is explored.
    for (int x = 899; x <= 901; ++x)
        for (int y = 99; y <= 101; ++y)
            if (x != 900 || y != 100) host->SetFloors(x, y, {});
    // At 800 tiles apart the search needs the grid of side 1050. The eight tiles around the target
    // have no floor, so the search can end only by running out of nodes.
    EXPECT_EQ(Find(100, 100, 0, 900, 100, 0).status, -1);
    // The bound is 32 MiB, measured after the search has finished.
    EXPECT_LE(pf->BytesReserved(), size_t{32} << 20);
}

}  // namespace
}  // namespace vexaltest
