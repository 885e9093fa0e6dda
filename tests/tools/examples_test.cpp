// The example files the README uses, and writing the embedded map out.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <queue>
#include <sstream>
#include <tuple>

#include "common/DefaultMap.h"
#include "MapFiles.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::RunTool;

namespace {

// Holds the example files and the tool's map output against results worked out here. One test
// saves the embedded map through the tool and compares it with the example byte for byte, then
// tile by tile with the parsed embedded text. The other recomputes each example scenario's optimum
// with its own Dijkstra over TileMap::Step before running bench on the same files. Files are read
// in binary so that line endings count in the comparison.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Shortest octile length over the map's floors (steps by TileMap::Step), or -1.
double Shortest(const TileMap& m, Point from, Point to) {
    using State = std::tuple<int, int, int>;
    // The height is part of the key because a tile can hold several floors: the passage under a
    // deck and the deck itself have separate costs.
    std::map<State, double> best;
    using Item = std::pair<double, State>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    best[{from.X, from.Y, from.Z}] = 0;
    open.push({0, {from.X, from.Y, from.Z}});
    while (!open.empty()) {
        const auto [c, s] = open.top();
        open.pop();
        const auto [x, y, z] = s;
        // Improved tiles are pushed again rather than updated in the queue, so outdated, costlier
        // entries are skipped here.
        if (c > best[s]) continue;
        // The length is final only once the goal is taken from the queue; when first pushed, a
        // shorter way may still turn up.
        if (x == to.X && y == to.Y && z == to.Z) return c;
        for (int d = 0; d < 8; ++d) {
            const auto nz = m.Step(x, y, z, d);
            if (!nz) continue;
            const State n{x + kDirDx[d], y + kDirDy[d], *nz};
            // Odd directions are the diagonals.
            const double nc = c + (d % 2 ? std::sqrt(2.0) : 1.0);
            const auto it = best.find(n);
            // The margin keeps rounding differences between equally long ways from queueing a tile
            // again.
            if (it == best.end() || nc < it->second - 1e-12) {
                best[n] = nc;
                open.push({nc, n});
            }
        }
    }
    return -1;
}

TEST(Examples, MapWriteSavesTheEmbeddedMapAsTheExampleHoldsIt) {
    const std::string dir = tooltest::TempDir("mapwrite");
    const auto r = RunTool({"map", "--write", dir + "/arena.map", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(tooltest::Line(r.Out, "written: "), dir + "/arena.map (vexal-map)");
    EXPECT_EQ(Slurp(dir + "/arena.map"), Slurp(tooltest::Example("arena.map")));
    const TileMap written = LoadMap(dir + "/arena.map"), embedded = ParseMapText(kDefaultMapText, "embedded");
    ASSERT_EQ(written.Width(), embedded.Width());
    for (int y = 0; y < embedded.Height(); ++y)
        for (int x = 0; x < embedded.Width(); ++x) {
            const Tile &a = written.At(x, y), &b = embedded.At(x, y);
            ASSERT_EQ(a.HasData, b.HasData);
            // Only the first FloorCount entries are compared.
            ASSERT_EQ(std::vector<int>(a.Floors, a.Floors + a.FloorCount),
                      std::vector<int>(b.Floors, b.Floors + b.FloorCount));
        }
    EXPECT_EQ(*written.start, *embedded.start);
    // And as an octile map: floors become '.', the rest '@'.
    const auto o = RunTool({"map", "--write", dir + "/arena.octile", "--format", "octile", "--no-draw"});
    ASSERT_EQ(o.Status, 0) << o.Err;
    EXPECT_EQ(LoadMap(dir + "/arena.octile").format, MapFormat::Octile);
}

TEST(Examples, ScenarioOptimaAreTheShortestWaysOverTheFloors) {
    const TileMap m = LoadMap(tooltest::Example("arena.map"));
    const auto scens = LoadScenarios(tooltest::Example("arena.map.scen"));
    ASSERT_GE(scens.size(), 8u);
    for (const Scenario& s : scens) {
        const Point from{s.Start.X, s.Start.Y, m.LowestFloor(s.Start.X, s.Start.Y)};
        const Point to{s.Goal.X, s.Goal.Y, m.LowestFloor(s.Goal.X, s.Goal.Y)};
        // A goal without a floor has no way to it; like an unreachable one, it must carry an
        // optimum of 0 in the file.
        const double best = to.Z == kNoHeight ? -1 : Shortest(m, from, to);
        char line[160];
        // Builds the whole scenario line with the computed length, so a failure shows what the
        // file should hold.
        std::snprintf(line, sizeof line, "%d\tarena.map\t40\t20\t%d\t%d\t%d\t%d\t%.8f", s.Bucket, s.Start.X, s.Start.Y,
                      s.Goal.X, s.Goal.Y, best < 0 ? 0.0 : best);
        EXPECT_NEAR(s.Optimal, best < 0 ? 0.0 : best, 1e-6) << "line " << s.Line << " should read\n" << line;
    }
    const auto r = RunTool({"bench", "--map", tooltest::Example("arena.map"), "--scen",
                            tooltest::Example("arena.map.scen"), "--json", "--strict"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto all = nlohmann::json::parse(r.Out)["overall"];
    EXPECT_EQ(all["invalid_paths"], 0);
    EXPECT_EQ(all["unexplained"], 0);
    EXPECT_GE(double(all["ratio"]["mean"]), 1.0 - 1e-9);
    // The example set must keep at least one scenario of each of these pathless kinds.
    EXPECT_GE(all["unreachable"], 1);
    EXPECT_GE(all["wall_or_no_data"], 1);
}

}  // namespace
