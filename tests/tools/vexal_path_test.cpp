// vexal-path run as a program on fixture maps; its answers checked against the library's own.
#include <gtest/gtest.h>
#include <png.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <cctype>
#include <cstring>
#include <set>
#include <sstream>

#include "common/DefaultMap.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::Fixture;
using tooltest::Image;
using tooltest::Line;
using tooltest::ReadPng;
using tooltest::RunTool;

namespace {

// Reads the "path:" line as words of X,Y,Z. A word that does not parse into three numbers fails
// the test but is skipped, so the points after it are still read. EXPECT is used because ASSERT
// cannot return from a function that has a result.
std::vector<Point> PrintedPath(const std::string& out) {
    std::istringstream in(Line(out, "path:"));
    std::vector<Point> points;
    for (std::string w; in >> w;) {
        std::vector<long> v;
        EXPECT_TRUE(ParseCoords(w, v) && v.size() == 3) << w;
        if (v.size() == 3) points.push_back({int(v[0]), int(v[1]), int(v[2])});
    }
    return points;
}

// What FindPath gives back, copied out so that it outlives the library's list. Status is above 0
// for a path, 0 when the walker is already at the goal, and negative for a refusal or a goal that
// cannot be reached.
struct Answer {
    int32_t Status;
    std::vector<Point> Points;
};

// Asks the library in-process what the tool was asked on its command line, with a new host for the
// call. Coordinates are narrowed to the library's 16-bit X and Y and 8-bit Z, so callers must pass
// points that fit.
Answer LibraryFind(const TileMap& map, Point from, Point to, int distance, int zTolerance, bool stepFlag,
                   bool turnFlag) {
    MapHost host(map);
    auto* pf = GetPathfinder();
    host.Attach(pf);
    Answer a{0, {}};
    auto* list = pf->FindPath(&a.Status, uint16_t(from.X), uint16_t(from.Y), int8_t(from.Z), uint16_t(to.X),
                              uint16_t(to.Y), int8_t(to.Z), distance, zTolerance, stepFlag, turnFlag);
    // FindPath may return no list, and then Points stays empty while Status still tells why. A
    // list that is returned has to be released here, after its points are copied.
    if (list) {
        for (int i = 0; i < list->GetCount(); ++i) {
            const auto* p = list->GetItem(uint32_t(i));
            a.Points.push_back({p->X, p->Y, p->Z});
        }
        list->Release();
    }
    return a;
}

// One parsed copy serves as the reference for runs without --map. Its start and goal marks stand
// in for --from and --to, and the test below dereferences both, so the embedded text has to mark
// them.
const TileMap& DefaultMap() {
    static const TileMap map = ParseMapText(kDefaultMapText, "embedded");
    return map;
}

// No command and no options must mean a find from the map's own start to its goal, with distance,
// height tolerance and both flags at their zero values; that is what the library is asked for in
// comparison.
TEST(VexalPath, WithoutArgumentsFindsAndDrawsThePathOnTheEmbeddedMap) {
    const auto r = RunTool({});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const TileMap& map = DefaultMap();
    const Answer a = LibraryFind(map, *map.start, *map.goal, 0, 0, false, false);
    ASSERT_GT(a.Status, 0);
    EXPECT_EQ(Line(r.Out, "status: "), std::to_string(a.Status) + " (found)");
    // For a found path the status is also the number of points, so both lines carry the same
    // number.
    EXPECT_EQ(Line(r.Out, "points: "), std::to_string(a.Status));
    EXPECT_EQ(PrintedPath(r.Out), a.Points);
    EXPECT_EQ(Line(r.Out, "check: "), "every move is allowed by the map");
    EXPECT_NE(Line(r.Out, "time: ").find(" ms"), std::string::npos);
    // The drawing: one row per map row, the marks where the points are.
    std::istringstream in(r.Out);
    std::vector<std::string> rows;
    // A drawing row is a y label right-aligned in three columns, a space, then one character per
    // tile. On a map 40 wide that is a line of 44 characters; the length, the digit and the space
    // together tell it from the other output.
    for (std::string l; std::getline(in, l);)
        if (l.size() == 4 + size_t(map.Width()) && std::isdigit(static_cast<unsigned char>(l[2])) && l[3] == ' ')
            rows.push_back(l.substr(4));
    // This has to stop the test when it fails, since the checks below index rows by y.
    ASSERT_EQ(rows.size(), size_t(map.Height()));
    EXPECT_EQ(rows[size_t(map.start->Y)][size_t(map.start->X)], 'S');
    EXPECT_EQ(rows[size_t(map.goal->Y)][size_t(map.goal->X)], 'G');
    // The loop stops one short because the last point is the goal, drawn as 'G'. The walker's own
    // tile is not among the points, or it would be expected as '*' where 'S' stands.
    for (size_t i = 0; i + 1 < a.Points.size(); ++i) EXPECT_EQ(rows[size_t(a.Points[i].Y)][size_t(a.Points[i].X)], '*');
    // The path crosses the bridge on its deck.
    EXPECT_NE(std::find(a.Points.begin(), a.Points.end(), Point{24, 8, 6}), a.Points.end());
}

TEST(VexalPath, FindPrintsWhatTheLibraryAnswers) {
    struct Case {
        const char* Map;
        Point From, To;
        int Distance, ZTolerance;
        bool StepFlag, TurnFlag;
        int ExpectedStatus;  // 1: any path
    };
    // The refusals differ in status: -1 when no path leads to the goal, -2 for a distance of 21,
    // which is over the limit. From 4,4 to 4,4 there is nothing to walk, so the status is 0 with
    // no points, and that counts as success.
    const Case cases[] = {
        // Our format: over the bridge, under it, into a tile without data, refusals
        {"small.map", {1, 1, 0}, {11, 1, 6}, 0, 0, false, false, 1},
        {"small.map", {1, 1, 0}, {9, 2, 0}, 0, 0, false, false, 1},
        {"small.map", {9, 3, 0}, {11, 3, 6}, 0, 0, true, true, 1},
        {"small.map", {1, 1, 0}, {11, 3, 6}, 2, 10, false, true, 1},
        {"small.map", {1, 1, 0}, {2, 2, 0}, 0, 0, false, false, -1},
        {"small.map", {1, 1, 0}, {11, 1, 6}, 21, 0, false, false, -2},
        {"small.map", {4, 4, 0}, {4, 4, 0}, 0, 0, false, false, 0},
        // Octile: around the walls; a pocket that only a corner-cutting diagonal would reach
        {"small.octile", {1, 1, 0}, {8, 1, 0}, 0, 0, false, false, 1},
        {"small.octile", {7, 3, 0}, {1, 3, 0}, 1, 0, false, false, 1},
        {"small.octile", {2, 4, 0}, {1, 5, 0}, 0, 0, false, false, -1},
    };
    for (const Case& c : cases) {
        const std::string from =
            std::to_string(c.From.X) + "," + std::to_string(c.From.Y) + "," + std::to_string(c.From.Z);
        const std::string to = std::to_string(c.To.X) + "," + std::to_string(c.To.Y) + "," + std::to_string(c.To.Z);
        SCOPED_TRACE(std::string(c.Map) + " " + from + " -> " + to);
        std::vector<std::string> args = {"find",
                                         "--map",
                                         Fixture(c.Map),
                                         "--from",
                                         from,
                                         "--to",
                                         to,
                                         "--distance",
                                         std::to_string(c.Distance),
                                         "--z-tolerance",
                                         std::to_string(c.ZTolerance)};
        if (c.StepFlag) args.push_back("--step-flag");
        if (c.TurnFlag) args.push_back("--turn-flag");
        const auto r = RunTool(args);
        const Answer a =
            LibraryFind(LoadMap(Fixture(c.Map)), c.From, c.To, c.Distance, c.ZTolerance, c.StepFlag, c.TurnFlag);
        // The table fixes the library's answer loosely, any path or one exact code, so that a
        // fixture that stopped testing its case is noticed. The exact status and points are
        // compared between tool and library below.
        if (c.ExpectedStatus == 1) {
            EXPECT_GT(a.Status, 0);
        } else {
            EXPECT_EQ(a.Status, c.ExpectedStatus);
        }
        // The program ends with 0 for a path and for a walker already there, and with 1 when the
        // library gives a negative status. Bad input has its own exit status, 2.
        EXPECT_EQ(r.Status, a.Status >= 0 ? 0 : 1) << r.Err;
        // The comparison takes in the space after the number, so a status of 1 does not pass for a
        // printed 12.
        EXPECT_EQ(Line(r.Out, "status: ").substr(0, std::to_string(a.Status).size() + 1),
                  std::to_string(a.Status) + " ");
        EXPECT_EQ(Line(r.Out, "points: "), std::to_string(a.Points.size()));
        EXPECT_EQ(PrintedPath(r.Out), a.Points);
        if (!a.Points.empty()) {
            EXPECT_EQ(Line(r.Out, "check: "), "every move is allowed by the map");
        }
        EXPECT_EQ(r.Out.find("warning"), std::string::npos) << r.Out;
        // The first number on the line is taken as the tiles handed out, and the whole line is
        // rebuilt with it in both places. It matches only if as many were released as were handed
        // out, whatever the number is.
        const std::string tiles = Line(r.Out, "tile data: ");
        const std::string handed = tiles.substr(0, tiles.find(' '));
        EXPECT_EQ(tiles, handed + " handed out, " + handed + " released");
    }
}

// One walk replayed in-process, request by request, as the tool should have played it.
std::vector<std::string> LibraryWalk(const TileMap& map, Point from, Point to) {
    MapHost host(map);
    auto* pf = GetPathfinder();
    host.Attach(pf);
    // The walker starts facing 0, as the tool's must when it gets no --facing; another facing
    // could add or drop a turn at the start and shift the whole sequence.
    host.walker = {from.X, from.Y, from.Z, 0};
    std::vector<std::string> seen;
    // Writes each request in the form PrintedRequests gives back, such as "turn to 2 accepted" or
    // "step 2 refused", so the two lists can be compared directly. The handler must be set before
    // StartWalk, or early requests could be missed.
    host.onStep = [&](const MapHost::StepRequest& r) {
        seen.push_back((r.TurnOnly ? "turn to " : "step ") + std::to_string(r.Direction) +
                       (r.Accepted ? " accepted" : " refused"));
    };
    EXPECT_TRUE(pf->StartWalk(uint16_t(from.X), uint16_t(from.Y), int8_t(from.Z), uint16_t(to.X), uint16_t(to.Y),
                              int8_t(to.Z), 0, 0, 0, 0));
    // Each call passes the walker as the host now has it, so an accepted request shapes the next
    // one. A false answer ends the walk; the cap keeps a walk that does not end from hanging the
    // test.
    for (int i = 0; i < 10000; ++i)
        if (!pf->WalkStep(host.walker.X, host.walker.Y, host.walker.Z, host.walker.Facing, 0, 0)) break;
    return seen;
}

// Lines "call N: turn to D ...: accepted" or "call N: step D ...: refused".
std::vector<std::string> PrintedRequests(const std::string& out) {
    std::vector<std::string> seen;
    std::istringstream in(out);
    for (std::string l; std::getline(in, l);) {
        if (l.rfind("call ", 0) != 0) continue;
        // Index 5 is just past "call ". If i is still 5 after the digits there was no call number,
        // and the line is something else.
        size_t i = 5;
        while (i < l.size() && std::isdigit(static_cast<unsigned char>(l[i]))) ++i;
        if (i == 5 || l.compare(i, 2, ": ") != 0) continue;
        i += 2;
        std::string kind;
        // The trailing space is matched but not kept, and put back when the parts are joined:
        // "call 7: step 3 ...: accepted" becomes "step 3 accepted". Lines such as "call 1: plan
        // from ..." match neither word and are passed over.
        for (const char* k : {"turn to ", "step "}) {
            if (l.compare(i, std::strlen(k), k) == 0) {
                kind = std::string(k, std::strlen(k) - 1);
                i += std::strlen(k);
                break;
            }
        }
        if (kind.empty() || i >= l.size() || !std::isdigit(static_cast<unsigned char>(l[i]))) continue;
        const char dir = l[i];
        // The answer is what follows the first colon after the direction, and it must be exactly
        // one of the two words up to the end of the line.
        const size_t colon = l.find(':', i);
        if (colon == std::string::npos || l.compare(colon, 2, ": ") != 0) continue;
        const std::string answer = l.substr(colon + 2);
        if (answer != "accepted" && answer != "refused") continue;
        seen.push_back(kind + " " + dir + " " + answer);
    }
    return seen;
}

TEST(VexalPath, WalkCarriesOutTheRequestsUntilTheGoal) {
    for (const char* name : {"small.map", "small.octile"}) {
        SCOPED_TRACE(name);
        const TileMap map = LoadMap(Fixture(name));
        // An Octile map marks no goal, so 8,1,0 is used for it, a goal the find test also reaches
        // from 1,1. The start is given to the tool without Z and to the library with Z 0.
        const Point from{1, 1, 0}, to = map.goal ? *map.goal : Point{8, 1, 0};
        const std::string target = std::to_string(to.X) + "," + std::to_string(to.Y) + "," + std::to_string(to.Z);
        const auto r = RunTool({"walk", "--map", Fixture(name), "--from", "1,1", "--to", target});
        ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_EQ(Line(r.Out, "StartWalk: ").substr(0, 4), "true");
        const auto printed = PrintedRequests(r.Out);
        EXPECT_EQ(printed, LibraryWalk(map, from, to));
        EXPECT_NE(Line(r.Out, "end: walker at " + target), "") << r.Out;
        EXPECT_NE(r.Out.find("; arrived"), std::string::npos);
        EXPECT_NE(r.Out.find("call 1: plan from 1,1,0"), std::string::npos);  // the first step always plans
        // Nothing changes on the map during this walk, so the plan made at the first call must
        // last to the goal.
        EXPECT_NE(r.Out.find(" refused, 1 plan; arrived"), std::string::npos) << r.Out;
    }
}

TEST(VexalPath, WalkPlansAgainAroundATileBlockedOnTheWay) {
    const std::string dir = tooltest::TempDir("walkblock");
    TileMap open(12, 12);
    std::ostringstream text;
    WriteOctile(text, open);
    tooltest::WriteFile(dir + "/open.octile", text.str());
    const Answer plain = LibraryFind(open, {1, 1, 0}, {10, 10, 0}, 0, 0, false, false);
    // More than five points are needed so that Points[4] exists and is not the goal itself.
    ASSERT_GT(plain.Points.size(), 5u);
    const Point blocked = plain.Points[4];
    const std::string tile = std::to_string(blocked.X) + "," + std::to_string(blocked.Y);
    // The blocked tile is the fifth point of the plain path, and the block falls at call 3, when
    // just two calls have been made, so the walker still has it ahead.
    const auto r = RunTool(
        {"walk", "--map", dir + "/open.octile", "--from", "1,1", "--to", "10,10", "--block", tile + "@3", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    EXPECT_NE(r.Out.find("call 3: blocked " + tile), std::string::npos);
    // One plan for the start and one more for the way around the tile.
    EXPECT_NE(r.Out.find(" 2 plans; arrived"), std::string::npos) << r.Out;
    EXPECT_EQ(r.Out.find(" to " + tile + ","), std::string::npos) << "the walker stepped onto the blocked tile";

    // Blocking the only way leaves the walk short of the goal.
    const auto shut = RunTool({"walk", "--map", Fixture("small.map"), "--block", "8,2@4", "--no-draw"});
    // A walk that ends short of the goal gives 1, as a find without a path does, because the input
    // itself was good.
    EXPECT_EQ(shut.Status, 1) << shut.Out << shut.Err;
    EXPECT_NE(shut.Out.find("stopped short of the goal"), std::string::npos) << shut.Out;
}

TEST(VexalPath, BadInputGetsAMessageAndStatus2) {
    const std::string dir = tooltest::TempDir("bad");
    tooltest::WriteFile(dir + "/bad.map", "type octile\nheight 2\nwidth 3\nmap\n...\n.x.\n");
    tooltest::WriteFile(dir + "/other.scen", "version 1\n0\tx.map\t12\t7\t1\t1\t2\t2\t1\n");
    tooltest::WriteFile(dir + "/off.scen",
                        "version 1\n0\tx.map\t10\t7\t1\t1\t2\t2\t1\n0\tx.map\t10\t7\t1\t1\t2\t7\t1\n");
    tooltest::WriteFile(dir + "/empty.scen", "version 1\n");
    tooltest::WriteFile(dir + "/negative.scen", "version 1\n0\tsmall.octile\t10\t7\t1\t1\t2\t2\t-3\n");
    tooltest::WriteFile(dir + "/word.scen",
                        "version 1\n0\tsmall.octile\t10\t7\t1\t1\t2\t2\t1\n"
                        "0\tsmall.octile\t10\t7\t1\t1\t2\t2\tfar\n");
    const std::string octile = Fixture("small.octile"), scen = Fixture("small.scen");
    struct Case {
        std::vector<std::string> Args;
        std::string Message;
    };
    // Each message is a fragment to be found in the error output. The number cases probe
    // narrowing: 65536 cut to 16 bits would be 0, a tile on the map, so the bounds check must see
    // the full value, while 99999999999999999999 fits no 64-bit integer and is refused as
    // malformed.
    const std::vector<Case> cases = {
        // Maps
        {{"find", "--map", dir + "/none.map"}, "none.map: cannot read the map"},
        {{"find", "--map", dir + "/bad.map", "--from", "0,0", "--to", "1,1"}, "bad.map:6: column 2: unknown tile 'x'"},
        {{"steps", "--map", dir + "/bad.map", "--ring", "0,1"}, "bad.map:6:"},
        // Points
        {{"find", "--map", octile, "--to", "1,1"}, "--from is required: the map marks no start"},
        {{"find", "--from", "40,1"}, "--from 40,1 is off the 40 x 20 map"},
        {{"find", "--to", "1,-1"}, "--to 1,-1 is off the 40 x 20 map"},
        {{"find", "--from", "1;1"}, "--from expects X,Y or X,Y,Z"},
        {{"find", "--from", "1,1,200"}, "Z lies in -128..127"},
        {{"walk", "--block", "1,1@0"}, "--block expects X,Y or X,Y@CALL"},
        {{"walk", "--block", "99,1"}, "--block 99,1 is off"},
        {{"find", "--to", "65536,3"}, "--to 65536,3 is off the 40 x 20 map"},
        {{"find", "--to", "99999999999999999999,3"}, "--to expects X,Y or X,Y,Z"},
        {{"walk", "--block", "4,3,0@2"}, "--block expects X,Y or X,Y@CALL with CALL at least 1, got '4,3,0@2'"},
        {{"walk", "--block", "4;3"}, "--block expects X,Y or X,Y@CALL with CALL at least 1, got '4;3'"},
        {{"walk", "--block", "4,3@x"}, "--block expects X,Y or X,Y@CALL"},
        {{"steps", "--ring", "3,1"}, "INNER <= OUTER"},
        {{"steps", "--area", "50,50,60,60"}, "--area 50,50,60,60 lies wholly off the 40 x 20 map"},
        {{"steps", "--area", "1,1,4"}, "--area expects X1,Y1,X2,Y2"},
        {{"steps"}, "steps needs one of --ring"},
        // Options
        {{"find", "--bogus"}, "not expected: --bogus"},
        {{"frobnicate"}, "not expected: frobnicate\nThe commands are: find, walk, steps, bench, map, view."},
        {{"find", "--map", dir}, dir + ": is a folder, not a map file"},
        {{"map", "--format", "png"}, "--format is vexal or octile"},
        {{"map", "--write", dir + "/no/such/dir/x.map"}, "--write: cannot write"},
        {{"find", "--distance", "near"}, "--distance"},
        {{"walk", "--facing", "8"}, "--facing"},
        {{"steps", "--ring", "1,2", "--area", "1,1,2,2"}, "--ring excludes --area"},
        {{"find", "--png", dir + "/no/such/dir/x.png"}, "--png: cannot write"},
        // Scenarios
        {{"bench", "--map", octile}, "--scen is required"},
        {{"bench", "--map", octile, "--scen", dir + "/none.scen"}, "cannot read the scenarios"},
        {{"bench", "--map", octile, "--scen", dir + "/other.scen"},
         "other.scen:2: scenario is for a 12 x 7 map, but the map is 10 x 7"},
        {{"bench", "--map", octile, "--scen", dir + "/off.scen"}, "off.scen:3: goal 2,7 is off the map"},
        {{"bench", "--map", octile, "--scen", dir + "/empty.scen"}, "no scenarios"},
        {{"bench", "--map", Fixture("small.map"), "--scen", scen}, "for a 10 x 7 map, but the map is 14 x 8"},
        {{"bench", "--map", octile, "--scen", octile}, "not a scenario file"},
        {{"bench", "--map", octile, "--scen", scen, "--limit", "-1"}, "--limit"},
        {{"bench", "--map", octile, "--scen", dir + "/negative.scen"},
         "negative.scen:2: the optimal length -3 is negative"},
        {{"bench", "--map", octile, "--scen", dir + "/word.scen"},
         "word.scen:3: expected a number for the optimal length, got 'far'"},
        {{"bench", "--map", octile, "--scen", Fixture("hostile/nul-field.scen")},
         "nul-field.scen:2: field 9 holds a NUL byte: '11.8\\x00junk'"},
        // Hostile maps: refused from what they hold, in milliseconds
        {{"find", "--map", Fixture("hostile/huge-header.octile")},
         "huge-header.octile:4: the map ends after 0 of 32767 rows"},
        {{"find", "--map", Fixture("hostile/huge-header.map")},
         "huge-header.map:3: the rows end after 0 of 16000 rows"},
        {{"find", "--map", Fixture("hostile/over-limit.octile")},
         "over-limit.octile:2: height 70000 is outside 1..65536"},
        {{"find", "--map", Fixture("hostile/nul-row.octile")}, "nul-row.octile:6: column 2: unknown tile '\\x00'\n"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.Args) joined += a + " ";
        SCOPED_TRACE(joined);
        const auto r = RunTool(c.Args);
        EXPECT_EQ(r.Status, 2) << r.Out;
        EXPECT_NE(r.Err.find(c.Message), std::string::npos) << r.Err;
        // Searching backwards from position 0 can match there alone, so this holds the message to
        // starting with the program's name.
        EXPECT_EQ(r.Err.rfind("vexal-path: ", 0), 0u) << r.Err;
    }
}

TEST(VexalPath, EveryCommandHasHelp) {
    // One command may appear several times, once for each word its help must hold. Help that was
    // asked for goes to the standard output with status 0, unlike the messages for bad input.
    const std::pair<std::vector<std::string>, const char*> cases[] = {
        {{"--help"}, "find"},
        {{"--help"}, "--version"},
        {{"find", "--help"}, "--z-tolerance"},
        {{"find", "--help"}, "--whole-map"},
        {{"find", "--help"}, "--touched"},
        {{"find", "--help"}, "FindPath's stepFlag (the first movement flag): doubles the cost of a turn"},
        {{"find", "--help"}, "FindPath's turnFlag (the second movement flag): doubles the cost of a turn"},
        {{"walk", "--help"}, "handed to the host with every step request"},
        {{"walk", "--help"}, "of every WalkStep"},
        {{"map", "--help"}, "--write"},
        {{"map", "--help"}, "--png"},
        {{"walk", "--help"}, "--block"},
        {{"steps", "--help"}, "--ring"},
        {{"steps", "--help"}, "The count's turnFlag"},
        {{"bench", "--help"}, "--scen"},
        {{"bench", "--help"}, "--force"},
    };
    for (const auto& [args, word] : cases) {
        SCOPED_TRACE(args[0]);
        const auto r = RunTool(args);
        EXPECT_EQ(r.Status, 0);
        EXPECT_NE(r.Out.find("Usage"), std::string::npos) << r.Out;
        EXPECT_NE(r.Out.find(word), std::string::npos) << r.Out;
    }
    // Each command's flags say what they do there, and no two lines say the same.
    for (const char* command : {"find", "walk", "steps"}) {
        SCOPED_TRACE(command);
        const std::string help = RunTool({command, "--help"}).Out;
        EXPECT_NE(Line(help, "  --step-flag"), Line(help, "  --turn-flag"));
        // The walk command is left out because those words describe its own flags; in the help of
        // find or steps they would mean text carried over from walk.
        if (std::string(command) != "walk") {
            for (const char* word : {"a walk", "WalkStep", "StartWalk"})
                EXPECT_EQ(help.find(word), std::string::npos) << help;
        }
    }
    const auto v = RunTool({"--version"});
    EXPECT_EQ(v.Status, 0);
    // VEXAL_VERSION is a string literal joined to its neighbours at compile time. The whole output
    // is compared, so an extra line would fail.
    EXPECT_EQ(v.Out, "vexal-path " VEXAL_VERSION "\n");
}

}  // namespace
