// A path as the library hands it over: its points, its length, and whether the map allows it.
#ifndef VEXAL_PATH_PATH_H
#define VEXAL_PATH_PATH_H

#include <cmath>
#include <string>
#include <vector>

#include "TileMap.h"
#include "VexalPathfinder.h"

namespace vexalpath {

// The library's FindPath between two points of the map (coordinates in 16 bits, heights in 8).
VexalPathfinderDll::IVexalPathResultList* FindBetween(VexalPathfinderDll::IVexalPathfinderInterface* pf,
                                                      const maphost::Point& from, const maphost::Point& to,
                                                      int32_t distance, int32_t zTolerance, uint8_t stepFlag,
                                                      uint8_t turnFlag, int32_t* status);
std::vector<maphost::Point> TakePoints(VexalPathfinderDll::IVexalPathResultList* list);
struct PathLength {
    int Orthogonal = 0, Diagonal = 0;
    double Value() const { return Orthogonal + 1.4 * Diagonal; }  // the search's costs 100 and 140, over 100
    double Octile() const { return Orthogonal + std::sqrt(2.0) * Diagonal; }  // the benchmark's metric
};
PathLength MeasurePath(const maphost::Point& start, const std::vector<maphost::Point>& points);
// The first move of the path that the map (as the overrides make it) does not allow, or "" when
// all are allowed.
std::string CheckPath(const maphost::TileMap& map, const maphost::Point& start,
                      const std::vector<maphost::Point>& points, const maphost::TileOverrides* overrides = nullptr);
std::string LengthText(const PathLength& len);

}  // namespace vexalpath

#endif
