// vexal-path bench on a generated 256 x 256 octile map, against optimal lengths from a plain
// Dijkstra (the tool's own, which writes generated scenarios): every scenario with a path within
// the pathfinder's limits must be found.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "Generate.h"
#include "MapFiles.h"
#include "ToolRun.h"

using maphost::TileMap;

namespace {

// Builds a walled map and 320 scenarios in memory, works out each optimal length with
// OctileDistances, writes both files to a temporary folder and runs the bench command on them. The
// expectations are stored in the order the scenarios are written, so results are matched to them
// by index. Totals gathered from the single results are then held against the tool's own overall
// and per-bucket figures. The map and the random picks use fixed seeds.
constexpr int kSide = 256;

// The tool's random-walls map with a walled pocket: open inside, unreachable from outside.
TileMap GenerateMap() {
    TileMap map = maphost::GenerateMap(maphost::MapKind::Random, kSide, 20240611);
    // Four sides from 200 to 212, corners included, leave no gap in the ring.
    for (int k = 200; k <= 212; ++k) {
        map.SetWall(k, 200), map.SetWall(k, 212), map.SetWall(200, k), map.SetWall(212, k);
    }
    // Clears whatever walls the random map put inside, so 206,206, the goal used below, is surely
    // a floor.
    for (int y = 201; y < 212; ++y)
        for (int x = 201; x < 212; ++x) map.SetFloor(x, y, 0);
    return map;
}

TEST(VexalPathBench, FindsEveryScenarioThatHasAPathWithinTheLimits) {
    std::mt19937 rng(20240611);
    const TileMap map = GenerateMap();
    const std::string dir = tooltest::TempDir("bench256");
    std::ostringstream mapText;
    maphost::WriteOctile(mapText, map);
    tooltest::WriteFile(dir + "/gen.map", mapText.str());

    std::vector<std::pair<int, int>> open;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (map.At(x, y).IsPassable()) open.push_back({x, y});
    // The upper bound is inclusive, hence the - 1; the pocket's 121 floors keep the list from
    // being empty, where the subtraction would wrap.
    std::uniform_int_distribution<size_t> pick(0, open.size() - 1);

    struct Expect {
        bool Reachable;
        double Optimal;
    };
    std::vector<Expect> expected;
    std::vector<maphost::Scenario> scens;
    for (int s = 0; s < 40; ++s) {
        const auto [sx, sy] = open[pick(rng)];
        // One search per start serves all eight of its goals.
        const maphost::OctileDistances sp(map, {sx, sy, 0});
        for (int g = 0; g < 8; ++g) {
            // Some goals lie in the walled pocket; unreachable queries search the whole grid, so few.
            const auto [gx, gy] = g == 0 && s % 4 == 0 ? std::pair{206, 206} : open[pick(rng)];
            const double length = sp.Length(gx, gy);
            // An unreached goal has an infinite length. A goal whose shortest way takes more than
            // 999 steps is expected to be reported unreachable as well.
            const bool reachable = std::isfinite(length) && sp.Steps(gx, gy) <= 999;
            const double optimal = std::isfinite(length) ? length : 0;
            expected.push_back({reachable, optimal});
            maphost::Scenario sc;
            // Buckets are 4 long: a length of 13.2 falls in bucket 3.
            sc.Bucket = int(optimal / 4);
            sc.MapName = "gen.map";
            sc.MapWidth = sc.MapHeight = kSide;
            sc.Start = {sx, sy, 0};
            sc.Goal = {gx, gy, 0};
            sc.Optimal = optimal;
            scens.push_back(sc);
        }
    }
    std::ostringstream scen;
    maphost::WriteScenarios(scen, scens);
    tooltest::WriteFile(dir + "/gen.map.scen", scen.str());

    const auto r = tooltest::RunTool({"bench", "--map", dir + "/gen.map", "--scen", dir + "/gen.map.scen", "--json",
                                      "--details", "--progress", "never"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto j = nlohmann::json::parse(r.Out);
    const auto& results = j["results"];
    // Must stop the test on a mismatch, as the loop below indexes both lists together.
    ASSERT_EQ(results.size(), expected.size());

    long reachable = 0;
    double sum = 0, worst = 0, sum14 = 0, worst14 = 0;  // 14: the search's own 1.4 per diagonal
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& q = results[i];
        SCOPED_TRACE("scenario line " + std::to_string(int(q["line"])));
        if (!expected[i].Reachable) {
            EXPECT_EQ(q["outcome"], "unreachable") << q.dump();
            continue;
        }
        ++reachable;
        ASSERT_EQ(q["outcome"], "found") << q.dump();
        EXPECT_TRUE(bool(q["valid"])) << q.dump();
        // Start and goal are the same tile: it counts as found, but there is no length to divide
        // by.
        if (expected[i].Optimal == 0) continue;
        // Both lengths count sqrt(2) per diagonal, so no path can beat the optimum.
        const double ratio = q["ratio"];
        EXPECT_GE(ratio, 1.0 - 1e-9) << q.dump();
        sum += ratio;
        worst = std::max(worst, ratio);
        // May fall below 1, since an all-diagonal optimal path gives 1.4 / 1.41421 = 0.98995; so
        // it is only recorded, not checked.
        const double ratio14 = double(q["length_1_4"]) / expected[i].Optimal;
        sum14 += ratio14;
        worst14 = std::max(worst14, ratio14);
    }
    EXPECT_GT(reachable, 250);
    const auto& overall = j["overall"];
    EXPECT_EQ(overall["found"], reachable);
    EXPECT_EQ(overall["not_found"], long(expected.size()) - reachable);
    EXPECT_EQ(overall["unreachable"], long(expected.size()) - reachable);
    EXPECT_EQ(overall["outside_window"], 0);  // at 256 tiles a side the window holds the whole map
    EXPECT_EQ(overall["unexplained"], 0);
    EXPECT_EQ(overall["invalid_paths"], 0);
    // The sum leaves out queries with an optimum of 0, so the means agree only if the tool's
    // compared count leaves them out too.
    EXPECT_NEAR(double(overall["ratio"]["mean"]), sum / double(overall["ratio"]["compared"]), 1e-9);
    EXPECT_DOUBLE_EQ(double(overall["ratio"]["worst"]), worst);
    EXPECT_TRUE(overall["time_us"]["p95"].is_number());
    // Every query must be counted in exactly one bucket.
    long perBucket = 0;
    for (const auto& b : j["buckets"]) perBucket += long(b["queries"]);
    EXPECT_EQ(perBucket, long(expected.size()));
    RecordProperty("mean_ratio", std::to_string(double(overall["ratio"]["mean"])));
    RecordProperty("worst_ratio", std::to_string(worst));
    RecordProperty("reachable", std::to_string(reachable) + " of " + std::to_string(expected.size()));
    RecordProperty("mean_ratio_1_4", std::to_string(sum14 / double(overall["ratio"]["compared"])));
    RecordProperty("worst_ratio_1_4", std::to_string(worst14));
}

}  // namespace
