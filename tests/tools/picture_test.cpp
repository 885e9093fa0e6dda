// vexal-path's PNG pictures, read back pixel by pixel.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <sstream>

#include "MapFiles.h"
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
    kNoData{20, 20, 20}, kNoDataHatch{120, 120, 120}, kBlocked{255, 140, 0}, kWindow{0, 190, 230},
    kInk{40, 40, 40}, kBand{232, 232, 224};

double Distance(const Colour& a, const Colour& b) {
    return std::sqrt(double((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2])));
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
        {{"steps", "--map", Fixture("small.octile"), "--from", "1,1", "--area", "0,0,9,6", "--scale", "40"}, 400, 26 + 280 + 48},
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
    auto r = RunTool({"find", "--map", Fixture("small.map"), "--to", "11,1,6", "--png", dir + "/deck.png", "--scale", "8"});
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
    auto r = RunTool({"walk", "--map", Fixture("small.map"), "--block", "8,2@4", "--png", dir + "/walk.png", "--scale", "8",
                      "--no-draw"});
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
    r = RunTool({"find", "--map", dir + "/wide.map", "--from", "0,0", "--to", "5,1", "--png", dir + "/x.png",
                 "--scale", "54", "--no-draw", "--whole-map"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "png: "), dir + "/x.png (16200 x 256)");
    // Cropped around the points (x 0..23, the least a crop shows), scale 64 fits.
    r = RunTool({"find", "--map", dir + "/wide.map", "--from", "0,0", "--to", "5,1", "--png", dir + "/x.png",
                 "--scale", "64", "--no-draw"});
    EXPECT_EQ(r.Status, 0) << r.Err;
    EXPECT_EQ(Line(r.Out, "png: "), dir + "/x.png (1536 x 276)");
}

}  // namespace
