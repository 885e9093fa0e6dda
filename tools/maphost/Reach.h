// What the host knows and the pathfinder does not: which floors of the whole map a walker can
// reach, and the square of tiles a search may enter.
#ifndef VEXAL_MAPHOST_REACH_H
#define VEXAL_MAPHOST_REACH_H

#include <bitset>
#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "TileMap.h"

namespace maphost {

// The tiles one search may enter: a grid of 350 cells a side when start and target lie at most
// 300 tiles apart along both axes, else 1050 (none beyond 1000), placed so that the nearer
// corner of their box sits (side - dx) / 2 and (side - dy) / 2 cells in. Its outer ring of
// cells is never entered, which leaves Side = 348 or 1048 tiles from (X0, Y0).
struct SearchWindow {
    int X0 = 0, Y0 = 0, Side = 0;
    bool Contains(int x, int y) const { return x >= X0 && y >= Y0 && x < X0 + Side && y < Y0 + Side; }
};
std::optional<SearchWindow> SearchWindowFor(int startX, int startY, int targetX, int targetY);

// Floors reached from a start by the map's steps (TileMap::Step), optionally without leaving
// a window, on the map as the overrides make it. Bit i of a tile's entry: its floor i; a walkable
// override is held at every height it was entered at.
class Reachable {
   public:
    Reachable(const TileMap& map, const Point& start, const SearchWindow* within = nullptr,
              const TileOverrides* overrides = nullptr);
    // Whether a reached floor lies within distance of (x, y) on both axes and within zTolerance
    // of z; the start itself counts only when it stands on a floor.
    bool Meets(int x, int y, int z, int distance, int zTolerance) const;
    bool Floor(int x, int y, int floorIndex) const;

   private:
    const TileMap& m_Map;
    std::vector<uint8_t> m_Floors;
    std::unordered_map<size_t, std::bitset<256>> m_Walkable;  // tile index: heights + 128
};

// For maps whose steps are the same both ways (every passable tile one floor at one height, as
// in the grid benchmark format): a component number per tile, so that many queries share one
// flood fill. Empty for other maps.
std::vector<int32_t> FlatComponents(const TileMap& map);

}  // namespace maphost

#endif
