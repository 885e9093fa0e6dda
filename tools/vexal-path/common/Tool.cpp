// What every part of vexal-path shares: the map, the library, points, sizes and status names.
#include "common/Tool.h"

#include <unistd.h>

#include <filesystem>
#include <ostream>

#include "MapFiles.h"
#include "MapText.h"
#include "VexalPathfinder.h"
#include "common/DefaultMap.h"

namespace vexalpath {

using maphost::Point;
using maphost::TileMap;

// Turns option texts into maps and points, and values back into the words the commands print.
// Input that cannot be used ends in a UsageError whose message names the option, so callers get
// either a valid value or an exception. Points are checked against a loaded map, so LoadMapOption
// has to come before ParsePoint and ResolvePoint.
std::string Plural(long n, const std::string& singular, const std::string& plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural.empty() ? singular + "s" : plural);
}

std::string Str(const Point& p) { return std::to_string(p.X) + "," + std::to_string(p.Y) + "," + std::to_string(p.Z); }

std::string Size(const TileMap& map) { return std::to_string(map.Width()) + " x " + std::to_string(map.Height()); }

void PrintMapLine(std::ostream& out, const TileMap& map) {
    out << "map: " << (map.name.empty() ? "unnamed" : map.name) << " (" << Size(map) << ", "
        << (map.format == maphost::MapFormat::Octile ? "octile" : "vexal-map") << ", climb " << map.climb << ")\n";
}

Point ParsePoint(const TileMap& map, const std::string& text, const std::string& option) {
    std::vector<long> v;
    if (!maphost::ParseInts(text, v) || v.size() < 2 || v.size() > 3)
        throw UsageError(option + " expects X,Y or X,Y,Z, got '" + maphost::Escape(text) + "'");
    // The range check runs on the long values, before the casts to int below could change them.
    if (v[0] < 0 || v[1] < 0 || v[0] >= map.Width() || v[1] >= map.Height())
        throw UsageError(option + " " + text + " is off the " + Size(map) + " map");
    Point p{static_cast<int>(v[0]), static_cast<int>(v[1]), 0};
    if (v.size() == 3) {
        if (v[2] < -128 || v[2] > 127) throw UsageError(option + " " + text + ": Z lies in -128..127");
        p.Z = static_cast<int>(v[2]);
    } else {
        // An omitted Z takes the tile's lowest floor. A tile without one reports kNoHeight, which
        // is replaced by 0 so the marker value never ends up in a point.
        const int z = map.LowestFloor(p.X, p.Y);
        p.Z = z == maphost::kNoHeight ? 0 : z;
    }
    return p;
}
// A text given by the user wins over the map's mark; only when both are absent is the option
// reported as required.
Point ResolvePoint(const TileMap& map, const std::string& text, const std::optional<Point>& mark,
                   const std::string& option, const char* what) {
    if (!text.empty()) return ParsePoint(map, text, option);
    if (mark) return *mark;
    throw UsageError(option + " is required: the map marks no " + what);
}

// Nothing is created or opened here, so a refused command leaves no empty file behind. The calls
// that take ec report errors through it instead of throwing, and a failed query counts as false.
void CheckWritable(const std::string& file, const std::string& option) {
    namespace fs = std::filesystem;
    const std::string head = option + ": cannot write '" + maphost::Escape(file) + "': ";
    std::error_code ec;
    if (file.empty()) throw UsageError(option + ": the file name is empty");
    if (fs::is_directory(file, ec)) throw UsageError(head + "it is a folder");
    // A bare name such as out.png has an empty parent path, which stands for the current folder.
    const fs::path parent = fs::path(file).parent_path();
    const std::string folder = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(folder, ec))
        throw UsageError(head + "the folder '" + maphost::Escape(folder) + "' does not exist");
    // The folder must be writable for a new file to be created; a file that already exists must be
    // writable itself too.
    if (access(folder.c_str(), W_OK) != 0 || (fs::exists(file, ec) && access(file.c_str(), W_OK) != 0))
        throw UsageError(head + "permission denied");
}

maphost::TileMap LoadMapOption(const std::string& file) {
    // Without a file name the embedded text goes through a parser as well, with "embedded map"
    // passed in place of a file name.
    if (file.empty()) return maphost::ParseMapText(kDefaultMapText, "embedded map");
    return maphost::LoadMap(file);
}

VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder() { return GetPathfinder(); }

std::string StatusName(int status) {
    // Every positive status means a path was found, so only zero and negative values need the
    // switch.
    if (status > 0) return "found";
    switch (status) {
        case VexalPathfinderDll::kPathAtGoal:
            return "already at the goal";
        case VexalPathfinderDll::kPathUnreachable:
            return "unreachable";
        case VexalPathfinderDll::kPathBadArgument:
            return "refused: distance not in 0..20 or z tolerance not in 0..255";
        case VexalPathfinderDll::kPathTooFar:
            return "refused: too far, more than 1000 tiles apart on an axis";
        case VexalPathfinderDll::kPathTooLong:
            return "refused: longer than 999 points";
        case VexalPathfinderDll::kPathBusy:
            return "refused: called from inside a callback of a running search";
        case VexalPathfinderDll::kPathNoStartNode:
            return "no free node at the start";
        default:
            return "unknown status";
    }
}

}  // namespace vexalpath
