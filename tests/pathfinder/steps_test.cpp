// The steps counter: rings and areas, the records, one tile-data cache per call, the reference.
#include <functional>
#include <random>

#include "Fixture.h"
#include "Reference.h"
#include "StepsCounter.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Checks the step counts from a walker to the tiles of a ring or rectangle. Ring and Area narrow
// plain ints to the interface's types, and Read copies the returned list into Records and releases
// it, so tests compare plain values. Expected results come from small maps worked out by hand,
// from FindPath calls to the same tiles, and from a reference search that must also make the same
// host calls. Tiles are taken in order of x, then y, which decides the order of the records and
// which search is the last.
struct Record {
    int x, y, z, steps;
    bool operator==(const Record& o) const { return x == o.x && y == o.y && z == o.z && steps == o.steps; }
};

class StepsTest : public PathfinderTest {
   protected:
    // Null and an empty list both come back as an empty vector; callers that must tell them apart
    // use isNull. Entries are copied before the release, as their pointers belong to the list.
    std::vector<Record> Read(IVexalStepsCounterResultList* list) {
        std::vector<Record> out;
        if (!list) return out;
        for (int i = 0; i < list->GetCount(); ++i) {
            const StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
            out.push_back({e->X, e->Y, e->Z, e->Steps});
            if (i > 0) {
                // The records must be packed: padding to the alignment of any multi-byte field
                // could not give an odd stride of 9.
                EXPECT_EQ(reinterpret_cast<const char*>(e) - reinterpret_cast<const char*>(list->GetItem(i - 1)), 9);
            }
        }
        list->Release();
        return out;
    }
    std::vector<Record> Ring(int cx, int cy, int cz, int inner, int outer, bool* isNull = nullptr) {
        auto* list = pf->CountStepsInRing(static_cast<uint16_t>(cx), static_cast<uint16_t>(cy), static_cast<int8_t>(cz),
                                          static_cast<uint16_t>(inner), static_cast<uint16_t>(outer), 0, 0);
        // Must come before Read, which releases the list and hides whether it was null.
        if (isNull) *isNull = list == nullptr;
        return Read(list);
    }
    // The corner heights come last here so that they can default to 0, while CountStepsInArea
    // takes each one right after its corner.
    std::vector<Record> Area(int sx, int sy, int sz, int x1, int y1, int x2, int y2, bool* isNull = nullptr, int z1 = 0,
                             int z2 = 0) {
        auto* list =
            pf->CountStepsInArea(static_cast<uint16_t>(sx), static_cast<uint16_t>(sy), static_cast<int8_t>(sz),
                                 static_cast<uint16_t>(x1), static_cast<uint16_t>(y1), static_cast<int8_t>(z1),
                                 static_cast<uint16_t>(x2), static_cast<uint16_t>(y2), static_cast<int8_t>(z2), 0, 0);
        if (isNull) *isNull = list == nullptr;
        return Read(list);
    }
};

TEST_F(StepsTest, RingsOfSmallRadii) {
    UseMap({});
    bool isNull = false;
    auto r = Ring(50, 50, 3, 0, 0, &isNull);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Record{50, 50, 3, 0}));
    r = Ring(50, 50, 0, 1, 1);
    // A 3 by 3 square without the walker's own tile: 9 - 1 = 8.
    ASSERT_EQ(r.size(), 8u);
    for (const Record& e : r) EXPECT_EQ(e.steps, 1);
    // In order of x, then y.
    EXPECT_EQ(r[0], (Record{49, 49, 0, 1}));
    EXPECT_EQ(r[1], (Record{49, 50, 0, 1}));
    EXPECT_EQ(r[7], (Record{51, 51, 0, 1}));
    // An inner radius above the outer one gives null, not an empty list.
    Ring(50, 50, 0, 2, 1, &isNull);
    EXPECT_TRUE(isNull);
    // The left edge is 3 - 4 = -1, which is 65535 in 16 bits and so lies beyond the right edge, 3
    // + 4 = 7.
    Ring(3, 50, 0, 0, 4, &isNull);
    EXPECT_TRUE(isNull) << "a ring that wraps at x 0 is empty";
}

TEST_F(StepsTest, AreaRecordsForTheWalkerItsNeighboursAndTheUnreachable) {
    UseMap({"#####", "#...#", "#.#.#", "#...#", "#####"}, 10, 10);
    host->outsideHasData = false;
    // (13,13) is open floor on this map, so the -1 expected for it below can come only from the
    // block.
    pf->AddBlockedTile(13, 13, 1 << 30);
    const auto r = Area(11, 11, 0, 10, 11, 12, 12);
    const std::vector<Record> expected{
        {10, 11, 0, -1}, {10, 12, 0, -1},  // walls
        {11, 11, 0, 0},  {11, 12, 0, 1},   // the walker, a neighbour
        {12, 11, 0, 1},  {12, 12, 0, -1},  // neighbour, wall
    };
    EXPECT_EQ(r.size(), expected.size());
    // The size check above does not end the test, so the shorter length keeps the indexing within
    // both vectors.
    for (size_t i = 0; i < std::min(r.size(), expected.size()); ++i) EXPECT_EQ(r[i], expected[i]) << i;
    bool isNull = false;
    Area(11, 11, 0, 12, 11, 11, 11, &isNull);
    EXPECT_TRUE(isNull) << "x1 greater than x2";
    // A blocked tile counts as unreachable.
    EXPECT_EQ(Area(11, 11, 0, 13, 13, 13, 13).at(0), (Record{13, 13, 0, -1}));
}

TEST_F(StepsTest, AWalkableNeighbourIsCountedAtTheWalkersHeightWithoutAskingTheHost) {
    UseMap({});
    pf->AddWalkableTile(21, 20, 1 << 30);
    host->ClearCalls();
    const auto r = Area(20, 20, 7, 21, 20, 21, 20);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], (Record{21, 20, 7, 1}));
    // The single expansion probes the other seven neighbours; (21,20) is never asked about.
    for (const Call& c : host->Only(CallKind::Target)) EXPECT_FALSE(c.X == 21 && c.Y == 20);
}

TEST_F(StepsTest, CountsAreThePointCountsOfTheSameSearchesAsFindPath) {
    UseMap({".........", ".###.#...", "...#.#.1.", ".#...#.2.", ".#####.3.", "......=4U"}, 30, 30);
    // All 9 x 6 = 54 tiles of the map. The heights 99 and -99 differ from the 0 given to FindPath
    // below, yet the counts must agree: two int8_t heights are at most 255 apart, which the
    // tolerance of 255 covers.
    const auto r = Area(30, 30, 0, 30, 30, 38, 35, nullptr, 99, -99);
    ASSERT_EQ(r.size(), 54u);
    // A second pathfinder answers the comparison searches, so nothing that pf holds from counting
    // can affect them.
    CVexalPathfinder other;
    for (const Record& e : r) {
        SCOPED_TRACE(std::to_string(e.x) + "," + std::to_string(e.y));
        int32_t status = 0;
        host->Attach(&other);
        IVexalPathResultList* list =
            other.FindPath(&status, 30, 30, 0, static_cast<uint16_t>(e.x), static_cast<uint16_t>(e.y), 0, 0, 255, 0, 0);
        host->Attach(pf.get());
        // The walker's own tile is 0 steps by definition and is not compared with FindPath's
        // answer.
        if (e.x == 30 && e.y == 30) {
            EXPECT_EQ(e.steps, 0);
        } else if (list) {
            // A path leaves out its start, so its number of points is the number of steps, and its
            // last point gives the height of arrival.
            EXPECT_EQ(e.steps, list->GetCount());
            EXPECT_EQ(e.z, list->GetItem(static_cast<uint32_t>(list->GetCount() - 1))->Z);
        } else {
            EXPECT_EQ(e.steps, -1);
            EXPECT_EQ(e.z, 0);
        }
        if (list) list->Release();
    }
    // One cache for the call: each tile fetched once, released once, at the end, in x then y order.
}

TEST_F(StepsTest, OneCallFetchesEachTileOnceAndReleasesAllAtTheEnd) {
    UseMap({});
    host->ClearCalls();
    // 7 x 7 - 1 = 48 tiles, whose searches all start from the same tile and so ask for many of the
    // same neighbours.
    Ring(500, 500, 0, 1, 3);
    std::map<std::pair<int, int>, int> fetches;
    // The size of the log stands for "no release seen yet". Should none come, the order check
    // below would still pass, and the count of releases catches it.
    size_t lastQuestion = 0, firstRelease = host->calls.size();
    for (size_t i = 0; i < host->calls.size(); ++i) {
        const Call& c = host->calls[i];
        if (c.Kind == CallKind::Tile) fetches[{c.X, c.Y}]++;
        if (c.Kind != CallKind::Release) lastQuestion = i;
        if (c.Kind == CallKind::Release && firstRelease == host->calls.size()) firstRelease = i;
    }
    for (const auto& [tile, n] : fetches) EXPECT_EQ(n, 1);
    EXPECT_LT(lastQuestion, firstRelease);
    EXPECT_EQ(host->Count(CallKind::Release), fetches.size());
}

TEST_F(StepsTest, FarTilesAndLargeRings) {
    UseMap({});
    // 1001 tiles away: -1 and the walker's z, without a search.
    auto r = Area(100, 100, 4, 1101, 100, 1101, 100);
    EXPECT_EQ(r.at(0), (Record{1101, 100, 4, -1}));
    EXPECT_TRUE(host->calls.empty());
    // A ring of radius 130: its far edges are counted too.
    host->record = false;
    r = Ring(1000, 1000, 0, 130, 130);
    // 261 x 261 - 259 x 259 = 1040, which is 8 x 130.
    ASSERT_EQ(r.size(), 8u * 130);
    for (const Record& e : r) {
        // A diagonal step counts as one, so on open ground the count is the larger of the two
        // distances.
        const int expect = std::max(std::abs(e.x - 1000), std::abs(e.y - 1000));
        ASSERT_EQ(e.steps, expect) << e.x << "," << e.y;
    }
    EXPECT_EQ(Inside().BaseSize(), 300);
}

// A tile out of reach costs a search of everything reachable around it, so an area that reaches
// past a small map costs one whole-map search per tile beyond it.
TEST_F(StepsTest, EachTileOutOfReachCostsAWholeSearch) {
    UseMap({}).outsideHasData = false;
    // Only x and y from 0 to 63 have floor, so (100,100) has no tile data and cannot be reached.
    for (int x = 0; x < 64; ++x)
        for (int y = 0; y < 64; ++y) host->SetFloors(x, y, {0});
    host->record = false;
    // Expansions is a running total, so the cost of a call is the difference across it.
    auto expansions = [this](const std::function<void()>& call) {
        const uint64_t before = pf->Counters().Expansions;
        call();
        return pf->Counters().Expansions - before;
    };
    const uint64_t wholeSearch = expansions([&] { EXPECT_EQ(Find(10, 10, 0, 100, 100, 0).status, -1); });
    EXPECT_GE(wholeSearch, 64u * 64) << "every tile of the map expanded";
    // Nine tiles on the map, two to four steps away, then nine off it.
    EXPECT_LT(expansions([&] { Area(10, 10, 0, 12, 12, 14, 14); }), 9u * 50);
    // Exact equality holds because each of the nine searches starts at the same tile and exhausts
    // the same map; a failed search does not shorten the next.
    EXPECT_EQ(expansions([&] { Area(10, 10, 0, 100, 100, 102, 102); }), 9 * wholeSearch);
}

TEST_F(StepsTest, RingsAndAreasMatchTheReferenceCallForCall) {
    // A fixed seed, and mt19937 gives the same numbers on every platform, so a failing round can
    // be repeated. On average five tiles in nine are plain floor.
    std::mt19937 rng(31);
    for (int round = 0; round < 4; ++round) {
        std::vector<std::string> rows(20, std::string(20, '.'));
        for (auto& row : rows)
            for (auto& ch : row) ch = ".....#=1 "[rng() % 9];
        UseMap(rows, 300, 300);
        host->outsideHasData = false;  // keeps the searches for walled tiles small
        // The rounds use radii 0 to 2, 1 to 3, 2 to 4 and 0 to 5. Even the widest ring spans 303
        // to 313 and stays within the map's 300 to 319.
        const int wx = 305 + round, wy = 308, outer = 2 + round, inner = round % 3;
        host->ClearCalls();
        const auto mine = Ring(wx, wy, 0, inner, outer);
        const std::vector<Call> mineCalls = host->calls;
        std::vector<std::pair<int, int>> tiles;
        // The order must be x, then y, as the host calls are compared one by one. With inner 0 the
        // test holds for the walker's own tile too, so it is included.
        for (int x = wx - outer; x <= wx + outer; ++x)
            for (int y = wy - outer; y <= wy + outer; ++y)
                if (std::abs(x - wx) >= inner || std::abs(y - wy) >= inner) tiles.push_back({x, y});
        host->ClearCalls();
        ReferenceSearch ref;
        // The reference asks through the same host callbacks, so its questions land in the same
        // log, emptied just above.
        ref.tileData = Inside().Probe().GetTileDataCallback();
        ref.sourceZ = Inside().Probe().GetSourceZCallback();
        ref.targetZ = Inside().Probe().GetTargetZCallback();
        const auto expected = ref.CountSteps(wx, wy, 0, tiles, 0, 0);
        // Stops the test here, as the loop below indexes both vectors by the length of one.
        ASSERT_EQ(mine.size(), expected.size());
        for (size_t i = 0; i < mine.size(); ++i) {
            EXPECT_EQ(mine[i], (Record{expected[i].x, expected[i].y, expected[i].z, expected[i].steps})) << i;
        }
        ASSERT_EQ(mineCalls.size(), host->calls.size());
        for (size_t i = 0; i < mineCalls.size(); ++i) ASSERT_EQ(mineCalls[i], host->calls[i]) << i;
    }
}

TEST_F(StepsTest, TheSearchBlockDescribesTheLastSearch) {
    UseMap({});
    // Two tiles, (11,10) and then (12,10), so the block and the path of 2 points are those of
    // (12,10), with the second corner's height 6 as target.
    Area(10, 10, 2, 11, 10, 12, 10, nullptr, 5, 6);
    EXPECT_EQ(Inside().Block().m_StartX, 10);
    EXPECT_EQ(Inside().Block().m_StartZ, 2);
    EXPECT_EQ(Inside().Block().m_TargetX, 12);
    EXPECT_EQ(Inside().Block().m_TargetZ, 6);
    EXPECT_EQ(Inside().Block().m_ZTolerance, 255);
    EXPECT_EQ(Inside().Path().size(), 2u);
    Ring(10, 10, 0, 0, 0);
    EXPECT_EQ(Inside().Block().m_TargetX, 10);
    EXPECT_EQ(Inside().Block().m_TargetZ, 127);
    EXPECT_EQ(Inside().Block().m_StartZ, 0);
    // A far tile last: the large grid stays chosen after the call.
    Area(10, 10, 0, 10, 400, 10, 400);
    EXPECT_EQ(Inside().GridSize(), 1050);
}

}  // namespace
}  // namespace vexaltest
