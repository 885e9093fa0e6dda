// The blocked and walkable tile sets: keys, expiry on the test clock, purges, changes mid-search.
#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Exercises the two sets of tile overrides through the pathfinder's add and clear calls, reading
// them back through Inside. Time stands still unless a test moves g_FakeTick, which the fixture
// resets to 1000, so expiries are exact numbers. Later tests run searches as well, to show when
// lapsed entries still count and when changes made during a search are seen.
class OverridesTest : public PathfinderTest {};

TEST_F(OverridesTest, TileKeysAndTheirHashFollowTheRule) {
    // The y coordinate fills the upper 16 bits and x the lower ones.
    EXPECT_EQ(CTileOverrideSet::Key(0x1234, 0x5678), 0x56781234u);
    // Nothing masked: y 1 and x 65536 share a key.
    EXPECT_EQ(CTileOverrideSet::Key(65536, 0), CTileOverrideSet::Key(0, 1));
    // 65536 is bit 16, the lowest bit of y, so the tile is found again as (0,1).
    pf->AddBlockedTile(65536, 0, 100);
    EXPECT_TRUE(Inside().BlockedTiles().Contains(0, 1));
}

TEST_F(OverridesTest, AddingATileSetsRefreshesAndRemovesItsExpiry) {
    pf->AddBlockedTile(5, 6, 100);
    // The expiry is the tick at the time of the add plus the timeout: 1000 + 100. Adding again
    // starts from the current tick and replaces the old value, whichever is later.
    EXPECT_EQ(Inside().BlockedTiles().ExpiryOf(5, 6), 1100u);
    g_FakeTick = 1050;
    pf->AddBlockedTile(5, 6, 10);  // shorter: shortens
    EXPECT_EQ(Inside().BlockedTiles().ExpiryOf(5, 6), 1060u);
    pf->AddBlockedTile(5, 6, 500);  // longer: extends
    EXPECT_EQ(Inside().BlockedTiles().ExpiryOf(5, 6), 1550u);
    // A timeout of zero or less removes the tile instead of adding it.
    pf->AddBlockedTile(5, 6, 0);
    EXPECT_FALSE(Inside().BlockedTiles().Contains(5, 6));
    pf->AddBlockedTile(5, 6, 100);
    pf->AddBlockedTile(5, 6, -1);
    EXPECT_FALSE(Inside().BlockedTiles().Contains(5, 6));
}

TEST_F(OverridesTest, APositiveAddTakesTheTileOutOfTheOtherSetOnly) {
    struct Row {
        const char* name;
        int timeout;
        bool blockedAfter, walkableAfter;
    } rows[] = {
        {"positive timeout moves the tile", 100, true, false},
        {"zero timeout leaves the walkable entry", 0, false, true},
        {"negative timeout leaves the walkable entry", -5, false, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        pf->ClearBlockedTiles();
        pf->ClearWalkableTiles();
        // The tile starts out walkable for each row, so the row shows whether the blocked add took
        // it away.
        pf->AddWalkableTile(3, 3, 1000);
        pf->AddBlockedTile(3, 3, r.timeout);
        EXPECT_EQ(Inside().BlockedTiles().Contains(3, 3), r.blockedAfter);
        EXPECT_EQ(Inside().WalkableTiles().Contains(3, 3), r.walkableAfter);
    }
    pf->ClearWalkableTiles();
    // The same move in the other direction, with a tile no earlier row has used.
    pf->AddBlockedTile(4, 4, 1000);
    pf->AddWalkableTile(4, 4, 1000);
    EXPECT_FALSE(Inside().BlockedTiles().Contains(4, 4));
    EXPECT_TRUE(Inside().WalkableTiles().Contains(4, 4));
}

TEST_F(OverridesTest, PurgesDropLapsedEntriesOfEveryTileButKeepThoseDueNow) {
    pf->AddBlockedTile(1, 1, 100);  // expires at 1100
    pf->AddBlockedTile(2, 2, 200);  // 1200
    g_FakeTick = 1100;
    // Tile (9,9) is of no interest itself; adding it triggers the purge. An entry is dropped once
    // the tick has passed its expiry, so 1100 at tick 1100 stays and goes at 1101.
    pf->AddBlockedTile(9, 9, 1000);
    EXPECT_TRUE(Inside().BlockedTiles().Contains(1, 1)) << "an entry due at the current tick is still in force";
    g_FakeTick = 1101;
    pf->AddBlockedTile(9, 9, 1000);
    EXPECT_FALSE(Inside().BlockedTiles().Contains(1, 1));
    EXPECT_TRUE(Inside().BlockedTiles().Contains(2, 2));
    // Walkable entries are purged only by adds to their own set.
    pf->AddWalkableTile(1, 1, 10);  // 1111
    g_FakeTick = 5000;
    // The walkable entry lapsed at 1111 and this is tick 5000, yet an add to the blocked set
    // leaves it alone.
    pf->AddBlockedTile(9, 9, 1000);
    EXPECT_TRUE(Inside().WalkableTiles().Contains(1, 1));
    pf->AddWalkableTile(7, 7, 10);
    EXPECT_FALSE(Inside().WalkableTiles().Contains(1, 1));
}

TEST_F(OverridesTest, ClearEmptiesOnlyItsOwnSet) {
    pf->AddBlockedTile(1, 1, 100);
    pf->AddWalkableTile(2, 2, 100);
    pf->ClearBlockedTiles();
    EXPECT_EQ(Inside().BlockedTiles().Size(), 0u);
    EXPECT_EQ(Inside().WalkableTiles().Size(), 1u);
    pf->AddBlockedTile(1, 1, 100);
    pf->ClearWalkableTiles();
    EXPECT_EQ(Inside().BlockedTiles().Size(), 1u);
    EXPECT_EQ(Inside().WalkableTiles().Size(), 0u);
}

TEST_F(OverridesTest, LapsedEntriesStillCountUntilTheNextPurge) {
    UseMap({});
    // A lapsed walkable entry keeps a wall passable in every search until the next add.
    host->SetFloors(11, 10, {});
    pf->AddWalkableTile(11, 10, 10);
    g_FakeTick = 9999;
    // Two points mean the path goes straight through (11,10), although the entry lapsed at 1010.
    EXPECT_EQ(Find(10, 10, 0, 12, 10, 0).points.size(), 2u);
    EXPECT_EQ(Find(10, 10, 0, 12, 10, 0).points[0].X, 11);
    pf->AddWalkableTile(50, 50, 10);
    // With the wall back, a first step to (11,9) or (11,11) would cut its corner, so the way round
    // cannot begin at x 11.
    EXPECT_NE(Find(10, 10, 0, 12, 10, 0).points[0].X, 11);
    // A lapsed blocked entry is dropped by the next FindPath before it searches.
    host->SetFloors(11, 10, {0});
    pf->AddBlockedTile(11, 10, 10);
    g_FakeTick = 20000;
    // The entry lapsed at 10009, but no add or search has run since the clock moved.
    EXPECT_TRUE(Inside().BlockedTiles().Contains(11, 10));
    const Path p = Find(10, 10, 0, 12, 10, 0);
    EXPECT_FALSE(Inside().BlockedTiles().Contains(11, 10));
    EXPECT_EQ(p.points[0].X, 11);
}

// The three requests end as already arrived, bad distance and too far. The purge has to come after
// those checks, or the lapsed entry would be gone.
TEST_F(OverridesTest, ARefusedFindPathDoesNotPurge) {
    UseMap({});
    pf->AddBlockedTile(11, 10, 10);
    g_FakeTick = 20000;
    EXPECT_EQ(Find(10, 10, 0, 10, 10, 0).status, 0);
    EXPECT_EQ(Find(10, 10, 0, 12, 10, 0, 21).status, -2);
    EXPECT_EQ(Find(10, 10, 0, 2000, 10, 0).status, -3);
    EXPECT_TRUE(Inside().BlockedTiles().Contains(11, 10));
}

TEST_F(OverridesTest, SetsChangedByACallbackDuringASearchTakeEffectAtTheNextProbe) {
    // Both with empty sets and with entries already marked for the search.
    for (const bool withEntries : {false, true}) {
        SCOPED_TRACE(withEntries);
        UseMap({});
        // The map and host are new in each round, but the overrides belong to the pathfinder and
        // must be cleared by hand.
        pf->ClearBlockedTiles();
        pf->ClearWalkableTiles();
        // This tile lies away from the route; it is there so that the set is not empty when the
        // search begins.
        if (withEntries) pf->AddWalkableTile(10, 30, 1000);
        bool added = false;
        host->targetOverride = [&](int32_t x, int32_t y, int32_t, int32_t zB, int8_t, uint8_t) -> int32_t {
            // The change is made once, from inside the callback, while the search waits for the
            // answer about (12,10).
            if (!added && x == 12 && y == 10) {
                pf->AddBlockedTile(15, 10, 1000);
                pf->AddWalkableTile(16, 12, 1000);
                added = true;
            }
            // The upper limit is returned as the height, so tiles are enterable unless an override
            // says otherwise.
            return zB;
        };
        const Path p = Find(10, 10, 0, 20, 10, 0);
        ASSERT_TRUE(added);
        ASSERT_GT(p.status, 0);
        bool after = false, askedWalkable = false;
        for (const Call& c : host->calls) {
            // The checks start with the very call that made the change. Earlier questions about
            // the two tiles would be allowed.
            if (c.Kind == CallKind::Target && c.X == 12 && c.Y == 10) after = true;
            if (!after || c.Kind != CallKind::Target) continue;
            EXPECT_FALSE(c.X == 15 && c.Y == 10) << "the blocked tile is not asked about";
            askedWalkable |= c.X == 16 && c.Y == 12;
        }
        EXPECT_FALSE(askedWalkable) << "the walkable tile is not asked about";
        // The straight route from x 10 to 20 would cross (15,10), so the path must go round a tile
        // blocked after the search had begun.
        EXPECT_EQ(Describe(p.points).find("(15,10,"), std::string::npos) << Describe(p.points);
    }
}

}  // namespace
}  // namespace vexaltest
