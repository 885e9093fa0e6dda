// vexal-path telling apart why a query has no path, and what it does when memory runs out.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "MapFiles.h"
#include "Reach.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::Line;
using tooltest::RunTool;

namespace {

// A wall at x 200 whose one gap (y 274) lies just outside the search window of queries across
// it near y 100, a closed pocket, and open ground elsewhere.
std::string GateMap(const std::string& dir) {
    // The grid starts as open floor at height 0, so only walls are drawn. For a query from 195,100
    // to 205,100 the window's last row is y 273, which puts the gap at y 274 one row beyond it:
    // the way exists, but the search cannot use it.
    TileMap m(210, 280);
    for (int y = 0; y < 280; ++y)
        if (y != 274) m.SetWall(200, y);
    // One loop draws the four sides of a closed 5 x 5 ring, x 100..104 and y 200..204. Its middle,
    // 102,202, is a floor that cannot be reached from outside.
    for (int k = 0; k <= 4; ++k) {
        m.SetWall(100 + k, 200), m.SetWall(100 + k, 204), m.SetWall(100, 200 + k), m.SetWall(104, 200 + k);
    }
    std::ostringstream text;
    WriteOctile(text, m);
    tooltest::WriteFile(dir + "/gate.map", text.str());
    return dir + "/gate.map";
}

TEST(Diagnosis, FindTellsAWayOutsideTheWindowFromNoWayAndFromAWall) {
    const std::string map = GateMap(tooltest::TempDir("gate"));
    // Taken from the same function the diagnosis is about, so the expected text follows the
    // window's placement. Dereferencing needs a pair close enough to have a window; these two are
    // 10 tiles apart.
    const SearchWindow w = *SearchWindowFor(195, 100, 205, 100);
    const std::string window = std::to_string(w.Side) + " x " + std::to_string(w.Side) + " tiles at " +
                               std::to_string(w.X0) + "," + std::to_string(w.Y0);
    struct Case {
        const char* To;
        std::string Status, Note;
    };
    const Case cases[] = {
        {"205,100", "-1 (outside the search window (" + window + "))", ""},
        {"102,202", "-1 (unreachable)", ""},
        {"200,100", "-1 (unreachable: the goal 200,100 is on a wall)", "the goal 200,100 is on a wall"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.To);
        // All three queries share one start and differ only in the goal, so a different status can
        // only come from where the goal lies.
        const auto r = RunTool({"find", "--map", map, "--from", "195,100", "--to", c.To, "--no-draw"});
        EXPECT_EQ(r.Status, 1) << r.Err;
        EXPECT_EQ(Line(r.Out, "status: "), c.Status) << r.Out;
        EXPECT_EQ(Line(r.Out, "note: "), c.Note);
        // Only the goal on a wall can be judged without searching, so it alone has a note, and
        // that note has to come out ahead of the status.
        if (!c.Note.empty()) {
            EXPECT_LT(r.Out.find("note: "), r.Out.find("status: "));  // said before the search
        }
    }
    const auto r = RunTool({"find", "--map", map, "--from", "195,100", "--to", "205,100", "--no-draw"});
    EXPECT_EQ(Line(r.Out, "search window: "), window);
}

TEST(Diagnosis, BenchCountsEachReasonApart) {
    const std::string dir = tooltest::TempDir("gatebench");
    const std::string map = GateMap(dir);
    // In file order: goal beyond the wall, goal in the pocket, goal on the wall, and a plain walk
    // of 5 tiles west that succeeds.
    tooltest::WriteFile(dir + "/gate.map.scen",
                        "version 1\n"
                        "0\tgate.map\t210\t280\t195\t100\t205\t100\t10\n"
                        "0\tgate.map\t210\t280\t195\t100\t102\t202\t0\n"
                        "0\tgate.map\t210\t280\t195\t100\t200\t101\t0\n"
                        "0\tgate.map\t210\t280\t195\t100\t190\t100\t5\n");
    // Queries without a path are results here, not errors: bench exits with 0 where find gives 1.
    auto r = RunTool({"bench", "--map", map, "--scen", dir + "/gate.map.scen", "--json", "--details"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const auto j = nlohmann::json::parse(r.Out);
    const auto& all = j["overall"];
    // The reasons must add up: 1 found and 3 not found make 4 queries, and the 3 split into 1 + 1
    // + 1 with 0 unexplained.
    EXPECT_EQ(all["found"], 1);
    EXPECT_EQ(all["not_found"], 3);
    EXPECT_EQ(all["outside_window"], 1);
    EXPECT_EQ(all["unreachable"], 1);
    EXPECT_EQ(all["wall_or_no_data"], 1);
    EXPECT_EQ(all["unexplained"], 0);
    EXPECT_EQ(j["results"][0]["outcome"], "outside_window");
    EXPECT_EQ(j["results"][2]["reason"], "unreachable: the goal 200,101 is on a wall");

    r = RunTool({"bench", "--map", map, "--scen", dir + "/gate.map.scen"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    // The table's totals row is split at whitespace, so column widths may change without breaking
    // the test, but the order of the columns may not.
    std::istringstream row(Line(r.Out, "all "));
    std::vector<std::string> cols;
    for (std::string w; row >> w;) cols.push_back(w);
    ASSERT_GE(cols.size(), 7u) << r.Out;
    // queries, found, not found, unreachable, outside window, wall/no data, unexplained
    EXPECT_EQ(std::vector<std::string>(cols.begin(), cols.begin() + 7),
              (std::vector<std::string>{"4", "1", "3", "1", "1", "1", "0"}));
    EXPECT_NE(r.Out.find("outside window"), std::string::npos);
}

// GCC announces its sanitizers with macros, Clang through __has_feature. That query sits in a
// nested #if because a preprocessor lacking it could not parse the call, even behind a defined()
// test.
bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return true;
#elif defined(__has_feature)
#  if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    return true;
#  endif
#endif
    return false;
}

TEST(Diagnosis, RunningOutOfMemoryIsAnErrorNotACrash) {
    if (Sanitized()) GTEST_SKIP() << "sanitizers reserve more address space than the limit allows";
    // A real 3000 x 3000 map needs more than the 200 MB the tool is given here.
    const std::string dir = tooltest::TempDir("oom");
    // Nine million tiles from a well-formed file of about 9 MB, so the memory goes on holding the
    // map and not on a false header.
    std::string text = "type octile\nheight 3000\nwidth 3000\nmap\n";
    const std::string row = std::string(3000, '.') + "\n";
    for (int y = 0; y < 3000; ++y) text += row;
    tooltest::WriteFile(dir + "/big.map", text);
    // ulimit -v counts in units of 1024 bytes and binds the shell that starts the tool, leaving
    // the test process itself unlimited.
    const auto r = RunTool({"find", "--map", dir + "/big.map", "--from", "1,1", "--to", "5,5"}, "ulimit -v 200000; ");
    EXPECT_EQ(r.Status, 2) << r.Out << r.Err;
    EXPECT_EQ(r.Err, "vexal-path: out of memory\n");
}

}  // namespace
