// The map model, its file formats and the host callbacks, without the tool.
#include <gtest/gtest.h>

#include <random>
#include <sstream>

#include "CallbackCatcher.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "MapText.h"
#include "Reach.h"
#include "ToolRun.h"

using namespace maphost;
using VexalPathfinderDll::TileData;
using vexaltest::CallbackCatcher;

namespace {

TEST(HeightRule, WalkerEntersTheNearestFloorWithinTheClimb) {
    struct Case {
        std::vector<int> Floors;
        int FromZ, Climb, Expected;
    };
    const Case cases[] = {
        // One floor
        {{0}, 0, 2, 0},
        {{2}, 0, 2, 2},
        {{3}, 0, 2, kNoHeight},
        {{-2}, 0, 2, -2},
        {{5}, 0, 0, kNoHeight},
        // A bridge: passage at 0, deck at 6
        {{0, 6}, 0, 2, 0},
        {{0, 6}, 6, 2, 6},
        {{0, 6}, 5, 2, 6},
        {{0, 6}, 3, 2, kNoHeight},
        // Equally near floors: the lower one
        {{0, 4}, 2, 2, 0},
        // Walls have nothing to stand on
        {{}, 0, 127, kNoHeight},
    };
    for (const Case& c : cases) {
        TileMap m(1, 1);
        m.SetFloors(0, 0, c.Floors);
        m.climb = c.Climb;
        EXPECT_EQ(m.Reach(0, 0, c.FromZ), c.Expected) << "from " << c.FromZ << " climb " << c.Climb;
    }
}

TEST(HeightRule, DiagonalStepsNeedBothCornersAndStayOnTheMap) {
    const TileMap m = ParseMapText("vexal-map 1\nsize 3 3\nrows\n.#.\n...\n..4\nend\n", "t");
    EXPECT_FALSE(m.Step(0, 1, 0, 1));  // north-east: corner 1,0 is a wall
    EXPECT_EQ(m.Step(0, 1, 0, 3), 0);  // south-east: both corners open
    EXPECT_FALSE(m.Step(1, 1, 0, 3));  // onto z 4: too high
    EXPECT_FALSE(m.Step(0, 0, 0, 6));  // off the map
    EXPECT_EQ(m.Step(0, 0, 0, 4), 0);
    EXPECT_FALSE(m.Step(0, 0, 0, 8));  // not a direction
}

class Callbacks : public ::testing::Test {
   protected:
    // A deck at 6 over a passage at 0 in the middle; stairs at 2 and 4 in the bottom row.
    TileMap map = ParseMapText("vexal-map 1\nsize 3 3\nrows\n~#.\n.=.\n.24\nend\nfloors 1,1 0 6\n", "t");
    MapHost host{map};
    CallbackCatcher pf;
    void SetUp() override { host.Attach(&pf); }
    int32_t Target(int x, int y, int32_t zA, int32_t zB) {
        return pf.target(pf.tile(x, y), zA, zB, x, y, static_cast<int8_t>(zB), 1);
    }
};

TEST_F(Callbacks, TileDataIsNullOffTheMapAndWithoutDataOnly) {
    EXPECT_EQ(MapHost::Current(), &host);
    EXPECT_EQ(pf.tile(0, 0), nullptr);  // '~'
    EXPECT_EQ(pf.tile(3, 0), nullptr);  // off the map
    EXPECT_EQ(pf.tile(-1, 0), nullptr);
    TileData* wall = pf.tile(1, 0);
    ASSERT_NE(wall, nullptr);
    EXPECT_EQ(pf.tile(1, 0), wall);  // one object per tile, handed out again
    EXPECT_EQ(host.counters.TileRequests, 5u);
    EXPECT_EQ(host.counters.HandedOut, 2u);
    wall->Release();
    wall->Release();
    EXPECT_EQ(host.counters.Releases, 2u);
    EXPECT_EQ(pf.target(wall, kNoHeight, 0, 1, 0, 0, 1), kNoHeight);
}

TEST_F(Callbacks, SourceNamesTheFloorStoodOnAndTargetClimbsFromIt) {
    TileData* bridge = pf.tile(1, 1);
    int32_t a = kNoHeight, b = 5;
    pf.source(bridge, &a, &b, 5, 2);
    EXPECT_EQ(a, 6);  // a walker at 5 stands on the deck
    EXPECT_EQ(b, 5);
    a = kNoHeight;
    pf.source(bridge, &a, &b, 3, 2);
    EXPECT_EQ(a, kNoHeight);  // between the floors: nothing to stand on

    EXPECT_EQ(Target(1, 1, 0, 0), 0);          // from the passage, under the deck
    EXPECT_EQ(Target(1, 1, 6, 6), 6);          // from the deck level
    EXPECT_EQ(Target(1, 1, kNoHeight, 6), 6);  // no source floor: climbs from sourceZB
    EXPECT_EQ(Target(1, 1, 3, 3), kNoHeight);
    EXPECT_EQ(Target(2, 2, 2, 2), 4);  // up the stairs
    EXPECT_EQ(Target(2, 2, 0, 0), kNoHeight);
}

TEST_F(Callbacks, StepRequestsMoveTheWalkerByTheMapsRules) {
    std::vector<MapHost::StepRequest> seen;
    host.onStep = [&](const MapHost::StepRequest& r) { seen.push_back(r); };
    host.walker = {0, 2, 0, 0};
    EXPECT_EQ(pf.step(0, 2, 1), 1);  // turn east
    EXPECT_EQ(host.walker.Facing, 2);
    EXPECT_EQ(host.walker.X, 0);
    EXPECT_EQ(pf.step(0, 2, 0), 1);  // onto the first stair
    EXPECT_EQ(host.walker.X, 1);
    EXPECT_EQ(host.walker.Z, 2);
    EXPECT_EQ(pf.step(0, 4, 0), 0);  // off the map
    EXPECT_EQ(pf.step(0, 9, 0), 0);  // not a direction
    host.accept = [](uint8_t, int, bool turnOnly) { return turnOnly; };
    EXPECT_EQ(pf.step(0, 2, 0), 0);  // possible, but vetoed
    EXPECT_EQ(host.walker.X, 1);
    host.accept = nullptr;
    EXPECT_EQ(pf.step(0, 2, 0), 1);
    EXPECT_EQ(host.walker.Z, 4);
    host.walker = {0, 1, 0, 1};
    EXPECT_EQ(pf.step(0, 1, 0), 0);  // north-east: corner 1,1 is fine, corner 0,0 has no data
    ASSERT_EQ(seen.size(), 7u);
    EXPECT_TRUE(seen[1].Accepted);
    EXPECT_EQ(seen[1].Before.X, 0);
    EXPECT_EQ(seen[1].After.X, 1);
    EXPECT_FALSE(seen[4].Accepted);
    EXPECT_EQ(host.counters.StepCalls, 7u);
}

TEST_F(Callbacks, ADestroyedHostStopsAnswering) {
    {
        MapHost other(map);
        other.Attach(&pf);
        EXPECT_EQ(MapHost::Current(), &other);
    }
    EXPECT_EQ(MapHost::Current(), nullptr);
    EXPECT_EQ(pf.tile(1, 0), nullptr);
    EXPECT_EQ(pf.step(0, 2, 1), 0);
}

// With the real pathfinder: every object a search fetched comes back exactly once, and the path
// keeps to the map's rules.
TEST(MapHostWithPathfinder, SearchesReleaseWhatTheyFetchedAndKeepToTheMap) {
    const TileMap m = LoadMap(tooltest::Fixture("small.map"));
    MapHost host(m);
    auto* pf = GetPathfinder();
    host.Attach(pf);
    int32_t status = 0;
    auto* list = pf->FindPath(&status, 1, 1, 0, 11, 1, 6, 0, 0, 0, 0);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(status, list->GetCount());
    EXPECT_GT(host.counters.HandedOut, 0u);
    EXPECT_EQ(host.counters.Releases, host.counters.HandedOut);
    Point prev{1, 1, 0};
    bool crossedDeck = false;
    for (int i = 0; i < status; ++i) {
        const auto* p = list->GetItem(static_cast<uint32_t>(i));
        const auto z = m.Step(prev.X, prev.Y, prev.Z, DirectionOf(p->X - prev.X, p->Y - prev.Y));
        ASSERT_TRUE(z) << "point " << i;
        EXPECT_EQ(*z, p->Z) << "point " << i;
        crossedDeck |= p->X == 9 && p->Y == 2 && p->Z == 6;
        prev = {p->X, p->Y, p->Z};
    }
    EXPECT_TRUE(crossedDeck);
    list->Release();
}

// A goal walled in on an open map: the search expands every tile it may enter, so the tiles it
// asks the host about span its window exactly, whichever way round start and target are, and on
// either side of the distance where the grid grows.
TEST(SearchWindow, IsTheSquareARealSearchSpans) {
    TileMap m(1400, 1400);
    struct Case {
        int Sx, Sy, Tx, Ty;
    };
    const Case cases[] = {{600, 600, 610, 605}, {610, 605, 600, 600},  {500, 700, 800, 700},
                          {500, 700, 801, 700}, {200, 650, 1200, 650}, {700, 300, 650, 1300}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Sx) + "," + std::to_string(c.Sy) + " -> " + std::to_string(c.Tx) + "," +
                     std::to_string(c.Ty));
        TileMap walled = m;
        for (int d = 0; d < 8; ++d) walled.SetWall(c.Tx + kDirDx[d], c.Ty + kDirDy[d]);
        MapHost host(walled);
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        host.onTileData = [&](int x, int y) {
            x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        };
        auto* pf = GetPathfinder();
        host.Attach(pf);
        int32_t status = 0;
        auto* list =
            pf->FindPath(&status, uint16_t(c.Sx), uint16_t(c.Sy), 0, uint16_t(c.Tx), uint16_t(c.Ty), 0, 0, 0, 0, 0);
        if (list) list->Release();
        ASSERT_EQ(status, -1);
        const auto w = SearchWindowFor(c.Sx, c.Sy, c.Tx, c.Ty);
        ASSERT_TRUE(w);
        EXPECT_EQ(x0, w->X0);
        EXPECT_EQ(y0, w->Y0);
        EXPECT_EQ(x1, w->X0 + w->Side - 1);
        EXPECT_EQ(y1, w->Y0 + w->Side - 1);
    }
    // Beyond the walk's reach the library answers -3 without a search, and no window is drawn.
    MapHost host(m);
    auto* pf = GetPathfinder();
    host.Attach(pf);
    int32_t status = 0;
    EXPECT_EQ(pf->FindPath(&status, 100, 700, 0, 1101, 700, 0, 0, 0, 0, 0), nullptr);
    EXPECT_EQ(status, VexalPathfinderDll::kPathTooFar);
    EXPECT_EQ(host.counters.TileRequests, 0u);
    EXPECT_FALSE(SearchWindowFor(100, 700, 1101, 700));
}

// The map as overrides make it, held against the library's own search: on small maps with
// heights, walls, tiles without data and overrides of both kinds, a goal is met by a search
// exactly when the host's flood over TileMap::Step with those overrides meets it.
TEST(Overrides, StepAsTheLibrarysSearchDoes) {
    std::mt19937 rng(11);
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        TileMap m(16, 16);
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const unsigned r = rng() % 10;
                if (r < 2)
                    m.SetWall(x, y);
                else if (r == 2)
                    m.SetMissing(x, y);
                else if (r == 3)
                    m.SetFloors(x, y, {0, 6});
                else if (r == 4)
                    m.SetFloor(x, y, int(rng() % 5));
            }
        TileOverrides o;
        auto* pf = GetPathfinder();
        pf->ClearBlockedTiles();
        pf->ClearWalkableTiles();
        for (int i = 0; i < 24; ++i) {
            const int x = int(rng() % 16), y = int(rng() % 16);
            if (rng() % 2) {
                o.Set(x, y, TileOverrides::kBlocked);
                pf->AddBlockedTile(x, y, 60000);
            } else if (o.At(x, y) == TileOverrides::kNone) {
                o.Set(x, y, TileOverrides::kWalkable);
                pf->AddWalkableTile(x, y, 60000);
            }
        }
        MapHost host(m);
        host.Attach(pf);
        for (int q = 0; q < 20; ++q) {
            const Point from{int(rng() % 16), int(rng() % 16), 0};
            if (!m.At(from.X, from.Y).IsPassable() || o.At(from.X, from.Y) != TileOverrides::kNone) continue;
            const Point start{from.X, from.Y, m.LowestFloor(from.X, from.Y)};
            const Point goal{int(rng() % 16), int(rng() % 16), int(rng() % 7)};
            const int tolerance = int(rng() % 3);
            int32_t status = 0;
            auto* list = pf->FindPath(&status, uint16_t(start.X), uint16_t(start.Y), int8_t(start.Z), uint16_t(goal.X),
                                      uint16_t(goal.Y), int8_t(goal.Z), 0, tolerance, 0, 0);
            if (list) list->Release();
            const bool meets = Reachable(m, start, nullptr, &o).Meets(goal.X, goal.Y, goal.Z, 0, tolerance);
            EXPECT_EQ(status >= 0, meets) << "from " << start.X << "," << start.Y << "," << start.Z << " to " << goal.X
                                          << "," << goal.Y << "," << goal.Z << " status " << status;
        }
        pf->ClearBlockedTiles();
        pf->ClearWalkableTiles();
    }
}

// The host's walker obeys the overrides as the search does: a walk through a wall made walkable
// arrives, and one onto a blocked tile is refused there.
TEST(Overrides, TheWalkerStepsAsTheSearchPlans) {
    TileMap m(7, 3);
    for (int y = 0; y < 3; ++y) m.SetWall(3, y);
    auto* pf = GetPathfinder();
    for (const bool walkable : {true, false}) {
        SCOPED_TRACE(walkable);
        TileOverrides o;
        MapHost host(m);
        host.Attach(pf);
        host.overrides = &o;
        pf->ClearWalkableTiles();
        if (walkable) {
            o.Set(3, 1, TileOverrides::kWalkable);
            pf->AddWalkableTile(3, 1, 60000);
        }
        host.walker = {1, 1, 0, 2};
        ASSERT_EQ(pf->StartWalk(1, 1, 0, 5, 1, 0, 0, 0, 0, 0), walkable);
        int calls = 0;
        while (calls < 200 && pf->WalkStep(host.walker.X, host.walker.Y, host.walker.Z, host.walker.Facing, 0, 0))
            ++calls;
        EXPECT_EQ(host.walker.X, walkable ? 5 : 1);
        EXPECT_LT(calls, 200);
        // A blocked tile refuses a step the map alone allows.
        o.Set(2, 1, TileOverrides::kBlocked);
        host.walker = {1, 1, 0, 2};
        host.onStep = nullptr;
        EXPECT_FALSE(m.Step(1, 1, 0, 2, &o));
        EXPECT_TRUE(m.Step(1, 1, 0, 2));
    }
    pf->ClearWalkableTiles();
}

// A wall between start and goal with one gap: found while the gap lies in the window's last
// row, not when it lies one row further. The library must agree with the window drawn here.
TEST(SearchWindow, MatchesWhatThePathfinderReaches) {
    const Point start{195, 100, 0}, goal{205, 100, 0};
    const SearchWindow w = *SearchWindowFor(start.X, start.Y, goal.X, goal.Y);
    const int last = w.Y0 + w.Side - 1;
    ASSERT_EQ(last, 273);
    for (const int gap : {last, last + 1}) {
        SCOPED_TRACE(gap);
        TileMap m(210, 280);
        for (int y = 0; y < 280; ++y)
            if (y != gap) m.SetWall(200, y);
        MapHost host(m);
        auto* pf = GetPathfinder();
        host.Attach(pf);
        int32_t status = 0;
        auto* list = pf->FindPath(&status, 195, 100, 0, 205, 100, 0, 0, 0, 0, 0);
        if (list) list->Release();
        const bool inside = gap <= last;
        EXPECT_EQ(status > 0, inside) << status;
        EXPECT_TRUE(Reachable(m, start).Meets(goal.X, goal.Y, 0, 0, 0));
        EXPECT_EQ(Reachable(m, start, &w).Meets(goal.X, goal.Y, 0, 0, 0), inside);
    }
}

TEST(Reach, FollowsFloorsOverAndUnderABridge) {
    const TileMap m = LoadMap(tooltest::Fixture("small.map"));
    const Reachable r(m, {1, 1, 0});
    EXPECT_TRUE(r.Floor(9, 2, 0));  // the road under the bridge
    EXPECT_TRUE(r.Floor(9, 2, 1));  // its deck, up the stairs
    EXPECT_TRUE(r.Meets(11, 1, 6, 0, 0));
    EXPECT_FALSE(r.Meets(11, 1, 0, 0, 5));  // no floor near z 0 there
    EXPECT_TRUE(r.Meets(11, 1, 0, 0, 6));
    EXPECT_FALSE(r.Meets(2, 2, 0, 0, 0));    // no tile data
    EXPECT_TRUE(r.Meets(2, 2, 0, 1, 0));     // but a neighbour within distance 1
    EXPECT_TRUE(FlatComponents(m).empty());  // heights: steps need not be the same both ways

    const TileMap o = LoadMap(tooltest::Fixture("small.octile"));
    const auto c = FlatComponents(o);
    ASSERT_EQ(c.size(), 70u);
    EXPECT_EQ(c[o.Index(1, 1)], c[o.Index(8, 4)]);
    EXPECT_NE(c[o.Index(1, 1)], c[o.Index(1, 5)]);  // the pocket behind the corner
    EXPECT_EQ(c[o.Index(0, 0)], -1);
}

TEST(MapText, DrawsTilesMarksAndARuler) {
    const TileMap m =
        ParseMapText("vexal-map 1\nsize 12 2\nrows\n.#~=2a......\n............\nend\nfloors 3,0 0 5\n", "t");
    const std::string text = DrawMap(m, {{0, 1, 'S'}, {11, 1, 'G'}}, FitWindow(m, {}, 100));
    EXPECT_EQ(text,
              "    0         1\n"
              "    012345678901\n"
              "  0 .#~=2a......\n"
              "  1 S..........G\n");
    // Past x 99 the ruler gains a line per digit, so any column of a crop can be read off.
    const TileMap wide(1200, 1);
    EXPECT_EQ(DrawMap(wide, {{1000, 0, 'S'}}, {995, 0, 1005, 0}),
              "    0    1\n"
              "    9    0\n"
              "    9    0\n"
              "    56789012345\n"
              "  0 .....S.....\n");
}

}  // namespace
