// Generated maps and scenarios: the same for a seed, well-formed for every kind, and optimal
// lengths that are the shortest ways over the map's steps.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <nlohmann/json.hpp>
#include <sstream>

#include "Generate.h"
#include "MapFiles.h"
#include "ToolRun.h"

using maphost::MapKind;
using maphost::TileMap;

namespace {

// Checks the map and scenario generators from the inside out. OctileDistances is held against
// lengths worked out by hand, and then serves as the measure for the generated scenarios' optimal
// lengths. Maps and scenario sets are compared as the text the writers produce, so equal means
// equal files. The command tests run the tool, read back what it wrote and compare it with direct
// generator calls for the same kind, size, count and seed, or pass it on to bench.
std::string Octile(const TileMap& map) {
    std::ostringstream out;
    maphost::WriteOctile(out, map);
    return out.str();
}

// Turning a whole set into one text lets a single comparison cover everything the writer puts out.
std::string ScenarioText(const std::vector<maphost::Scenario>& scens) {
    std::ostringstream out;
    maphost::WriteScenarios(out, scens);
    return out.str();
}

long Floors(const TileMap& map) {
    long n = 0;
    for (const maphost::Tile& t : map.Tiles()) n += t.IsPassable();
    return n;
}

TEST(Generate, ASeedGivesOneMapAndOneScenarioSet) {
    for (MapKind kind : maphost::kMapKinds) {
        SCOPED_TRACE(maphost::KindName(kind));
        const TileMap a = maphost::GenerateMap(kind, 96, 5), b = maphost::GenerateMap(kind, 96, 5);
        EXPECT_EQ(Octile(a), Octile(b));
        // An open map has no walls, so another seed gives the same map.
        if (kind != MapKind::Open) {
            EXPECT_NE(Octile(a), Octile(maphost::GenerateMap(kind, 96, 6)));
        }
        const std::string scens = ScenarioText(maphost::GenerateScenarios(a, "a.map", 40, 5));
        // The second map is a separate but equal object, so this also shows that the scenarios
        // depend on the map's content and the seed alone.
        EXPECT_EQ(scens, ScenarioText(maphost::GenerateScenarios(b, "a.map", 40, 5)));
        EXPECT_NE(scens, ScenarioText(maphost::GenerateScenarios(a, "a.map", 40, 6)));
    }
    // The sides just outside the allowed range, one at each end, must be refused.
    EXPECT_THROW(maphost::GenerateMap(MapKind::Rooms, maphost::kMinGeneratedSide - 1, 1), std::invalid_argument);
    EXPECT_THROW(maphost::GenerateMap(MapKind::Open, maphost::kMaxGeneratedSide + 1, 1), std::invalid_argument);
}

// Each kind as it is described, its scenarios on floors, read back as written, their lengths the
// shortest ways and spread from next-door to far.
TEST(Generate, EveryKindIsWellFormed) {
    struct Case {
        MapKind Kind;
        double MinWalls, MaxWalls;  // share of the tiles
        bool Connected;             // every floor reaches every other
    };
    // Random walls may close off pockets, so that kind alone is not required to be connected.
    const Case cases[] = {{MapKind::Rooms, 0.10, 0.14, true},
                          {MapKind::Maze, 0.15, 0.30, true},
                          {MapKind::Random, 0.18, 0.30, false},
                          {MapKind::Open, 0, 0, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(maphost::KindName(c.Kind));
        for (int side : {130, 256}) {
            SCOPED_TRACE(side);
            const TileMap map = maphost::GenerateMap(c.Kind, side, 9);
            ASSERT_EQ(map.Width(), side);
            ASSERT_EQ(map.Height(), side);
            const long floors = Floors(map);
            // At side 130 there are 16900 tiles, so a rooms map must have between 1690 and 2366
            // walls.
            const double walls = 1.0 - double(floors) / double(side * side);
            EXPECT_GE(walls, c.MinWalls);
            EXPECT_LE(walls, c.MaxWalls);
            for (const maphost::Tile& t : map.Tiles()) {
                ASSERT_TRUE(t.HasData);
                // Generated maps are flat: a tile is a wall without floors or has one floor at 0.
                // The search below relies on this when it starts at height 0.
                ASSERT_TRUE(t.FloorCount == 0 || (t.FloorCount == 1 && t.Floors[0] == 0));
            }
            const std::vector<maphost::Scenario> scens = maphost::GenerateScenarios(map, "gen.map", 120, 9);
            ASSERT_EQ(scens.size(), 120u);
            if (c.Connected) {
                const maphost::Scenario& s = scens.front();
                // Order holds the tiles the search reached. On a flat map a step is possible both
                // ways or not at all, so one start that reaches every floor proves that all floors
                // reach each other.
                EXPECT_EQ(long(maphost::OctileDistances(map, {s.Start.X, s.Start.Y, 0}).Order().size()), floors);
            }

            // The checks below use the scenarios as read back, so they cover the writer and the
            // parser along with the generator.
            const std::vector<maphost::Scenario> back = maphost::ParseScenariosText(ScenarioText(scens), "gen.scen");
            ASSERT_EQ(back.size(), scens.size());
            maphost::CheckScenarios(back, map, "gen.scen");
            // Null means that no scenario names another map; the folder in the path must not
            // matter.
            EXPECT_EQ(maphost::OtherMapName(back, "some/folder/gen.map"), nullptr);
            int nearby = 0, far = 0;
            std::optional<maphost::Point> from;
            std::optional<maphost::OctileDistances> shortest;
            for (size_t i = 0; i < back.size(); ++i) {
                const maphost::Scenario& s = back[i];
                SCOPED_TRACE("scenario " + std::to_string(i));
                ASSERT_TRUE(map.At(s.Start.X, s.Start.Y).IsPassable());
                ASSERT_TRUE(map.At(s.Goal.X, s.Goal.Y).IsPassable());
                EXPECT_FALSE(s.Start == s.Goal);
                EXPECT_EQ(s.Decimals, 8);
                EXPECT_EQ(s.Bucket, int(s.Optimal / 4));
                // The search is rerun only when the start changes, which makes 15 searches for 120
                // scenarios if each start has its eight goals in a row.
                if (!from || !(s.Start == *from)) {  // eight goals share a start
                    from = s.Start;
                    shortest.emplace(map, s.Start);
                }
                // Lengths are written with eight decimals, so rounding can move them by half a
                // unit of the last one.
                EXPECT_NEAR(s.Optimal, shortest->Length(s.Goal.X, s.Goal.Y), 5e-9);
                // Each step costs at least 1, so a length of 900 also means at most 900 steps.
                EXPECT_LE(s.Optimal, 900);
                nearby += s.Optimal < 5;
                // Far means beyond 32.5 at side 130 and beyond 64 at side 256.
                far += s.Optimal > side / 4.0;
            }
            EXPECT_GE(nearby, 10);
            EXPECT_GE(far, 10);
        }
    }
}

// The shortest lengths on small maps worked out by hand: diagonals at sqrt(2), none past a wall's
// corner, the height rule, and the bound on the length.
TEST(OctileDistances, AreTheShortestWaysOverTheMapsSteps) {
    const double r2 = std::sqrt(2.0);
    struct Case {
        const char* Rows;  // vexal-map rows; the start is 0,0 at its floor
        int X, Y;
        double Length;  // INFINITY: unreached
        int Steps;
        // Cases that leave this out search without a limit.
        double Bound = INFINITY;
    };
    // For the goal 4,1 on the open map, one diagonal covers the single row and three straight
    // steps the remaining columns: 3 + 1.41421 = 4.41421.
    const Case cases[] = {
        {".....\n.....\n.....\n.....\n.....\n", 4, 4, 4 * r2, 4},
        {".....\n.....\n.....\n.....\n.....\n", 4, 1, 3 + r2, 4},
        {".#\n..\n", 1, 1, 2, 2},              // the corner 1,0 is a wall: no diagonal
        {".#.\n.#.\n...\n", 2, 0, 6, 6},       // around the wall's end: its corner forbids every diagonal
        {"0246\n", 3, 0, 3, 3},                // stairs of 2, within the climb
        {"03..\n", 2, 0, INFINITY, -1},        // 3 is too high a step
        {"0~..\n", 2, 0, INFINITY, -1},        // no tile data
        {".....\n", 4, 0, INFINITY, -1, 3.5},  // beyond the bound
        {".....\n", 3, 0, 3, 3, 3.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.Rows) + " to " + std::to_string(c.X) + "," + std::to_string(c.Y));
        std::string rows = c.Rows;
        // The width is taken from the first row and the height from the line ends, so each row in
        // a case must end with a newline.
        const int w = int(rows.find('\n')), h = int(std::count(rows.begin(), rows.end(), '\n'));
        const TileMap map = maphost::ParseMapText(
            "vexal-map 1\nsize " + std::to_string(w) + " " + std::to_string(h) + "\nrows\n" + rows + "end\n", "case");
        const maphost::OctileDistances d(map, {0, 0, map.LowestFloor(0, 0)}, c.Bound);
        // Infinity minus infinity is not a number, so an unreached tile is checked on its own
        // instead of by a difference.
        if (std::isinf(c.Length)) {
            EXPECT_TRUE(std::isinf(d.Length(c.X, c.Y))) << d.Length(c.X, c.Y);
        } else {
            EXPECT_NEAR(d.Length(c.X, c.Y), c.Length, 1e-12);
        }
        EXPECT_EQ(d.Steps(c.X, c.Y), c.Steps);
        // The start is at distance 0 in every case, even where the goal is cut off or beyond the
        // bound.
        EXPECT_EQ(d.Length(0, 0), 0);
    }
}

TEST(MapCommand, GeneratesAMapAndScenariosThatReadBack) {
    const std::string dir = tooltest::TempDir("generate");
    const auto r =
        tooltest::RunTool({"map", "--generate", "rooms", "--size", "64", "--seed", "3", "--write", dir + "/rooms.map",
                           "--scen", dir + "/rooms.map.scen", "--count", "30", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(tooltest::Line(r.Out, "generated: "), "rooms, seed 3");
    EXPECT_NE(tooltest::Line(r.Out, "scenarios: ").find("30 scenarios for rooms.map"), std::string::npos) << r.Out;
    const TileMap read = maphost::LoadMap(dir + "/rooms.map");
    // The tool must add nothing of its own: the same kind, side and seed passed to the generator
    // give the same map.
    EXPECT_EQ(Octile(read), Octile(maphost::GenerateMap(MapKind::Rooms, 64, 3)));
    const auto scens = maphost::LoadScenarios(dir + "/rooms.map.scen");
    // The command's one seed drives both the map and its scenarios. They are generated here from
    // the map as read back, which works because only its content counts.
    EXPECT_EQ(ScenarioText(scens), ScenarioText(maphost::GenerateScenarios(read, "rooms.map", 30, 3)));
}

// Scenarios for a map read from a file name that file; on a map with stairs, a bridge and tiles
// without data, the library finds every one and none shorter than its optimal length.
TEST(MapCommand, WritesScenariosForAMapWithHeights) {
    const std::string dir = tooltest::TempDir("generate_heights"), map = tooltest::Example("arena.map");
    const auto r =
        tooltest::RunTool({"map", "--map", map, "--scen", dir + "/arena.scen", "--count", "150", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // Scenarios name the map by its file name alone, although the tool was given a path with
    // folders.
    EXPECT_EQ(maphost::LoadScenarios(dir + "/arena.scen").front().MapName, "arena.map");
    const auto b = tooltest::RunTool({"bench", "--map", map, "--scen", dir + "/arena.scen", "--json"});
    ASSERT_EQ(b.Status, 0) << b.Err;
    const auto j = nlohmann::json::parse(b.Out);
    EXPECT_TRUE(j["warnings"].empty()) << j["warnings"];
    // All 150 must be found, so the generator may only choose goals that the library can reach
    // from their starts.
    EXPECT_EQ(j["overall"]["found"], 150);
    EXPECT_EQ(j["overall"]["below_optimal"], 0);
    EXPECT_EQ(j["overall"]["invalid_paths"], 0);
    EXPECT_GE(j["overall"]["ratio"]["mean"].get<double>(), 1.0);
}

TEST(MapCommand, RefusesBadGenerateOptions) {
    const std::string dir = tooltest::TempDir("generate_bad");
    const struct {
        std::vector<std::string> Args;
        // A part of the error text that must appear; where only an option is given, the rest of
        // the wording is left open.
        const char* Message;
    } cases[] = {
        {{"--generate", "caves"}, "--generate takes rooms, maze, random or open, got 'caves'"},
        {{"--generate", "maze", "--size", "8"}, "--size"},
        {{"--generate", "maze", "--size", "5000"}, "--size"},
        {{"--size", "64"}, "--size requires --generate"},
        {{"--generate", "open", "--map", tooltest::Example("arena.map")}, "excludes"},
        {{"--generate", "open", "--scen", dir + "/x.scen"}, "--scen needs --write or --map"},
        {{"--generate", "open", "--count", "5"}, "--count requires --scen"},
        {{"--generate", "open", "--write", dir + "/m.map", "--scen", dir + "/none/x.scen"}, "--scen: cannot write"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"map", "--no-draw"};
        // The case's own options follow the shared ones, so each run differs only in what it gets
        // wrong.
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        const auto r = tooltest::RunTool(args);
        // Shows the tool's whole error text if either check below fails.
        SCOPED_TRACE(r.Err);
        // The same status is expected for every refusal, whether the options are wrong or the
        // scenario file cannot be written.
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find(c.Message), std::string::npos);
    }
}

}  // namespace
