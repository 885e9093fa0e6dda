// vexal-path bench on a generated 256 x 256 octile map, against optimal lengths from a plain
// Dijkstra: every scenario with a path within the pathfinder's limits must be found.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <queue>
#include <random>
#include <sstream>

#include "MapFiles.h"
#include "ToolRun.h"

using maphost::TileMap;

namespace {

// Builds a random map and 320 scenarios, works out each shortest path with its own search, then
// runs the bench command on the same data and compares. GenerateMap and the scenario picks share
// one random generator, so the order of draws decides the whole test. The expected values are
// stored in the order the scenario lines are written, and the results are matched to them by
// index. Tiles are numbered y * kSide + x throughout.
constexpr int kSide = 256;

TileMap GenerateMap(std::mt19937& rng) {
    TileMap map(kSide, kSide);
    std::uniform_int_distribution<int> coord(0, kSide - 1), percent(0, 99), length(20, 80);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (percent(rng) < 20) map.SetWall(x, y);
    // Long walls with one gap each make real detours.
    for (int i = 0; i < 16; ++i) {
        // The gap is two tiles wide, at len / 2 and the one after: a wall of 20 leaves out k 10
        // and 11. Leaving them out does not clear them, so a tile already walled at random stays a
        // wall.
        const int x = coord(rng), y = coord(rng), len = length(rng), gap = len / 2;
        const bool across = i % 2 == 0;
        for (int k = 0; k < len; ++k) {
            const int wx = across ? x + k : x, wy = across ? y : y + k;
            // Walls may start near an edge and run past it, so tiles off the map are skipped.
            if (k != gap && k != gap + 1 && map.Contains(wx, wy)) map.SetWall(wx, wy);
        }
    }
    // A walled pocket: open inside, unreachable from outside.
    for (int k = 200; k <= 212; ++k) {
        map.SetWall(k, 200), map.SetWall(k, 212), map.SetWall(200, k), map.SetWall(212, k);
    }
    // This has to come after the random and long walls, because it clears whatever they left among
    // the 11 x 11 inner tiles. The goal at 206,206 is therefore certain to be floor.
    for (int y = 201; y < 212; ++y)
        for (int x = 201; x < 212; ++x) map.SetFloor(x, y, 0);
    return map;
}

struct Shortest {
    std::vector<double> Cost;  // infinity: unreachable
    std::vector<int> Steps;    // moves of the path found
};

// Octile moves; a diagonal needs both orthogonal neighbours passable, as the pathfinder demands.
Shortest Dijkstra(const TileMap& map, int sx, int sy) {
    const int n = kSide * kSide;
    Shortest s{std::vector<double>(size_t(n), INFINITY), std::vector<int>(size_t(n), 0)};
    using Item = std::pair<double, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> open;
    s.Cost[size_t(sy * kSide + sx)] = 0;
    open.push({0, sy * kSide + sx});
    auto free = [&](int x, int y) { return map.Contains(x, y) && map.At(x, y).IsPassable(); };
    while (!open.empty()) {
        const auto [c, i] = open.top();
        open.pop();
        // A tile is pushed again whenever a cheaper way to it turns up, and the older entries stay
        // in the queue. They are dropped here, when their cost is above the recorded one.
        if (c > s.Cost[size_t(i)]) continue;
        const int x = i % kSide, y = i / kSide;
        for (int d = 0; d < 8; ++d) {
            const int dx = maphost::kDirDx[d], dy = maphost::kDirDy[d], nx = x + dx, ny = y + dy;
            // The goal tile of the move is tested first, then, for diagonals only, the two tiles
            // beside it. Moving from 5,5 to 6,6 needs both 6,5 and 5,6 to be free.
            if (!free(nx, ny) || (dx && dy && !(free(x + dx, y) && free(x, y + dy)))) continue;
            const double nc = c + (dx && dy ? std::sqrt(2.0) : 1.0);
            const size_t j = size_t(ny * kSide + nx);
            if (nc < s.Cost[j]) {
                s.Cost[j] = nc;
                // Steps are counted apart from cost because the path limit is in moves, while a
                // diagonal costs more than 1.
                s.Steps[j] = s.Steps[size_t(i)] + 1;
                open.push({nc, int(j)});
            }
        }
    }
    return s;
}

TEST(VexalPathBench, FindsEveryScenarioThatHasAPathWithinTheLimits) {
    // The fixed seed gives the same map and scenarios on every run with the same standard library.
    std::mt19937 rng(20240611);
    const TileMap map = GenerateMap(rng);
    const std::string dir = tooltest::TempDir("bench256");
    std::ostringstream mapText;
    maphost::WriteOctile(mapText, map);
    tooltest::WriteFile(dir + "/gen.map", mapText.str());

    // Starts and goals are drawn from passable tiles, so no query fails merely for standing in a
    // wall. The pocket's floor is among them.
    std::vector<std::pair<int, int>> open;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x)
            if (map.At(x, y).IsPassable()) open.push_back({x, y});
    std::uniform_int_distribution<size_t> pick(0, open.size() - 1);

    struct Expect {
        bool Reachable;
        double Optimal;
    };
    std::vector<Expect> expected;
    std::ostringstream scen;
    scen << "version 1\n";
    for (int s = 0; s < 40; ++s) {
        const auto [sx, sy] = open[pick(rng)];
        const Shortest sp = Dijkstra(map, sx, sy);
        // One search from the start serves all eight goals. The fixed pocket goal is used for the
        // first goal of every fourth start, 10 of the 320 queries.
        for (int g = 0; g < 8; ++g) {
            // Some goals lie in the walled pocket; unreachable queries search the whole grid, so few.
            const auto [gx, gy] = g == 0 && s % 4 == 0 ? std::pair{206, 206} : open[pick(rng)];
            const size_t j = size_t(gy * kSide + gx);
            // A path of 999 moves is the longest that counts as reachable.
            const bool reachable = std::isfinite(sp.Cost[j]) && sp.Steps[j] <= 999;
            // Infinity cannot be written as a length in the scenario file, so a goal without a
            // path gets 0.
            const double optimal = std::isfinite(sp.Cost[j]) ? sp.Cost[j] : 0;
            expected.push_back({reachable, optimal});
            char line[160];
            // The first column is the bucket, the optimal length divided by 4 and cut to a whole
            // number: 11.83 goes into bucket 2.
            std::snprintf(line, sizeof line, "%d\tgen.map\t%d\t%d\t%d\t%d\t%d\t%d\t%.8f\n", int(optimal / 4), kSide,
                          kSide, sx, sy, gx, gy, optimal);
            scen << line;
        }
    }
    tooltest::WriteFile(dir + "/gen.map.scen", scen.str());

    const auto r = tooltest::RunTool({"bench", "--map", dir + "/gen.map", "--scen", dir + "/gen.map.scen", "--json",
                                      "--details", "--progress", "never"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto j = nlohmann::json::parse(r.Out);
    const auto& results = j["results"];
    // The loop below pairs the two lists by index, so a different size has to stop the test here.
    ASSERT_EQ(results.size(), expected.size());

    long reachable = 0;
    double sum = 0, worst = 0;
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
        // An optimum of 0 means that start and goal are the same tile. The query still counts as
        // found, but there is no length to divide by, so it stays out of the mean.
        if (expected[i].Optimal == 0) continue;
        // Both lengths count sqrt(2) per diagonal, so no path can beat the optimum.
        const double ratio = q["ratio"];
        EXPECT_GE(ratio, 1.0 - 1e-9) << q.dump();
        sum += ratio;
        worst = std::max(worst, ratio);
    }
    // Guards against a map so broken up that the checks above would hardly test any paths.
    EXPECT_GT(reachable, 250);
    const auto& overall = j["overall"];
    EXPECT_EQ(overall["found"], reachable);
    EXPECT_EQ(overall["not_found"], long(expected.size()) - reachable);
    EXPECT_EQ(overall["unreachable"], long(expected.size()) - reachable);
    EXPECT_EQ(overall["outside_window"], 0);  // at 256 tiles a side the window holds the whole map
    EXPECT_EQ(overall["unexplained"], 0);
    EXPECT_EQ(overall["invalid_paths"], 0);
    // The divisor is the tool's own count of compared paths, which has to match the queries added
    // to sum here.
    EXPECT_NEAR(double(overall["ratio"]["mean"]), sum / double(overall["ratio"]["compared"]), 1e-9);
    EXPECT_DOUBLE_EQ(double(overall["ratio"]["worst"]), worst);
    EXPECT_TRUE(overall["time_us"]["p95"].is_number());
    // Each query belongs to exactly one bucket, so the bucket totals must add up to 320 again.
    long perBucket = 0;
    for (const auto& b : j["buckets"]) perBucket += long(b["queries"]);
    EXPECT_EQ(perBucket, long(expected.size()));
    // GoogleTest writes these properties to its XML report, where the path quality can be read
    // even when the test passes.
    RecordProperty("mean_ratio", std::to_string(double(overall["ratio"]["mean"])));
    RecordProperty("worst_ratio", std::to_string(worst));
}

}  // namespace
