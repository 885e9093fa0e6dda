// The search grid: the border ring, node lookup and claims, a fresh grid per search; turn costs.
#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Builds search grids directly, without running a search, and checks what lookups and claims
// return. Find and FindOrClaim give a node number, with 0 for none, and a claimed node has to be
// given its height by the caller. The last test asks the pathfinder itself for its turn costs.
class GridTest : public PathfinderTest {};

TEST_F(GridTest, TheBorderRingIsFullOfBlockedNodesAndTheRestIsFresh) {
    SearchGrid g;
    g.Build(350, 1);
    int enterable = 0;
    for (int x = 0; x < 350; ++x) {
        for (int y = 0; y < 350; ++y) {
            const bool border = x == 0 || y == 0 || x == 349 || y == 349;
            const uint32_t cell = g.CellIndex(x, y);
            if (!border) {
                ++enterable;
                EXPECT_EQ(g.Find(cell, 0), 0u);
                continue;
            }
            // Seven slots, all z 0 and blocked: z 0 finds one, any other z finds the cell full.
            const uint32_t id = g.FindOrClaim(cell, 0);
            ASSERT_NE(id, 0u);
            EXPECT_EQ(g.Node(id).Passability, 1);
            EXPECT_EQ(g.FindOrClaim(cell, 5), 0u);
        }
    }
    // A side of 350 loses one cell at both ends to the ring.
    EXPECT_EQ(enterable, 348 * 348);
}

TEST_F(GridTest, LookupTakesTheFirstMatchAndClaimsGrowInSlotOrderUpToSeven) {
    SearchGrid g;
    g.Build(350, 1);
    const uint32_t cell = g.CellIndex(10, 10);
    const uint32_t a = g.FindOrClaim(cell, 5);
    g.Node(a).Z = 5;
    const uint32_t b = g.FindOrClaim(cell, 3);  // a claim is fresh: Z 0 until written
    EXPECT_EQ(g.Node(b).Z, 0);
    EXPECT_EQ(g.Find(cell, 0), b);
    const uint32_t c = g.FindOrClaim(cell, 0);
    EXPECT_EQ(c, b) << "z 0 now matches the second slot";
    // Two slots are in use already, at z 5 and z 0, so these five claims fill the cell.
    for (int z = 1; z <= 5; ++z) {
        const uint32_t id = g.FindOrClaim(cell, static_cast<int8_t>(20 + z));
        ASSERT_NE(id, 0u);
        g.Node(id).Z = static_cast<int8_t>(20 + z);
    }
    EXPECT_EQ(g.FindOrClaim(cell, 99), 0u) << "seven slots in use";
    // A full cell still answers for a height it holds; it only refuses new ones.
    EXPECT_EQ(g.Find(cell, 25), g.FindOrClaim(cell, 25));
}

// The grid goes from large to small and back, so a node left over from the first build would show
// up at the same cell.
TEST_F(GridTest, ANewBuildForgetsEveryNodeOfTheLastSearch) {
    SearchGrid g;
    g.Build(1050, 1);
    const uint32_t cell = g.CellIndex(500, 500);
    g.Node(g.FindOrClaim(cell, 0)).Passability = 2;
    g.Build(350, 1);
    g.Build(1050, 1);
    EXPECT_EQ(g.Find(cell, 0), 0u);
}

// A flag counts as set for any nonzero value, so 7 doubles once like 1 does. With both set, 14
// becomes 28 and then 56.
TEST_F(GridTest, TurnCostsDoubleForEachFlag) {
    struct Row {
        uint8_t step, turn;
        int32_t cost;
    } rows[] = {{0, 0, 14}, {1, 0, 28}, {0, 7, 28}, {3, 1, 56}};
    for (const Row& r : rows) {
        const TurnCosts t = pf->MakeTurnCosts(r.step, r.turn);
        EXPECT_EQ(t.Cost[0], r.cost);
        EXPECT_EQ(t.Cost[1], 0);
    }
}

}  // namespace
}  // namespace vexaltest
