// The commands of vexal-path. Each returns the process's exit status: 0 done (a path found, the
// walker arrived), 1 the pathfinder found no path or the walk stopped short, 2 bad input.
#ifndef VEXAL_PATH_COMMANDS_H
#define VEXAL_PATH_COMMANDS_H

#include <cmath>
#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "MapText.h"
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
};

struct MapOptions {
    std::string map, write;
    std::string format;  // "", "vexal" or "octile"; "": the map's own
    std::string png;
    int scale = 0;
    bool noDraw = false;
};

maphost::TileMap LoadMapOption(const std::string& file);
VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder();
std::string StatusName(int status);

// Path helpers shared by the commands.
std::vector<maphost::Point> TakePoints(VexalPathfinderDll::IVexalPathResultList* list);
struct PathLength {
    int Orthogonal = 0, Diagonal = 0;
    double Value() const { return Orthogonal + 1.4 * Diagonal; }  // the search's costs 100 and 140, over 100
    double Octile() const { return Orthogonal + std::sqrt(2.0) * Diagonal; }  // the benchmark's metric
};
// "1 plan", "2 plans"; plural defaults to singular + "s".
std::string Plural(long n, const std::string& singular, const std::string& plural = "");
std::string Str(const maphost::Point& p);       // "X,Y,Z"
std::string Size(const maphost::TileMap& map);  // "W x H"
void PrintMapLine(std::ostream& out, const maphost::TileMap& map);
// "X,Y" or "X,Y,Z" on the map; Z defaults to the tile's lowest floor (0 for a wall).
maphost::Point ParsePoint(const maphost::TileMap& map, const std::string& text, const std::string& option);
maphost::Point ResolvePoint(const maphost::TileMap& map, const std::string& text,
                            const std::optional<maphost::Point>& mark, const std::string& option, const char* what);
PathLength MeasurePath(const maphost::Point& start, const std::vector<maphost::Point>& points);
// The first move of the path that the map does not allow, or "" when all are allowed.
std::string CheckPath(const maphost::TileMap& map, const maphost::Point& start,
                      const std::vector<maphost::Point>& points);

// Refuses, before any work, an output file that cannot be written: a folder that does not exist
// or cannot be written to, or a folder in the file's place. Throws UsageError "OPTION: cannot write ...".
void CheckWritable(const std::string& file, const std::string& option);

struct PathPicture;
// The map as text with the route ('*'), blocked tiles ('X'), start and goal; cropped on large maps.
void DrawText(std::ostream& out, const maphost::TileMap& map, const std::vector<maphost::Point>& route,
              const maphost::Point& from, const maphost::Point* to, const std::vector<maphost::Point>& blocked);
// The part of the map a picture shows: along each axis, the points with a margin when they take at
// most half of the map, else the whole axis; with wholeMap (or no points), the whole map. A map too
// large to draw whole at any scale gives the points' box. Throws UsageError for a scale that makes
// the picture too large.
maphost::Window PictureCrop(const maphost::TileMap& map, int scale, const std::vector<maphost::Point>& points,
                            bool wholeMap = false);
void SavePicture(std::ostream& out, const std::string& file, const maphost::TileMap& map, const PathPicture& picture,
                 int scale);
std::string LengthText(const PathLength& len);

int RunFind(const GoalOptions& o, std::ostream& out);
int RunWalk(const WalkOptions& o, std::ostream& out);
int RunSteps(const StepsOptions& o, std::ostream& out, std::ostream& err);
int RunBench(const BenchOptions& o, std::ostream& out, std::ostream& err);
int RunMap(const MapOptions& o, std::ostream& out);

}  // namespace vexalpath

#endif
