// vexal-path steps: the library's counts as a grid, clipping to the map, and progress.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "common/DefaultMap.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::Fixture;
using tooltest::Line;
using tooltest::RunTool;

namespace {

// Parsed on the first call and shared after that. The clipping test runs the tool without --map,
// so the library must be asked about this same embedded text for the two answers to compare.
const TileMap& DefaultMap() {
    static const TileMap map = ParseMapText(kDefaultMapText, "embedded");
    return map;
}

// The grid of counts the steps command prints, by tile.
std::map<std::pair<int, int>, std::string> PrintedSteps(const std::string& out) {
    std::istringstream in(out);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    size_t h = 0;
    while (h < lines.size() && lines[h].rfind("steps:", 0) != 0) ++h;
    std::map<std::pair<int, int>, std::string> cells;
    // h stands on the "steps:" line, or past the end when there is none; the increment moves it to
    // the line of x labels. Without that line the result is empty, so the comparison fails instead
    // of reading past the lines.
    if (++h >= lines.size()) return cells;
    std::vector<int> xs;
    std::istringstream header(lines[h]);
    for (int x; header >> x;) xs.push_back(x);
    // Cells are right-aligned under the header's x labels: read each at its label's end column.
    std::vector<size_t> ends;
    for (size_t i = 0; i < lines[h].size(); ++i)
        if (lines[h][i] != ' ' && (i + 1 == lines[h].size() || lines[h][i + 1] == ' ')) ends.push_back(i);
    // The grid ends at an empty line or at the "png:" line; stoi below would throw on a line that
    // does not begin with a number.
    for (size_t j = h + 1; j < lines.size() && !lines[j].empty() && lines[j].rfind("png:", 0) != 0; ++j) {
        const std::string& row = lines[j];
        const int y = std::stoi(row);
        for (size_t k = 0; k < xs.size(); ++k) {
            // A cell runs from just after the previous label's end to its own label's end. The
            // first has no label before it, so its width is the gap between the first two ends:
            // with ends 6 and 9 it covers columns 4..6, which keeps the row's y label out. A lone
            // column is taken as 3 wide.
            const size_t start = k == 0 ? ends[0] - (ends.size() > 1 ? ends[1] - ends[0] : 3) + 1 : ends[k - 1] + 1;
            const std::string v = start < row.size() ? row.substr(start, ends[k] - start + 1) : "";
            const size_t b = v.find_first_not_of(' ');
            // A blank cell adds no entry, so a tile left out of the grid differs from an unreached
            // one, which is present as "-".
            if (b != std::string::npos) cells[{xs[k], y}] = v.substr(b);
        }
    }
    return cells;
}

TEST(StepsCommand, PrintsTheLibrarysCounts) {
    struct Case {
        const char* Map;
        Point From;
        bool Ring;
        // For a ring, A and B are the inner and outer distance, and C and D go unused; for an area
        // the four are X1, Y1, X2, Y2.
        int A, B, C, D;
    };
    const Case cases[] = {
        {"small.map", {9, 5, 0}, true, 1, 2, 0, 0},
        {"small.map", {8, 2, 6}, false, 5, 1, 12, 4},
        {"small.octile", {4, 3, 0}, true, 0, 3, 0, 0},
        {"small.octile", {1, 1, 0}, false, 0, 0, 9, 6},
    };
    for (const Case& c : cases) {
        const TileMap map = LoadMap(Fixture(c.Map));
        const std::string from =
            std::to_string(c.From.X) + "," + std::to_string(c.From.Y) + "," + std::to_string(c.From.Z);
        const std::string set = c.Ring ? std::to_string(c.A) + "," + std::to_string(c.B)
                                       : std::to_string(c.A) + "," + std::to_string(c.B) + "," + std::to_string(c.C) +
                                             "," + std::to_string(c.D);
        SCOPED_TRACE(std::string(c.Map) + " from " + from + (c.Ring ? " ring " : " area ") + set);
        const auto r = RunTool({"steps", "--map", Fixture(c.Map), "--from", from, c.Ring ? "--ring" : "--area", set});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Out.find("warning"), std::string::npos) << r.Out;

        MapHost host(map);
        auto* pf = GetPathfinder();
        host.Attach(pf);
        auto* list = c.Ring
                         ? pf->CountStepsInRing(uint16_t(c.From.X), uint16_t(c.From.Y), int8_t(c.From.Z), uint16_t(c.A),
                                                uint16_t(c.B), 0, 0)
                         : pf->CountStepsInArea(uint16_t(c.From.X), uint16_t(c.From.Y), int8_t(c.From.Z), uint16_t(c.A),
                                                uint16_t(c.B), 0, uint16_t(c.C), uint16_t(c.D), 0, 0, 0);
        ASSERT_NE(list, nullptr);
        std::map<std::pair<int, int>, std::string> expected;
        int reached = 0;
        for (int i = 0; i < list->GetCount(); ++i) {
            const auto* e = list->GetItem(uint32_t(i));
            const int x = e->X, y = e->Y;  // packed fields: copies, not references
            const int32_t steps = e->Steps;
            expected[{x, y}] = steps < 0 ? "-" : std::to_string(steps);
            reached += steps >= 0;
        }
        list->Release();
        EXPECT_EQ(PrintedSteps(r.Out), expected);
        EXPECT_NE(r.Out.find(std::to_string(expected.size()) + " tiles, " + std::to_string(reached) + " reached"),
                  std::string::npos)
            << r.Out;
    }
}

// A ring or area reaching off the map is counted on its part on the map, with a note; the
// counts are the library's own for those tiles.
TEST(StepsCommand, ClipsARingOrAnAreaToTheMap) {
    struct Case {
        std::vector<std::string> Args;
        std::string Note;
        int X1, Y1, X2, Y2, Inner;  // the part on the map, and the ring's hole
    };
    // Outer 5 around 3,3 spans -2..8 on both axes, which leaves 0..8 on the map: 9 x 9 = 81 tiles.
    // Inner 2 takes out the 3 x 3 tiles nearer than 2 on both axes, leaving 72.
    const Case cases[] = {
        {{"--from", "3,3", "--ring", "0,5"},
         "--ring 0,5 around 3,3 reaches off the 40 x 20 map: clipped to its 81 tiles on the map, counted as 1 "
         "rectangle",
         0,
         0,
         8,
         8,
         0},
        {{"--from", "3,3", "--ring", "2,5"},
         "clipped to its 72 tiles on the map, counted as 4 rectangles",
         0,
         0,
         8,
         8,
         2},
        {{"--from", "3,3", "--area", "-4,1,2,30"},
         "--area -4,1,2,30 reaches off the 40 x 20 map: clipped to 0,1..2,19",
         0,
         1,
         2,
         19,
         0},
    };
    const TileMap& map = DefaultMap();
    for (const Case& c : cases) {
        std::vector<std::string> args = {"steps"};
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(c.Args[3]);
        const auto r = RunTool(args);
        ASSERT_EQ(r.Status, 0) << r.Err << r.Out;
        EXPECT_NE(Line(r.Out, "note: ").find(c.Note), std::string::npos) << r.Out;
        EXPECT_EQ(r.Out.find("warning"), std::string::npos) << r.Out;
        MapHost host(map);
        auto* pf = GetPathfinder();
        host.Attach(pf);
        // One call covers the whole clipped rectangle, hole included, while the tool counts the
        // second ring as 4 rectangles. Equal grids show that the split leaves the counts
        // unchanged.
        auto* list =
            pf->CountStepsInArea(3, 3, 0, uint16_t(c.X1), uint16_t(c.Y1), 0, uint16_t(c.X2), uint16_t(c.Y2), 0, 0, 0);
        ASSERT_NE(list, nullptr);
        std::map<std::pair<int, int>, std::string> expected;
        for (int i = 0; i < list->GetCount(); ++i) {
            const auto* e = list->GetItem(uint32_t(i));
            const int x = e->X, y = e->Y;
            const int32_t steps = e->Steps;
            // A tile belongs to the ring when it is at least Inner away on one axis: with Inner 2,
            // 5,3 stays and 4,4 goes. Inner 0 keeps every tile, which also suits the area.
            if (std::abs(x - 3) >= c.Inner || std::abs(y - 3) >= c.Inner)
                expected[{x, y}] = steps < 0 ? "-" : std::to_string(steps);
        }
        list->Release();
        EXPECT_EQ(PrintedSteps(r.Out), expected);
    }
}

TEST(StepsCommand, ShowsProgress) {
    const auto r = RunTool({"steps", "--from", "3,3", "--area", "0,0,39,19", "--progress", "always"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_NE(r.Err.find("] 100% 800/800, "), std::string::npos) << r.Err;
    // The first and the last "% " must stand at different places, so at least two updates were
    // written. With none at all both searches give npos, and the check fails too.
    EXPECT_NE(r.Err.find("% "), r.Err.rfind("% ")) << "more than the last update: " << r.Err;
}

}  // namespace
