// Pictures of a map: a path or route, or a steps heat map, with a legend band below the map.
//
// Layout: each tile is a square of `scale` pixels (0 picks max(1, min(16, 1024 / longer side)));
// the image is max(width * scale, 320) pixels wide and height * scale + 36 * t high, where the
// legend's text scale t is 2 when the map is at least 640 pixels wide, else 1.
#ifndef VEXAL_PATH_PNG_H
#define VEXAL_PATH_PNG_H

#include <string>
#include <vector>

#include "TileMap.h"

namespace vexalpath {

struct PngLayout {
    int Scale, TextScale, Width, Height, MapWidth, MapHeight;
};
PngLayout LayoutFor(const maphost::TileMap& map, int scale);

struct HeatTile {
    int X, Y, Steps;  // Steps -1: unreachable
};

// Both throw std::runtime_error when the file cannot be written.
PngLayout WritePathPng(const std::string& file, const maphost::TileMap& map, const std::vector<maphost::Point>& route,
                       const maphost::Point& start, const maphost::Point* goal, int scale);
PngLayout WriteHeatPng(const std::string& file, const maphost::TileMap& map, const std::vector<HeatTile>& tiles,
                       const maphost::Point& walker, int scale);

}  // namespace vexalpath

#endif
