// vexal-path bench --against: a second build of the library, loaded beside the tool's own, runs
// every query too; the run fails on any difference and refuses what is not such a library.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "ToolRun.h"

using nlohmann::json;

namespace {

struct Files {
    std::string Dir, Map, Scen;
};

// A maze with scenarios from next-door to far, made by the tool itself.
const Files& Generated() {
    static const Files files = [] {
        Files f;
        f.Dir = tooltest::TempDir("against");
        f.Map = f.Dir + "/maze.map";
        f.Scen = f.Map + ".scen";
        const auto r = tooltest::RunTool({"map", "--generate", "maze", "--size", "160", "--seed", "4", "--write", f.Map,
                                          "--scen", f.Scen, "--count", "120", "--no-draw"});
        EXPECT_EQ(r.Status, 0) << r.Err;
        return f;
    }();
    return files;
}

tooltest::RunResult Against(const std::string& library, std::vector<std::string> more = {}) {
    const Files& f = Generated();
    std::vector<std::string> args = {"bench",  "--map",      f.Map,   "--scen",    f.Scen,
                                     "--json", "--progress", "never", "--against", library};
    args.insert(args.end(), more.begin(), more.end());
    return tooltest::RunTool(args);
}

// The tool's own library, as the file it is linked with (which loads from a copy) and as a copy.
TEST(BenchAgainst, TheSameLibraryAnswersAlike) {
    const std::string copy = tooltest::TempDir("against_copy") + "/VexalPathfinder64.so";
    std::filesystem::copy_file(VEXAL_PF_LIBRARY, copy);
    for (const std::string& library : {std::string(VEXAL_PF_LIBRARY), copy}) {
        SCOPED_TRACE(library);
        const auto r = Against(library, {"--details", "--repeat", "2"});
        ASSERT_EQ(r.Status, 0) << r.Err;
        const bool linked = library == VEXAL_PF_LIBRARY;
        EXPECT_EQ(r.Err.find("is the library this tool is linked with; loaded from a copy") != std::string::npos,
                  linked)
            << r.Err;
        const json j = json::parse(r.Out);
        const json& a = j["against"];
        EXPECT_TRUE(a["identical"].get<bool>());
        EXPECT_EQ(a["differences"], 0);
        EXPECT_TRUE(a["mismatches"].empty());
        EXPECT_EQ(a["overall"]["queries"], 120);
        EXPECT_EQ(a["overall"]["identical"], 120);
        for (const char* figure : {"median_us", "p95_us"})
            for (const char* key : {"this", "other", "ratio"}) EXPECT_TRUE(a["overall"][figure][key].is_number());
        EXPECT_TRUE(a["overall"]["total_ratio"].is_number());
        long inClasses = 0;
        for (const char* c : {"short", "medium", "long"}) {
            ASSERT_TRUE(a["size_classes"].contains(c)) << c;
            inClasses += a["size_classes"][c]["queries"].get<long>();
        }
        EXPECT_EQ(inClasses, 120);
        long inBuckets = 0;
        for (const json& b : a["buckets"]) inBuckets += b["queries"].get<long>();
        EXPECT_EQ(inBuckets, 120);
        for (const json& q : j["results"]) {
            EXPECT_TRUE(q["identical"].get<bool>()) << q.dump();
            EXPECT_TRUE(q["other_time_us"].is_number());
            // The nodes stand for the expansions: every search with host calls expanded its start.
            EXPECT_GE(q["nodes"].get<long>(), q["host_calls"].get<long>() > 0 ? 1 : 0) << q.dump();
        }
        EXPECT_EQ(j["overall"]["found"], 120);  // the tree's own figures are still there
    }
}

TEST(BenchAgainst, TextNamesTheRatiosAndTheVerdict) {
    const Files& f = Generated();
    const auto r = tooltest::RunTool(
        {"bench", "--map", f.Map, "--scen", f.Scen, "--progress", "never", "--against", VEXAL_PF_LIBRARY});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Out.find("against " + std::string(VEXAL_PF_LIBRARY) + ": time ratios"), std::string::npos) << r.Out;
    for (const char* row : {"\nshort ", "\nmedium ", "\nlong ", "\nall "})
        EXPECT_NE(r.Out.find(row), std::string::npos) << row;
    EXPECT_NE(r.Out.find("identical: all 120 queries"), std::string::npos) << r.Out;
}

// Engines that answer otherwise, or only call the host otherwise: each is caught and fails the run.
TEST(BenchAgainst, ADifferenceIsReportedAndFailsTheRun) {
    const struct {
        const char* Library;
        const char* Difference;  // how the first mismatch reads
    } cases[] = {
        // Same answers and call counts; TargetZ is handed another toX, which the host ignores.
        {FAKE_LIBRARY_SHIFTED_TARGET, "the same host calls per kind, but their order, arguments or answers differ"},
        {FAKE_LIBRARY_NEAR_GOAL, "status "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Library);
        const auto r = Against(c.Library);
        EXPECT_EQ(r.Status, 1) << r.Err;
        const json j = json::parse(r.Out);
        const json& a = j["against"];
        EXPECT_FALSE(a["identical"].get<bool>());
        EXPECT_GT(a["differences"].get<long>(), 60);
        ASSERT_EQ(a["mismatches"].size(), a["differences"].get<size_t>());
        EXPECT_NE(a["mismatches"][0]["difference"].get<std::string>().find(c.Difference), std::string::npos)
            << a["mismatches"][0];
        EXPECT_LT(a["overall"]["identical"].get<long>(), 60);
        bool warned = false;
        for (const json& w : j["warnings"])
            warned |= w.get<std::string>().find("answered differently") != std::string::npos;
        EXPECT_TRUE(warned) << j["warnings"];
    }
}

TEST(BenchAgainst, RefusesWhatIsNotASecondPathfinderLibrary) {
    const std::string dir = tooltest::TempDir("against_bad");
    tooltest::WriteFile(dir + "/text.so", "not a library\n");
    const struct {
        std::string Library;
        std::string Message;
    } cases[] = {
        {dir + "/missing.so", "cannot read '" + dir + "/missing.so': No such file or directory"},
        {dir, "is not a file"},
        {dir + "/text.so", "cannot load '" + dir + "/text.so'"},
        {VEXAL_PATH_EXE, "cannot load"},
        {FAKE_LIBRARY_NO_EXPORT, "has no export GetPathfinder"},
        {FAKE_LIBRARY_NULL, "answered null"},
        {FAKE_LIBRARY_FORWARD, "comes from '"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Library);
        const auto r = Against(c.Library);
        EXPECT_EQ(r.Status, 2);
        EXPECT_NE(r.Err.find("--against: "), std::string::npos) << r.Err;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        EXPECT_EQ(r.Out, "");  // refused before anything ran
    }
}

}  // namespace
