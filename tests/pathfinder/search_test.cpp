// The A* search: worked example, blocked marks, corner rule, costs, goal choice, layers, limits.
#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

class SearchTest : public PathfinderTest {};

TEST_F(SearchTest, WorkedExampleGivesThreePoints) {
    UseMap({});
    const Path p = Find(100, 100, 0, 103, 100, 0);
    EXPECT_EQ(p.status, 3);
    EXPECT_EQ(Describe(p.points), "(101,100,0)(102,100,0)(103,100,0)");
    // The path in m_Path and the list are the same points.
    ASSERT_EQ(Inside().Path().size(), 3u);
    EXPECT_EQ(Inside().Path()[2].X, 103);
    // Three expansions: the start, (101,100), (102,100).
    EXPECT_EQ(pf->Counters().Expansions, 3u);
}

TEST_F(SearchTest, AStartWithEightImpossibleMovesFailsAndMarksEveryNeighbour) {
    UseMap({"###", "#.#", "###"}, 10, 10);
    const Path p = Find(11, 11, 0, 20, 20, 0);
    EXPECT_EQ(p.status, -1);
    EXPECT_FALSE(p.returnedList);
    EXPECT_EQ(pf->Counters().Expansions, 1u);
    SearchGrid& g = Inside().Grid();
    const int32_t offX = (350 - 9) / 2 - 11, offY = (350 - 9) / 2 - 11;
    for (int d = 0; d < 8; ++d) {
        const uint32_t cell = g.CellIndex(11 + kDx[d] + offX, 11 + kDy[d] + offY);
        const uint32_t id = g.Find(cell, 0);
        ASSERT_NE(id, 0u) << d;
        EXPECT_EQ(g.Node(id).Passability, 1) << d;
    }
}

TEST_F(SearchTest, ADiagonalNeedsBothCornersAndTheFirstCornerIsTriedFirst) {
    // From S the diagonal to the north-east has its east corner walled.
    UseMap({"...", ".S#", "..."}, 10, 10);
    Find(11, 11, 0, 30, 30, 0);
    // The main probe of (12,10) is followed by the corner towards direction 2, then nothing
    // more for that diagonal: the second corner is not probed.
    const auto targets = host->Only(CallKind::Target);
    size_t i = 0;
    while (i < targets.size() && !(targets[i].X == 12 && targets[i].Y == 10 && targets[i].D == 1)) ++i;
    ASSERT_LT(i + 2, targets.size());
    EXPECT_EQ(targets[i + 1].ToString(), "Target(12,11 zA=0 zB=0 fromZ=0 main=0)=-128");
    EXPECT_FALSE(targets[i + 2].X == 11 && targets[i + 2].Y == 10 && targets[i + 2].D == 0);
    // The refused diagonal left no blocked mark, so (12,10) stays reachable another way.
    SearchGrid& g = Inside().Grid();
    const int32_t offX = (350 - 19) / 2 - 11, offY = (350 - 19) / 2 - 11;
    const uint32_t id = g.Find(g.CellIndex(12 + offX, 10 + offY), 0);
    ASSERT_NE(id, 0u);
    EXPECT_NE(g.Node(id).Passability, 1);
}

TEST_F(SearchTest, ASecondCornerThatIsImpossibleRefusesTheDiagonalToo) {
    UseMap({".#.", ".S.", "..."}, 10, 10);
    const Path p = Find(11, 11, 0, 12, 10, 0);
    // (12,10) is not entered diagonally from S: the way goes round through (12,11).
    EXPECT_EQ(Describe(p.points), "(12,11,0)(12,10,0)");
}

TEST_F(SearchTest, StepAndTurnCostsAreChargedAsGiven) {
    // A straight line costs 100 a step plus one turn out of the start.
    struct Row {
        uint8_t step, turn;
        int32_t expectG;
    } rows[] = {{0, 0, 514}, {1, 0, 528}, {1, 1, 556}};
    for (const Row& r : rows) {
        UseMap({});
        Find(10, 10, 0, 15, 10, 0, 0, 0, r.step, r.turn);
        SearchGrid& g = Inside().Grid();
        const int32_t offX = (350 - 5) / 2 - 10, offY = 350 / 2 - 10;
        const uint32_t id = g.Find(g.CellIndex(15 + offX, 10 + offY), 0);
        ASSERT_NE(id, 0u);
        EXPECT_EQ(g.Node(id).G, r.expectG);
    }
    // A diagonal line: 140 a step.
    UseMap({});
    Find(10, 10, 0, 13, 13, 0);
    SearchGrid& g = Inside().Grid();
    const int32_t off = (350 - 3) / 2 - 10;
    EXPECT_EQ(g.Node(g.Find(g.CellIndex(13 + off, 13 + off), 0)).G, 3 * 140 + 14);
}

TEST_F(SearchTest, OfTheGoalsOfOneExpansionTheSmallestFWinsAndTiesGoToTheEarlierDirection) {
    struct Row {
        const char* name;
        int tx, ty, distance;
        const char* path;
    } rows[] = {
        {"equal F: direction 2 before direction 4", 11, 11, 1, "(11,10,5)"},
        {"F 300 from direction 4 beats F 486 from direction 2", 9, 12, 2, "(10,11,5)"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        UseMap({});
        host->targetOverride = [](int32_t x, int32_t y, int32_t, int32_t, int8_t, uint8_t main) -> int32_t {
            if (main && ((x == 11 && y == 10) || (x == 10 && y == 11))) return 5;
            if (main && x == 11 && y == 11) return -128;
            return 0;
        };
        const Path p = Find(10, 10, 0, r.tx, r.ty, 5, r.distance, 0);
        EXPECT_EQ(p.status, 1);
        EXPECT_EQ(Describe(p.points), r.path);
    }
}

TEST_F(SearchTest, ATileKeepsSevenHeightLayersAndDropsMovesNeedingAnEighth) {
    UseMap({});
    // Every main move into (12,10) arrives at a new height, 1, 2, 3, ...
    int next = 0;
    host->targetOverride = [&](int32_t x, int32_t y, int32_t, int32_t zB, int8_t, uint8_t main) -> int32_t {
        if (x == 12 && y == 10) return main ? ++next : zB;
        return zB;
    };
    host->record = false;
    // A target height nobody reaches: the search explores everything it can.
    EXPECT_EQ(Find(10, 10, 0, 16, 10, 100).status, -1);
    ASSERT_GT(next, 7);
    SearchGrid& g = Inside().Grid();
    const int32_t offX = (350 - 6) / 2 - 10, offY = 350 / 2 - 10;
    const uint32_t cell = g.CellIndex(12 + offX, 10 + offY);
    for (int z = 1; z <= 7; ++z) EXPECT_NE(g.Find(cell, static_cast<int8_t>(z)), 0u) << z;
    EXPECT_EQ(g.Find(cell, 8), 0u);
    EXPECT_EQ(g.FindOrClaim(cell, 8), 0u);
}

TEST_F(SearchTest, ANodeWithNoFreeSlotForTheStartGivesMinus10) {
    UseMap({});
    Inside().Block().m_StartX = 100;
    Inside().Block().m_StartY = 100;
    Inside().Block().m_StartZ = 3;
    Inside().Block().m_TargetX = 110;
    Inside().Block().m_TargetY = 100;
    // Offsets that put the start on the border ring, whose cells are full.
    CSearchEngine::CallScope call(Inside().Engine(), 100, -70, 350);
    const int32_t status =
        call.Search(Inside().Block(), 350, -100, 70, pf->MakeTurnCosts(0, 0), Inside().Probe(), &Inside().Path());
    EXPECT_EQ(status, -10);
    EXPECT_TRUE(host->calls.empty());
    EXPECT_TRUE(Inside().Path().empty());
}

TEST_F(SearchTest, PathsOf999PointsAreAcceptedAnd1000Refused) {
    UseMap({});
    Path p = Find(100, 100, 0, 1099, 100, 0);
    EXPECT_EQ(p.status, 999);
    ASSERT_EQ(p.points.size(), 999u);
    EXPECT_EQ(p.points.back().X, 1099);
    p = Find(100, 100, 0, 1100, 100, 0);
    EXPECT_EQ(p.status, -4);
    EXPECT_FALSE(p.returnedList);
    EXPECT_TRUE(Inside().Path().empty());
}

TEST_F(SearchTest, BridgesAndStairsAreWalkedAtTheirHeights) {
    // A passage at z 0 under a deck at z 10 reached by stairs 2..8 on the west side.
    auto& h = UseMap({"#########", "#1234UUU#", "#....=..#", "#########"}, 50, 50);
    (void)h;
    // Under the bridge at z 0.
    Path p = Find(51, 52, 0, 57, 52, 0);
    EXPECT_EQ(p.status, 6);
    for (const auto& pt : p.points) EXPECT_EQ(pt.Z, 0);
    // Up the stairs onto the deck and across the bridge tile at z 10.
    p = Find(51, 52, 0, 57, 51, 10);
    ASSERT_GT(p.status, 0);
    EXPECT_EQ(p.points.back().Z, 10);
    bool crossedDeck = false;
    for (const auto& pt : p.points) crossedDeck |= (pt.X == 55 && pt.Z == 10) || (pt.X == 56 && pt.Z == 10);
    EXPECT_TRUE(crossedDeck) << Describe(p.points);
}

}  // namespace
}  // namespace vexaltest
