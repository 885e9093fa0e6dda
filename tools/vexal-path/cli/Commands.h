// The commands of vexal-path. Each returns the process's exit status: 0 done (a path found, the
// walker arrived), 1 the pathfinder found no path, the walk stopped short or (bench --against)
// the two libraries answered differently, 2 bad input.
#ifndef VEXAL_PATH_COMMANDS_H
#define VEXAL_PATH_COMMANDS_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "common/Tool.h"

namespace vexalpath {

struct GoalOptions {
    std::string map;  // empty: the embedded map
    std::string from, to;
    int distance = 0, zTolerance = 0;
    bool stepFlag = false, turnFlag = false;
    std::string png;
    int scale = 0;
    bool wholeMap = false;  // the picture shows the whole map, not the part around the points
    bool touched = false;   // find: the picture shades the tiles the search asked about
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
    std::string progress = "auto";  // auto (when stderr is a terminal), always, never
};

struct BenchOptions {
    std::string map, scen;
    long limit = 0;                                                     // 0: all
    bool json = false, details = false, strict = false, force = false;  // strict: the default
    std::string progress = "auto";
    int repeat = 1;       // runs of each query; the fastest counts
    std::string against;  // another build of the library to run every query on as well
};

struct MapOptions {
    std::string map, write;
    std::string generate;  // "": read or embed the map; else a kind (maphost::KindNamed)
    int size = 512;
    uint64_t seed = 1;
    std::string scen;  // scenario file to write for the map
    int count = 400;
    std::string format;  // "", "vexal" or "octile"; "": the map's own
    std::string png;
    int scale = 0;
    bool noDraw = false;
};

int RunFind(const GoalOptions& o, std::ostream& out);
int RunWalk(const WalkOptions& o, std::ostream& out);
int RunSteps(const StepsOptions& o, std::ostream& out, std::ostream& err);
int RunBench(const BenchOptions& o, std::ostream& out, std::ostream& err);
int RunMap(const MapOptions& o, std::ostream& out);

}  // namespace vexalpath

#endif
