// Pictures of a map: a path or route, or a steps heat map, between a caption band above and a
// legend band below.
//
// Layout: each tile of the drawn part is a square of `scale` pixels (0 picks
// max(1, min(16, 1024 / longer side))); with text scale t = 2 when the drawn part is at least
// 640 pixels wide, else 1, the image is max(tiles wide * scale, 360 * t) pixels wide and
// 26 * t + tiles high * scale + 48 * t high. No side may exceed kMaxPictureSide.
#ifndef VEXAL_PATH_PNG_H
#define VEXAL_PATH_PNG_H

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "MapText.h"
#include "Reach.h"
#include "TileMap.h"

namespace vexalpath {

constexpr int kMaxPictureSide = 16384;

struct PngLayout {
    int Scale, TextScale, Width, Height, MapWidth, MapHeight, CaptionHeight;
};
PngLayout LayoutFor(int tilesWide, int tilesHigh, int scale);
// The largest scale (at most 64) whose picture fits kMaxPictureSide; 0 when none does.
int LargestScale(int tilesWide, int tilesHigh);
// Throws UsageError when the picture of that part at that scale would be too large.
void CheckPictureSize(int tilesWide, int tilesHigh, int scale);

struct PathPicture {
    maphost::Window Crop;  // the tiles drawn
    std::vector<maphost::Point> Route;
    maphost::Point Start;
    std::optional<maphost::Point> Goal;
    std::vector<maphost::Point> Blocked;          // tiles the host declared blocked
    std::optional<maphost::SearchWindow> Window;  // outlined
    std::string Caption;                          // wrapped to the width, at most two lines
    bool ShowStart = true;                        // false: a map without a route or a start
    std::vector<maphost::Point> Touched;          // tiles the search asked about, shaded
    std::optional<maphost::Point> End;            // where a walk ended
    std::vector<maphost::Point> Replans;          // where a walk planned again
};

// A steps count over a box of tiles, one entry per tile row by row: the count, -1 for a tile the
// walker cannot reach, kNotCounted for one outside what was counted.
constexpr int32_t kNotCounted = INT32_MIN;
struct StepsGrid {
    maphost::Window Box{0, 0, -1, -1};
    std::vector<int32_t> Steps;
    explicit StepsGrid(const maphost::Window& box)
        : Box(box),
          Steps(box.X1 < box.X0 ? 0 : size_t(box.X1 - box.X0 + 1) * size_t(box.Y1 - box.Y0 + 1), kNotCounted) {}
    int32_t& At(int x, int y) { return Steps[size_t(y - Box.Y0) * size_t(Box.X1 - Box.X0 + 1) + size_t(x - Box.X0)]; }
    int32_t At(int x, int y) const {
        return Steps[size_t(y - Box.Y0) * size_t(Box.X1 - Box.X0 + 1) + size_t(x - Box.X0)];
    }
};
struct HeatPicture {
    maphost::Window Crop;
    const StepsGrid& Grid;
    maphost::Point Walker;
    std::string Caption;
};

// Both throw std::runtime_error when the file cannot be written.
PngLayout WritePathPng(const std::string& file, const maphost::TileMap& map, const PathPicture& picture, int scale);
PngLayout WriteHeatPng(const std::string& file, const maphost::TileMap& map, const HeatPicture& picture, int scale);

}  // namespace vexalpath

#endif
