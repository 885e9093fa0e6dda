// vexal-path's PNG pictures, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "MapFiles.h"
#include "MapHost.h"
#include "Reach.h"
#include "ToolRun.h"

using namespace maphost;
using tooltest::Fixture;
using tooltest::Image;
using tooltest::Line;
using tooltest::ReadPng;
using tooltest::RunTool;

namespace {

using Colour = std::array<int, 3>;
const Colour kStart{220, 0, 220}, kGoal{40, 90, 220}, kPath{214, 39, 40}, kPathUnder{120, 20, 20}, kWall{88, 88, 94},
    kNoData{20, 20, 20}, kNoDataHatch{120, 120, 120}, kBlocked{255, 140, 0}, kWindow{0, 190, 230}, kInk{40, 40, 40},
    kBand{232, 232, 224}, kEnd{255, 215, 0}, kReplan{0, 150, 60}, kDeckEdge{255, 255, 255};

double Distance(const Colour& a, const Colour& b) {
    return std::sqrt(
        double((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])));
}

// The centre pixel of a tile at scale s below a caption band of height top.
Colour Centre(const Image& img, int x, int y, int s, int top) { return img.At(x * s + s / 2, top + y * s + s / 2); }

TEST(Pictures, HaveTheDocumentedSizes) {
    const std::string dir = tooltest::TempDir("pngsize");
    struct Case {
        std::vector<std::string> Args;
        int Width, Height;
    };
    const Case cases[] = {
        // 14 x 8 tiles at 8 pixels: 112 wide, widened to the legend's 360; 26 + 64 + 48 high.
        {{"find", "--map", Fixture("small.map"), "--scale", "8"}, 360, 138},
        // The embedded map at the automatic 16 pixels: 640 wide, so text at scale 2.
        {{"find"}, 720, 52 + 320 + 96},
        {{"walk", "--map", Fixture("small.map"), "--scale", "2"}, 360, 26 + 16 + 48},
        // Steps: the counted tiles plus 3 on each side, within the map. Ring 1..2 around 9,5 is
        // x 7..11, y 3..7, so the picture shows x 4..13, y 0..7 at the automatic 16 pixels.
        {{"steps", "--map", Fixture("small.map"), "--from", "9,5", "--ring", "1,2"}, 360, 26 + 128 + 48},
        {{"steps", "--map", Fixture("small.octile"), "--from", "1,1", "--area", "0,0,9,6", "--scale", "40"},
         400,
         26 + 280 + 48},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string file = dir + "/" + std::to_string(++n) + ".png";
        std::vector<std::string> args = c.Args;
        args.insert(args.end(), {"--png", file});
        SCOPED_TRACE(args[0] + " " + std::to_string(n));
        const auto r = RunTool(args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(Line(r.Out, "png: "), file + " (" + std::to_string(c.Width) + " x " + std::to_string(c.Height) + ")");
        const Image img = ReadPng(file);
        EXPECT_EQ(img.Width, c.Width);
        EXPECT_EQ(img.Height, c.Height);
        // The caption band carries text.
        int ink = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < img.Width; ++x) ink += img.At(x, y) == kInk;
        EXPECT_GT(ink, 100);
    }
}

TEST(Pictures, ShowStartGoalWallsAndTilesWithoutData) {
    const std::string dir = tooltest::TempDir("pngtiles");
    auto r = RunTool({"find", "--map", Fixture("small.map"), "--png", dir + "/small.png", "--scale", "8"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Image img = ReadPng(dir + "/small.png");
    EXPECT_EQ(Centre(img, 1, 1, 8, 26), kStart);
    EXPECT_EQ(Centre(img, 11, 1, 8, 26), kGoal);
    EXPECT_EQ(Centre(img, 7, 2, 8, 26), kPath);  // the top of the stairs
    EXPECT_EQ(Centre(img, 0, 0, 8, 26), kWall);
    const std::set<Colour> noData{img.At(2 * 8 + 4, 26 + 2 * 8 + 4), img.At(2 * 8 + 4, 26 + 2 * 8 + 5)};
    EXPECT_EQ(noData, (std::set<Colour>{kNoData, kNoDataHatch}));

    // On the embedded map the start marker stands out from every floor around it.
    r = RunTool({"find", "--png", dir + "/arena.png", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Image arena = ReadPng(dir + "/arena.png");
    EXPECT_EQ(Centre(arena, 3, 3, 16, 52), kStart);
    double nearest = 1e9;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x) {
            if (std::abs(x - 3) <= 1 && std::abs(y - 3) <= 1) continue;
            const Colour c = Centre(arena, x, y, 16, 52);
            if (c != kPath && c != kGoal && c != kStart) nearest = std::min(nearest, Distance(c, kStart));
        }
    EXPECT_GT(nearest, 150);
}

TEST(Pictures, APathShowsWhetherItCrossesABridgeOnTheDeckOrUnderneath) {
    const std::string dir = tooltest::TempDir("pnglayers");
    // 9,2 is the bridge: deck at z 6 on the way to the eastern terrace, road at z 0 along the canyon.
    auto r =
        RunTool({"find", "--map", Fixture("small.map"), "--to", "11,1,6", "--png", dir + "/deck.png", "--scale", "8"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_NE(r.Out.find(" 9,2,6 "), std::string::npos) << r.Out;
    r = RunTool({"find", "--map", Fixture("small.map"), "--to", "9,1,0", "--png", dir + "/road.png", "--scale", "8"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_NE(r.Out.find(" 9,2,0 "), std::string::npos) << r.Out;
    EXPECT_EQ(Centre(ReadPng(dir + "/deck.png"), 9, 2, 8, 26), kPath);
    EXPECT_EQ(Centre(ReadPng(dir + "/road.png"), 9, 2, 8, 26), kPathUnder);
    EXPECT_EQ(Centre(ReadPng(dir + "/road.png"), 9, 5, 8, 26), kPath);  // off the bridge: the plain path
}

TEST(Pictures, ShowBlockedTilesAndTheSearchWindow) {
    const std::string dir = tooltest::TempDir("pngblock");
    auto r = RunTool({"walk", "--map", Fixture("small.map"), "--block", "8,2@4", "--png", dir + "/walk.png", "--scale",
                      "8", "--no-draw"});
    ASSERT_EQ(r.Status, 1) << r.Err;
    EXPECT_EQ(ReadPng(dir + "/walk.png").At(8 * 8 + 4, 26 + 2 * 8 + 1), kBlocked);

    // 200 tiles wide at 2 pixels: the window of 1,2 -> 10,2 ends after x 179, so its outline runs at pixel 360.
    TileMap open(200, 5);
    std::ostringstream text;
    WriteOctile(text, open);
    tooltest::WriteFile(dir + "/open.map", text.str());
    const SearchWindow w = *SearchWindowFor(1, 2, 10, 2);
    ASSERT_EQ(w.X0 + w.Side, 180);
    r = RunTool({"find", "--map", dir + "/open.map", "--from", "1,2", "--to", "10,2", "--png", dir + "/window.png",
                 "--scale", "2", "--no-draw", "--whole-map"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Image img = ReadPng(dir + "/window.png");
    EXPECT_EQ(img.At(360, 26 + 5), kWindow);
    EXPECT_EQ(img.At(361, 26 + 5), kWindow);
    EXPECT_NE(img.At(357, 26 + 5), kWindow);
    EXPECT_NE(img.At(364, 26 + 5), kWindow);
}

// The number of distinct colours in the legend's first row (the height or steps scale).
size_t ScaleColours(const Image& img, int mapBottom) {
    std::set<Colour> seen;
    for (int y = mapBottom + 6; y < mapBottom + 13; ++y)
        for (int x = 0; x < img.Width; ++x) seen.insert(img.At(x, y));
    return seen.size();
}

TEST(Pictures, LegendsShowARampOnlyForARangeAndKeepNoDataApart) {
    const std::string dir = tooltest::TempDir("pnglegend");
    // small.octile is flat (z 0 only): one swatch; small.map spans 0..6: a ramp.
    auto r = RunTool({"find", "--map", Fixture("small.octile"), "--from", "1,1", "--to", "8,1", "--png",
                      dir + "/flat.png", "--scale", "8", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = RunTool({"find", "--map", Fixture("small.map"), "--png", dir + "/ramp.png", "--scale", "8", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_LT(ScaleColours(ReadPng(dir + "/flat.png"), 26 + 56), 8u);
    EXPECT_GT(ScaleColours(ReadPng(dir + "/ramp.png"), 26 + 64), 40u);
    // The legend names what the picture has: the flat map has no tiles without data and no decks.
    auto legendCount = [](const Image& img, int mapBottom, const Colour& c) {
        int n = 0;
        for (int y = mapBottom; y < img.Height; ++y)
            for (int x = 0; x < img.Width; ++x) n += img.At(x, y) == c;
        return n;
    };
    EXPECT_EQ(legendCount(ReadPng(dir + "/flat.png"), 26 + 56, kNoData), 0);
    EXPECT_EQ(legendCount(ReadPng(dir + "/flat.png"), 26 + 56, kPathUnder), 0);
    EXPECT_GT(legendCount(ReadPng(dir + "/ramp.png"), 26 + 64, kNoData), 10);

    // The heat map: the tile without data keeps its own look, and the legend has an entry for it.
    r = RunTool({"steps", "--map", Fixture("small.map"), "--from", "1,1", "--area", "0,0,13,7", "--png",
                 dir + "/heat.png", "--scale", "8"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Image heat = ReadPng(dir + "/heat.png");
    EXPECT_EQ((std::set<Colour>{heat.At(2 * 8 + 4, 26 + 2 * 8 + 4), heat.At(2 * 8 + 4, 26 + 2 * 8 + 5)}),
              (std::set<Colour>{kNoData, kNoDataHatch}));
    int legendNoData = 0;
    for (int y = 26 + 64 + 20; y < heat.Height; ++y)
        for (int x = 0; x < heat.Width; ++x) legendNoData += heat.At(x, y) == kNoData;
    EXPECT_GT(legendNoData, 10);
    EXPECT_EQ(heat.At(0, 0), kBand);
}

TEST(Pictures, AScaleTooLargeIsRefusedWithTheLargestThatFits) {
    const std::string dir = tooltest::TempDir("pngscale");
    TileMap wide(300, 2);
    std::ostringstream text;
    WriteOctile(text, wide);
    tooltest::WriteFile(dir + "/wide.map", text.str());
    auto r = RunTool({"find", "--map", dir + "/wide.map", "--from", "0,0", "--to", "5,1", "--png", dir + "/x.png",
                      "--scale", "64", "--whole-map"});
    EXPECT_EQ(r.Status, 2);
    EXPECT_NE(r.Err.find("vexal-path: --scale 64 makes a picture of 19200 x 276 pixels for 300 x 2 tiles; pictures are "
                         "at most 16384 pixels a side: the largest scale that fits is 54"),
              std::string::npos)
        << r.Err;
    EXPECT_EQ(r.Out, "");  // refused before the search
    r = RunTool({"find", "--map", dir + "/wide.map", "--from", "0,0", "--to", "5,1", "--png", dir + "/x.png", "--scale",
                 "54", "--no-draw", "--whole-map"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "png: "), dir + "/x.png (16200 x 256)");
    // Cropped around the points (x 0..23, the least a crop shows), scale 64 fits.
    r = RunTool({"find", "--map", dir + "/wide.map", "--from", "0,0", "--to", "5,1", "--png", dir + "/x.png", "--scale",
                 "64", "--no-draw"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "png: "), dir + "/x.png (1536 x 276)");
}

std::string WriteOpen(const std::string& dir, const std::string& name, int w, int h) {
    TileMap open(w, h);
    std::ostringstream text;
    WriteOctile(text, open);
    tooltest::WriteFile(dir + "/" + name, text.str());
    return dir + "/" + name;
}

TEST(Pictures, ShortPathsOnLargeMapsAreCroppedWithTheirMarkersInView) {
    const std::string dir = tooltest::TempDir("pngcrop");
    const std::string map = WriteOpen(dir, "big.map", 400, 300);
    // x 1..12 and y 150 take little of the map: each axis is cropped to 24 tiles, x 0..23 and
    // y 139..162, at the automatic 16 pixels.
    auto r =
        RunTool({"find", "--map", map, "--from", "1,150", "--to", "12,150", "--png", dir + "/crop.png", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "png: "), dir + "/crop.png (384 x 458)");
    const Image crop = ReadPng(dir + "/crop.png");
    EXPECT_EQ(Centre(crop, 1, 150 - 139, 16, 26), kStart);
    EXPECT_EQ(Centre(crop, 12, 150 - 139, 16, 26), kGoal);
    EXPECT_EQ(Centre(crop, 6, 150 - 139, 16, 26), kPath);

    // The whole map at 2 pixels a tile: the start's marker on the corner tile is moved inside the
    // picture, frame and all, instead of losing half of itself at the edge.
    r = RunTool({"find", "--map", map, "--from", "1,0", "--to", "12,0", "--png", dir + "/whole.png", "--scale", "2",
                 "--whole-map", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    const Image whole = ReadPng(dir + "/whole.png");
    ASSERT_EQ(whole.Width, 800);           // text at scale 2: the map starts below a caption of 52 pixels
    EXPECT_EQ(whole.At(0, 52 + 4), kInk);  // the marker's left frame on the picture's first column
    EXPECT_EQ(whole.At(4, 52), kInk);      // and its top frame on the map's first row
    EXPECT_EQ(whole.At(4, 52 + 4), kStart);
}

TEST(Pictures, TouchedShadesTheTilesTheSearchAskedAbout) {
    const std::string dir = tooltest::TempDir("pngtouched");
    const TileMap map = LoadMap(Fixture("small.map"));
    std::set<std::pair<int, int>> asked;
    {
        MapHost host(map);
        auto* pf = GetPathfinder();
        host.Attach(pf);
        host.onTileData = [&](int x, int y) {
            if (map.Contains(x, y)) asked.insert({x, y});
        };
        int32_t status = 0;
        if (auto* list = pf->FindPath(&status, 1, 1, 0, 11, 1, 6, 0, 0, 0, 0)) list->Release();
        ASSERT_GT(status, 0);
    }
    ASSERT_LT(asked.size(), size_t(map.Width() * map.Height()));  // the test needs tiles on both sides
    auto r = RunTool({"find", "--map", Fixture("small.map"), "--png", dir + "/plain.png", "--scale", "8", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    r = RunTool({"find", "--map", Fixture("small.map"), "--png", dir + "/touched.png", "--scale", "8", "--no-draw",
                 "--touched"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "asked about: "), std::to_string(asked.size()) + " tiles");
    const Image plain = ReadPng(dir + "/plain.png"), touched = ReadPng(dir + "/touched.png");
    int compared = 0;
    for (int y = 0; y < map.Height(); ++y)
        for (int x = 0; x < map.Width(); ++x) {
            const Colour p = Centre(plain, x, y, 8, 26);
            if (p == kPath || p == kPathUnder || p == kStart || p == kGoal || p == kDeckEdge) continue;  // drawn above
            ++compared;
            EXPECT_EQ(p != Centre(touched, x, y, 8, 26), asked.count({x, y}) == 1) << x << "," << y;
        }
    EXPECT_GT(compared, 60);
}

TEST(Pictures, AWalkShowsWhereItEndedAndWhereItPlannedAgain) {
    const std::string dir = tooltest::TempDir("pngwalk");
    const std::string map = WriteOpen(dir, "open.map", 12, 12);
    // Blocking the walk's fifth point before call 3 makes it plan again there.
    auto r = RunTool({"walk", "--map", map, "--from", "1,1", "--to", "10,10", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<std::string> moves;  // "X,Y" of each accepted step: "call N: step D (...) to X,Y,Z: accepted"
    std::istringstream lines(r.Out);
    for (std::string l; std::getline(lines, l);) {
        const size_t to = l.find(") to ");
        if (l.find(": step ") == std::string::npos || to == std::string::npos ||
            l.find(": accepted") == std::string::npos)
            continue;
        const std::string xyz = l.substr(to + 5);
        moves.push_back(xyz.substr(0, xyz.find(',', xyz.find(',') + 1)));
    }
    ASSERT_GT(moves.size(), 5u) << r.Out;
    r = RunTool({"walk", "--map", map, "--from", "1,1", "--to", "10,10", "--block", moves[4] + "@3", "--png",
                 dir + "/walk.png", "--scale", "16", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    const std::string plan = Line(r.Out, "call 3: plan from ");
    std::vector<long> at;
    ASSERT_TRUE(ParseInts(plan.substr(0, plan.find(',', plan.find(',') + 1)), at) && at.size() == 2) << r.Out;
    const Image img = ReadPng(dir + "/walk.png");
    EXPECT_EQ(Centre(img, 10, 10, 16, 26), kEnd);
    // The replan's ring: 22 pixels around the tile's centre, 3 thick.
    const int cx = int(at[0]) * 16 + 8, cy = 26 + int(at[1]) * 16 + 8;
    EXPECT_EQ(img.At(cx - 11 + 1, cy), kReplan);
    EXPECT_EQ(img.At(cx + 11 - 2, cy), kReplan);
    EXPECT_NE(img.At(cx - 11 + 5, cy - 5), kReplan);

    // A walk that stops short marks where the walker stands.
    r = RunTool({"walk", "--map", Fixture("small.map"), "--block", "8,2@4", "--png", dir + "/short.png", "--scale", "8",
                 "--no-draw"});
    ASSERT_EQ(r.Status, 1) << r.Err;
    ASSERT_NE(r.Out.find("end: walker at 3,1,0"), std::string::npos) << r.Out;
    EXPECT_EQ(Centre(ReadPng(dir + "/short.png"), 3, 1, 8, 26), kEnd);
}

TEST(Pictures, MapDrawsTheWholeMapWithItsMarkedPoints) {
    const std::string dir = tooltest::TempDir("pngmap");
    const auto r =
        RunTool({"map", "--map", Fixture("small.map"), "--png", dir + "/map.png", "--scale", "8", "--no-draw"});
    ASSERT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "png: "), dir + "/map.png (360 x 138)");
    const Image img = ReadPng(dir + "/map.png");
    EXPECT_EQ(Centre(img, 1, 1, 8, 26), kStart);
    EXPECT_EQ(Centre(img, 11, 1, 8, 26), kGoal);
    EXPECT_EQ(Centre(img, 0, 0, 8, 26), kWall);
    EXPECT_EQ(Centre(img, 5, 5, 8, 26), Centre(img, 4, 5, 8, 26));  // no path drawn
}

}  // namespace
