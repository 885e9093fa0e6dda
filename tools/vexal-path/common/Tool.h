// What every part of vexal-path shares: usage errors, the map and the library it runs on, and
// the words it writes points, sizes and statuses in.
#ifndef VEXAL_PATH_TOOL_H
#define VEXAL_PATH_TOOL_H

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>

#include "TileMap.h"
#include "VexalPathfinder.h"

namespace vexalpath {

// Bad input found by a command: the message goes to stderr, the status is 2.
struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

maphost::TileMap LoadMapOption(const std::string& file);
VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder();
std::string StatusName(int status);

// "1 plan", "2 plans"; plural defaults to singular + "s".
std::string Plural(long n, const std::string& singular, const std::string& plural = "");
std::string Str(const maphost::Point& p);       // "X,Y,Z"
std::string Size(const maphost::TileMap& map);  // "W x H"
void PrintMapLine(std::ostream& out, const maphost::TileMap& map);
// "X,Y" or "X,Y,Z" on the map; Z defaults to the tile's lowest floor (0 for a wall).
maphost::Point ParsePoint(const maphost::TileMap& map, const std::string& text, const std::string& option);
maphost::Point ResolvePoint(const maphost::TileMap& map, const std::string& text,
                            const std::optional<maphost::Point>& mark, const std::string& option, const char* what);

// Refuses, before any work, an output file that cannot be written: a folder that does not exist
// or cannot be written to, or a folder in the file's place. Throws UsageError "OPTION: cannot write ...".
void CheckWritable(const std::string& file, const std::string& option);

}  // namespace vexalpath

#endif
