// vexal-path bench's counts and figures, in text and JSON, and its checks of the scenario file.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "MapFiles.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::Fixture;
using tooltest::Line;
using tooltest::RunTool;

namespace {

TEST(BenchOutput, BenchCountsFoundUnreachableAndRefusedQueries) {
    auto r = RunTool({"bench", "--map", Fixture("small.octile"), "--scen", Fixture("small.scen"), "--json", "--details",
                      "--progress", "always"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("100% 6/6, "), std::string::npos) << r.Err;
    EXPECT_EQ(r.Err.find("warning"), std::string::npos) << r.Err;  // the scenarios name this map
    const auto j = nlohmann::json::parse(r.Out);
    EXPECT_EQ(j["overall"]["queries"], 6);
    EXPECT_EQ(j["overall"]["found"], 5);
    EXPECT_EQ(j["overall"]["not_found"], 1);
    EXPECT_EQ(j["overall"]["unreachable"], 1);
    EXPECT_EQ(j["overall"]["outside_window"], 0);
    EXPECT_EQ(j["overall"]["invalid_paths"], 0);
    const double worst = j["overall"]["ratio"]["worst"];
    EXPECT_GE(double(j["overall"]["ratio"]["mean"]), 1.0 - 1e-9);  // octile lengths: never below the optimum
    EXPECT_LE(double(j["overall"]["ratio"]["mean"]), worst);
    ASSERT_EQ(j["buckets"].size(), 3u);
    EXPECT_EQ(j["buckets"][0]["bucket"], 0);
    EXPECT_EQ(j["buckets"][0]["unreachable"], 1);  // the pocket behind the corner
    EXPECT_EQ(j["buckets"][1]["found"], 3);
    ASSERT_EQ(j["results"].size(), 6u);
    EXPECT_EQ(j["results"][5]["status"], -1);
    EXPECT_EQ(j["results"][5]["reason"], "unreachable");
    EXPECT_TRUE(j["overall"]["time_us"]["median"].is_number());
    EXPECT_GT(double(j["overall"]["host_calls_per_query"]), 0);
    // Scenario 1 crosses the map with diagonals: both lengths are given, the ratio uses sqrt(2).
    const auto& first = j["results"][0];
    EXPECT_NEAR(double(first["ratio"]), double(first["length"]) / 11.82842712, 1e-9);
    EXPECT_LT(double(first["length_1_4"]), double(first["length"]));

    // The text lines of --details name the points.
    r = RunTool({"bench", "--map", Fixture("small.octile"), "--scen", Fixture("small.scen"), "--details"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("line 7: bucket 0, 1,1 -> 1,5, status -1 (unreachable)"), std::string::npos) << r.Out;
    EXPECT_NE(r.Out.find("line 2: bucket 2, 1,1 -> 8,1, status "), std::string::npos) << r.Out;

    // A corridor for the refusals: 1000 tiles apart is a path too long, 1001 too far.
    const std::string dir = tooltest::TempDir("bench");
    TileMap corridor(1002, 3);
    std::ostringstream text;
    WriteOctile(text, corridor);
    tooltest::WriteFile(dir + "/corridor.map", text.str());
    tooltest::WriteFile(dir + "/corridor.scen",
                        "version 1\n"
                        "0\tcorridor.map\t1002\t3\t0\t1\t999\t1\t999\n"
                        "0\tcorridor.map\t1002\t3\t0\t1\t1000\t1\t1000\n"
                        "0\tcorridor.map\t1002\t3\t0\t1\t1001\t1\t1001\n");
    r = RunTool({"bench", "--map", dir + "/corridor.map", "--scen", dir + "/corridor.scen"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto json = RunTool({"bench", "--map", dir + "/corridor.map", "--scen", dir + "/corridor.scen", "--json"});
    const auto overall = nlohmann::json::parse(json.Out)["overall"];
    // The text table carries the JSON's figures, column for column (the times differ between runs).
    std::istringstream all(Line(r.Out, "all "));
    std::vector<std::string> cols;
    for (std::string w; all >> w;) cols.push_back(w);
    const char* keys[] = {"queries",     "found",   "not_found", "unreachable", "outside_window", "wall_or_no_data",
                          "unexplained", "too_far", "too_long",  "other",       "invalid_paths"};
    ASSERT_EQ(cols.size(), std::size(keys) + 5) << r.Out;
    for (size_t i = 0; i < std::size(keys); ++i) EXPECT_EQ(cols[i], overall[keys[i]].dump()) << keys[i];
    EXPECT_EQ(overall["found"], 1);
    EXPECT_EQ(overall["too_far"], 1);
    EXPECT_EQ(overall["too_long"], 1);
    EXPECT_EQ(overall["refused"]["too_long"], 1);
    EXPECT_EQ(cols[11], "1.0000");  // mean ratio: 999 straight steps
    EXPECT_EQ(cols[12], "1.0000");
    for (size_t i = 13; i < 16; ++i) EXPECT_NE(cols[i], "-") << i;  // median, p95, host calls
    r = RunTool({"bench", "--map", dir + "/corridor.map", "--scen", dir + "/corridor.scen", "--limit", "1", "--json"});
    EXPECT_EQ(nlohmann::json::parse(r.Out)["overall"]["queries"], 1);
}

TEST(BenchOutput, AScenarioFileForAnotherMapIsRefusedUnlessForcedAndItsWarningsAreInTheJson) {
    const std::string dir = tooltest::TempDir("strict");
    std::ifstream in(Fixture("small.octile"));
    std::ostringstream copy;
    copy << in.rdbuf();
    tooltest::WriteFile(dir + "/other.octile", copy.str());
    auto r = RunTool({"bench", "--map", dir + "/other.octile", "--scen", Fixture("small.scen"), "--json"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_EQ(r.Out, "");
    r = RunTool({"bench", "--map", dir + "/other.octile", "--scen", Fixture("small.scen"), "--json", "--force"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto j = nlohmann::json::parse(r.Out);
    ASSERT_EQ(j["warnings"].size(), 1u) << j["warnings"].dump();
    EXPECT_EQ(
        j["warnings"][0],
        Fixture("small.scen") + ":2: the scenario names the map 'small.octile', but the map given is 'other.octile'");
    EXPECT_EQ(j["overall"]["queries"], 6);  // run all the same
    // A file that fits carries an empty list, and says how many decimals its optima have.
    r = RunTool({"bench", "--map", Fixture("small.octile"), "--scen", Fixture("small.scen"), "--json"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto fits = nlohmann::json::parse(r.Out);
    EXPECT_EQ(fits["warnings"], nlohmann::json::array());
    EXPECT_EQ(fits["optimal_decimals"], (nlohmann::json{{"fewest", 8}, {"most", 8}}));
    EXPECT_EQ(fits["overall"]["below_optimal"], 0);
}

// Optimal lengths come rounded to a few decimals: an optimal path is compared within them, and
// only a path shorter than the rounding allows is flagged.
TEST(BenchOutput, RatiosAreComparedWithinTheDecimalsOfTheFile) {
    const std::string dir = tooltest::TempDir("decimals");
    TileMap open(12, 12);
    std::ostringstream text;
    WriteOctile(text, open);
    tooltest::WriteFile(dir + "/open.map", text.str());
    // 1,1 -> 10,4: 6 straight steps and 3 diagonals, 10.24264069 at sqrt(2) each, on every shortest path.
    const struct {
        const char* Optimal;
        double Ratio;
        bool Below;
    } cases[] = {
        {"10.24264069", 1.0, false},    {"10.2426", 1.0, false},
        {"10.243", 1.0, false},  // rounded up: 0.99996 plain
        {"10.24", 1.0, false},          {"10", 1.0, false},
        {"1.02426e1", 1.0, false},      {"9.5", 10.2 / 9.5, false},
        {"10.25", 10.24 / 10.25, true}, {"10.3", 10.2 / 10.3, true},
    };
    std::string scen = "version 1\n";
    for (const auto& c : cases) scen += std::string("0\topen.map\t12\t12\t1\t1\t10\t4\t") + c.Optimal + "\n";
    tooltest::WriteFile(dir + "/open.scen", scen);
    const auto r = RunTool({"bench", "--map", dir + "/open.map", "--scen", dir + "/open.scen", "--json", "--details"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto j = nlohmann::json::parse(r.Out);
    ASSERT_EQ(j["results"].size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& q = j["results"][i];
        SCOPED_TRACE(cases[i].Optimal);
        ASSERT_NEAR(double(q["length"]), 6 + 3 * std::sqrt(2.0), 1e-9);  // the premise: a shortest path
        EXPECT_NEAR(double(q["ratio"]), cases[i].Ratio, 1e-12);
        EXPECT_EQ(q["below_optimal"], cases[i].Below);
    }
    EXPECT_EQ(j["overall"]["below_optimal"], 2);
    EXPECT_EQ(j["optimal_decimals"], (nlohmann::json{{"fewest", 0}, {"most", 8}}));
    ASSERT_EQ(j["warnings"].size(), 1u);
    EXPECT_EQ(std::string(j["warnings"][0]).rfind("2 paths are shorter than the scenario's optimal length", 0), 0u);
}

}  // namespace
