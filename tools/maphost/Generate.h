// Generated maps of four kinds, shortest octile lengths over a map's steps, and scenario files
// whose optimal lengths come from them. A seed gives the same map and scenarios on every machine
// and standard library: the generator draws from its own splitmix64, never from <random>'s
// distributions, whose results the standard leaves to each library.
#ifndef VEXAL_MAPHOST_GENERATE_H
#define VEXAL_MAPHOST_GENERATE_H

#include <cmath>
#include <cstdint>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "MapFiles.h"
#include "TileMap.h"

namespace maphost {

// rooms: 15 x 15 rooms behind one-tile walls, a two-tile door at a random place in each wall.
// maze: a random spanning tree of corridors 3 tiles wide, with 30 % of the other walls between
//       its cells opened, so that far goals stay within the 999 points a path may have.
// random: 20 % of the tiles walls, and long walls with one gap that force detours.
// open: open ground, floor everywhere.
// Every floor is at z 0, so the maps are as the octile format holds them.
enum class MapKind { Rooms, Maze, Random, Open };
constexpr MapKind kMapKinds[] = {MapKind::Rooms, MapKind::Maze, MapKind::Random, MapKind::Open};
const char* KindName(MapKind kind);
std::optional<MapKind> KindNamed(const std::string& name);

constexpr int kMinGeneratedSide = 16, kMaxGeneratedSide = 4096;
// side in kMinGeneratedSide..kMaxGeneratedSide, else std::invalid_argument.
TileMap GenerateMap(MapKind kind, int side, uint64_t seed);

// Shortest lengths from a start to every floor it reaches by the map's steps (TileMap::Step: the
// height rule, and both corners passable for a diagonal), counting 1 per orthogonal step and the
// square root of 2 per diagonal: the optimal length of the scenario format.
class OctileDistances {
   public:
    // Floors farther than maxLength are left unreached.
    OctileDistances(const TileMap& map, const Point& start, double maxLength = INFINITY);
    // Over the tile's floors, the shortest; infinity when none is reached.
    double Length(int x, int y) const;
    // To the floor at p.Z; infinity when it is unreached or no floor of the tile.
    double Length(const Point& p) const;
    // The moves of that shortest way; -1 when unreached.
    int Steps(int x, int y) const;
    // The tiles reached (their TileMap::Index), each once, in order of length.
    const std::vector<size_t>& Order() const { return m_Order; }

   private:
    const TileMap& m_Map;
    std::vector<size_t> m_First;  // per tile, its first floor's node; one more entry at the end
    std::vector<double> m_Length;
    std::vector<int> m_Steps;
    std::vector<size_t> m_Order;
};

// count scenarios on the map's floors, named for mapName (a file name), with optimal lengths
// from a start's lowest floor to a goal's lowest floor, where bench searches between.
// Eight goals share a start; the goals' lengths are spread evenly over the logarithm of the
// length from 1 to 900 (or the farthest floor the start reaches), so short, medium and long
// searches all occur. Bucket: the length over 4, rounded down.
// Throws std::invalid_argument on a map with fewer than two floors joined by a step.
std::vector<Scenario> GenerateScenarios(const TileMap& map, const std::string& mapName, int count, uint64_t seed);
// The scenario format, "version 1" and one tab-separated line each, lengths to 8 decimals.
void WriteScenarios(std::ostream& out, const std::vector<Scenario>& scenarios);

}  // namespace maphost

#endif
