// The commands of vexal-path. Each returns the process's exit status: 0 done (a path found, the
// walker arrived), 1 the pathfinder found no path or the walk stopped short, 2 bad input.
#ifndef VEXAL_PATH_COMMANDS_H
#define VEXAL_PATH_COMMANDS_H

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "TileMap.h"
#include "VexalPathfinder.h"

namespace vexalpath {

// Bad input found by a command: the message goes to stderr, the status is 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct GoalOptions {
    std::string map;  // empty: the embedded map
    std::string from, to;
    int distance = 0, zTolerance = 0;
    bool stepFlag = false, turnFlag = false;
    std::string png;
    int scale = 0;
    bool noDraw = false;
};

struct WalkOptions : GoalOptions {
    int facing = 0;
    long maxCalls = 100000;
    std::vector<std::string> blocks;  // "X,Y" or "X,Y@CALL"
};

struct StepsOptions {
    std::string map, from, ring, area, png;
    int scale = 0;
    bool stepFlag = false, turnFlag = false;
};

struct BenchOptions {
    std::string map, scen;
    long limit = 0;  // 0: all
    bool json = false, details = false;
    std::string progress = "auto";  // auto (when stderr is a terminal), always, never
};

maphost::TileMap LoadMapOption(const std::string& file);
VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder();
std::string StatusName(int status);

// Path helpers shared by the commands.
std::vector<maphost::Point> TakePoints(VexalPathfinderDll::IVexalPathResultList* list);
struct PathLength {
    int Orthogonal = 0, Diagonal = 0;
    double Value() const { return Orthogonal + 1.4 * Diagonal; }  // the search's costs 100 and 140, over 100
};
PathLength MeasurePath(const maphost::Point& start, const std::vector<maphost::Point>& points);
// The first move of the path that the map does not allow, or "" when all are allowed.
std::string CheckPath(const maphost::TileMap& map, const maphost::Point& start,
                      const std::vector<maphost::Point>& points);

int RunFind(const GoalOptions& o, std::ostream& out);
int RunWalk(const WalkOptions& o, std::ostream& out);
int RunSteps(const StepsOptions& o, std::ostream& out);
int RunBench(const BenchOptions& o, std::ostream& out, std::ostream& err);

}  // namespace vexalpath

#endif
