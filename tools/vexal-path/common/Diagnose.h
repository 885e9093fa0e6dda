// Why a query has no path: the pathfinder answers -1 both when the goal cannot be reached at
// all and when every way to it leaves the search window; the host, knowing the whole map, can
// tell the two apart.
#ifndef VEXAL_PATH_DIAGNOSE_H
#define VEXAL_PATH_DIAGNOSE_H

#include <optional>
#include <string>
#include <vector>

#include "Reach.h"
#include "TileMap.h"

namespace vexalpath {

enum class Outcome {
    Found,          // a path, or already at the goal
    Blocked,        // -1, and the start or the goal is a wall or a tile without data, or the goal's
                    // height is no floor of it (within the z tolerance)
    Unreachable,    // -1: no way on the whole map
    OutsideWindow,  // -1: the map has a way, but it leaves the search window
    Unexplained,    // -1 although a way stays inside the window: a fault worth reporting
    TooFar,         // -3
    TooLong,        // -4
    Other,          // -2, -10 or an unknown status
};
const char* OutcomeKey(Outcome o);  // "found", "outside_window", ...

// "" when the tile has a floor, else "the goal 2,2 has no tile data" and the like. Overrides
// overrule the tile: a blocked one is a problem, a walkable one none.
std::string TileProblem(const maphost::TileMap& map, const maphost::Point& p, const char* what,
                        const maphost::TileOverrides* overrides = nullptr);
// "" when p's height is one of its tile's floors (or, given a tolerance, lies within it of one),
// else "the goal 36,3 is at z 5, not on one of its floors (z 6)" and the like. "" for walls and
// tiles without data: TileProblem speaks of those. A search reaches a tile only on its floors,
// so a goal with this problem cannot be met on its own tile.
// A walkable override is entered at any height, so it has no height problem.
std::string HeightProblem(const maphost::TileMap& map, const maphost::Point& p, const char* what, int zTolerance = 0,
                          const maphost::TileOverrides* overrides = nullptr);
// The notes find and walk print before a search: the start's and the goal's tile problems.
std::vector<std::string> PointNotes(const maphost::TileMap& map, const maphost::Point& from, const maphost::Point& to,
                                    int zTolerance, const maphost::TileOverrides* overrides = nullptr);

std::string WindowText(const maphost::SearchWindow& w);  // "348 x 348 tiles at -12,76"

struct Query {
    maphost::Point From, To;
    int Distance = 0, ZTolerance = 0;
    const maphost::TileOverrides* Overrides = nullptr;  // in force at the search; null: none
};

// Classifies a status; for -1, floods the map (and the window) from the start, on the map as the
// query's overrides make it.
class Diagnosis {
   public:
    explicit Diagnosis(const maphost::TileMap& map);
    Outcome Classify(const Query& q, int status);
    // The status's name, or for -1 the reason ("outside the search window (...)").
    std::string Describe(const Query& q, int status, Outcome o) const;

   private:
    bool ReachableOnMap(const Query& q);
    const maphost::TileMap& m_Map;
    std::optional<std::vector<int32_t>> m_Components;  // labelled on first need; empty unless the map is flat
    std::optional<maphost::Point> m_LastStart;
    std::optional<maphost::Reachable> m_Last;
};

}  // namespace vexalpath

#endif
