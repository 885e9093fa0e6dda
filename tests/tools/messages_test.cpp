// What vexal-path says when a query, a map or a scenario file is not what the user thinks: one
// table of commands and the line each must print, and the status it ends with.
#include <gtest/gtest.h>

#include <sstream>

#include "MapFiles.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::Fixture;
using tooltest::RunTool;

namespace {

std::string Scen(const std::string& map, int w, int h, const std::vector<std::string>& lines) {
    std::string text = "version 1\n";
    for (const std::string& l : lines)
        text += "0\t" + map + "\t" + std::to_string(w) + "\t" + std::to_string(h) + "\t" + l + "\n";
    return text;
}

TEST(Messages, SayWhatIsWrongAndWhere) {
    const std::string dir = tooltest::TempDir("messages");
    const std::string small = Fixture("small.map"), octile = Fixture("small.octile");
    // small.octile again under another name, as a scenario file made for another map would see it.
    tooltest::WriteFile(dir + "/other.octile", [&] {
        std::ostringstream o;
        WriteOctile(o, LoadMap(octile));
        return o.str();
    }());
    // Scenarios on walls: two of three (refused), one of twenty (a warning).
    tooltest::WriteFile(
        dir + "/walls.scen",
        Scen("small.octile", 10, 7, {"0\t0\t1\t1\t1.41421356", "1\t1\t2\t2\t1", "1\t1\t3\t3\t2.82842712"}));
    std::vector<std::string> many(19, "1\t1\t3\t3\t2.82842712");
    many.push_back("2\t2\t1\t1\t1.41421356");
    tooltest::WriteFile(dir + "/onewall.scen", Scen("small.octile", 10, 7, many));
    // An optimal that is too long for the map: the path found is shorter.
    tooltest::WriteFile(dir + "/long.scen", Scen("small.octile", 10, 7, {"1\t1\t3\t3\t4.5", "1\t1\t3\t3\t2.82842712"}));

    enum Stream { Out, Err };
    struct Case {
        std::vector<std::string> Args;
        int Status;
        Stream Where;
        std::string Text;
    };
    const std::vector<Case> cases = {
        // Heights that are no floor, said before the search, and the reason after it.
        {{"find", "--map", small, "--to", "11,1,5"},
         1,
         Out,
         "note: the goal 11,1 is at z 5, not on one of its floors (z 6)\n"},
        {{"find", "--map", small, "--to", "11,1,5"},
         1,
         Out,
         "status: -1 (unreachable: the goal 11,1 is at z 5, not on one of its floors (z 6))\n"},
        {{"find", "--map", small, "--to", "9,2,3", "--z-tolerance", "2"},
         1,
         Out,
         "note: the goal 9,2 is at z 3, and none of its floors (z 0, 6) lies within the z tolerance 2\n"},
        {{"find", "--map", small, "--to", "11,1,5", "--z-tolerance", "1"}, 0, Out, "status: "},  // 6 is within 1 of 5
        {{"find", "--map", small, "--from", "1,1,1"},
         0,
         Out,
         "note: the start 1,1 is at z 1, not on one of its floors (z 0)\n"},
        {{"walk", "--map", small, "--to", "11,1,5"},
         1,
         Out,
         "note: the goal 11,1 is at z 5, not on one of its floors (z 6)\n"},
        // A walk that cannot start or gets stuck says why, as find would.
        {{"walk", "--map", small, "--to", "2,2"},
         1,
         Out,
         "FindPath from the start with the same goal: status -1 (unreachable: the goal 2,2 has no tile data)\n"},
        {{"walk", "--map", small, "--block", "8,2@4"},
         1,
         Out,
         "FindPath from the end with the same goal: status -1 (unreachable)\n"},
        // Steps: from a wall, and what will cost a full search each.
        {{"steps", "--map", small, "--from", "0,0", "--ring", "0,1"}, 0, Out, "note: the walker 0,0 is on a wall\n"},
        {{"steps", "--map", small, "--from", "0,0", "--ring", "0,1"},
         0,
         Out,
         "note: 2 of the 4 tiles are walls or have no tile data and 1 more cannot be reached from the walker; each "
         "of these costs a search of its whole window\n"},
        // What the octile format cannot hold.
        {{"map", "--map", small, "--write", dir + "/flat.octile", "--format", "octile"},
         0,
         Out,
         "warning: octile has only floor at z 0 and wall: 22 tiles with a floor at another height became floor at z "
         "0\n"},
        {{"map", "--map", small, "--write", dir + "/flat.octile", "--format", "octile"},
         0,
         Out,
         "warning: octile has only floor at z 0 and wall: 1 tile with several floors (bridges) became one floor at z "
         "0\n"},
        {{"map", "--map", small, "--write", dir + "/flat.octile", "--format", "octile"},
         0,
         Out,
         "warning: octile has only floor at z 0 and wall: 1 tile without tile data became a wall\n"},
        {{"map", "--map", octile, "--write", dir + "/same.octile"}, 0, Out, "written: "},
        // Scenario files that do not fit the map.
        {{"bench", "--map", dir + "/other.octile", "--scen", Fixture("small.scen")},
         2,
         Err,
         "vexal-path: " + Fixture("small.scen") +
             ":2: the scenario names the map 'small.octile', but the map given is 'other.octile': the scenario file "
             "does not fit the map (--force runs it all the same)\n"},
        {{"bench", "--map", dir + "/other.octile", "--scen", Fixture("small.scen"), "--strict"},
         2,
         Err,
         "does not fit the map"},
        {{"bench", "--map", dir + "/other.octile", "--scen", Fixture("small.scen"), "--force"},
         0,
         Err,
         "vexal-path: warning: " + Fixture("small.scen") +
             ":2: the scenario names the map 'small.octile', but the map given is 'other.octile'\n"},
        {{"bench", "--map", dir + "/other.octile", "--scen", Fixture("small.scen"), "--force", "--strict"},
         2,
         Err,
         "--force excludes --strict"},
        {{"bench", "--map", octile, "--scen", dir + "/walls.scen"},
         2,
         Err,
         "walls.scen:2: the start 0,0 is on a wall; 2 scenarios of 3 put a start or goal on a wall or a tile without "
         "data: the scenario file does not fit the map"},
        {{"bench", "--map", octile, "--scen", dir + "/onewall.scen"},
         0,
         Err,
         "vexal-path: warning: " + dir + "/onewall.scen:21: the start 2,2 is on a wall\n"},
        {{"bench", "--map", octile, "--scen", dir + "/long.scen"},
         0,
         Out,
         "warning: 1 path is shorter than the scenario's optimal length by more than its rounding: the optimal "
         "lengths do not fit this map (or were not measured with sqrt(2) per diagonal)\n"},
        {{"bench", "--map", octile, "--scen", Fixture("small.scen")},
         0,
         Out,
         "rounded to the decimals the file gives (8)"},
        // Slips get a hint; output files that cannot be written are refused before any work.
        {{"find", "--z-tolerence", "3"}, 2, Err, "Did you mean '--z-tolerance' for '--z-tolerence'?\n"},
        {{"fnd"}, 2, Err, "Did you mean 'find' for 'fnd'?\n"},
        {{"bench", "--map", octile, "--scen", Fixture("small.scen"), "--forse"},
         2,
         Err,
         "Did you mean '--force' for '--forse'?\n"},
        {{"find", "--png", dir + "/no/x.png"},
         2,
         Err,
         "vexal-path: --png: cannot write '" + dir + "/no/x.png': the folder '" + dir + "/no' does not exist\n"},
        {{"steps", "--ring", "0,1", "--png", dir},
         2,
         Err,
         "vexal-path: --png: cannot write '" + dir + "': it is a folder\n"},
        {{"map", "--write", dir + "/no/x.map"}, 2, Err, "--write: cannot write"},
        {{"find", "--touched"}, 2, Err, "--touched shades tiles in the picture: it needs --png FILE\n"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.Args) joined += a + " ";
        SCOPED_TRACE(joined);
        const auto r = RunTool(c.Args);
        EXPECT_EQ(r.Status, c.Status) << r.Out << r.Err;
        const std::string& text = c.Where == Out ? r.Out : r.Err;
        EXPECT_NE(text.find(c.Text), std::string::npos) << text;
        if (c.Status == 2) {
            EXPECT_EQ(r.Out, "") << "refused after some work";
        }
    }
}

}  // namespace
