// vexal-path map: a map's summary, drawing and picture, writing it in either format, generated
// maps and scenarios for them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <ostream>

#include "cli/Commands.h"
#include "common/Path.h"
#include "common/Picture.h"
#include "Generate.h"
#include "MapFiles.h"
#include "MapText.h"
#include "common/Png.h"

namespace vexalpath {

namespace {

// What the octile format cannot carry: it knows only floor at z 0 and wall.
std::vector<std::string> OctileLosses(const maphost::TileMap& map) {
    // Each tile falls into at most one count, and the order of the tests decides which: a tile
    // with floors at 5 and 20 is layered, not raised. A tile that has data but no floor is a wall
    // in both formats, so it is no loss.
    long raised = 0, layered = 0, missing = 0;
    for (const maphost::Tile& t : map.Tiles()) {
        if (!t.HasData)
            ++missing;
        else if (t.FloorCount > 1)
            ++layered;
        else if (t.FloorCount == 1 && t.Floors[0] != 0)
            ++raised;
    }
    std::vector<std::string> lost;
    if (raised) lost.push_back(Plural(raised, "tile") + " with a floor at another height became floor at z 0");
    if (layered) lost.push_back(Plural(layered, "tile") + " with several floors (bridges) became one floor at z 0");
    if (missing)
        lost.push_back(Plural(missing, "tile") + " without tile data became " + (missing == 1 ? "a wall" : "walls"));
    if (map.start || map.goal) lost.push_back("the marked start and goal were dropped");
    if (!map.name.empty()) lost.push_back("the name was dropped");
    return lost;
}

// Opens the file, lets the callback fill it and turns any failure into a UsageError that names the
// option the path came from.
template <class Write>
void WriteFile(const std::string& path, const char* option, Write write) {
    // Binary mode keeps line ends exactly as the callback writes them.
    std::ofstream file(path, std::ios::binary);
    if (file) write(file);
    // A file that did not open skips the callback and fails here too. The flush pushes out what is
    // still buffered, so that a full disk is reported now; the destructor would drop the error
    // silently.
    if (!file || !file.flush()) throw UsageError(std::string(option) + ": cannot write '" + path + "'");
}

}  // namespace

// Options are checked before the map is loaded or generated, so a bad one costs no work. A run
// that gets through returns 0, and failures leave as exceptions.
int RunMap(const MapOptions& o, std::ostream& out) {
    if (!o.format.empty() && o.format != "vexal" && o.format != "octile")
        throw UsageError("--format is vexal or octile, got '" + maphost::Escape(o.format) + "'");
    if (!o.write.empty()) CheckWritable(o.write, "--write");
    if (!o.png.empty()) CheckWritable(o.png, "--png");
    if (!o.scen.empty()) {
        CheckWritable(o.scen, "--scen");
        if (o.write.empty() && o.map.empty())
            throw UsageError("--scen needs --write or --map: the scenarios name their map's file");
    }
    std::optional<maphost::MapKind> kind;
    // The assignment inside the condition is meant: KindNamed gives an empty optional for an
    // unknown word, which is refused. With no --generate, kind stays empty and the map is loaded
    // instead.
    if (!o.generate.empty() && !(kind = maphost::KindNamed(o.generate)))
        throw UsageError("--generate takes rooms, maze, random or open, got '" + maphost::Escape(o.generate) + "'");
    const maphost::TileMap map = kind ? maphost::GenerateMap(*kind, o.size, o.seed) : LoadMapOption(o.map);
    // Worked out before the first line is printed, so that a scale it refuses ends the command
    // before any map or scenario file is written.
    const maphost::Window crop = PictureCrop(map, o.scale, {}, true);  // a map picture shows all of it
    PrintMapLine(out, map);
    if (kind) out << "generated: " << maphost::KindName(*kind) << ", seed " << o.seed << "\n";
    // p points to an optional: *p asks whether the map has the mark, **p is the point itself.
    for (auto [key, p] : {std::pair{"start", &map.start}, std::pair{"goal", &map.goal}})
        if (*p) out << key << ": " << Str(**p) << "\n";
    const auto [lo, hi] = map.HeightRange();
    out << "floors: z " << lo << ".." << hi << "\n";
    if (!o.write.empty()) {
        // Without --format the map keeps its own format: an octile map is written as octile again,
        // while --format vexal converts it.
        const bool octile = o.format == "octile" || (o.format.empty() && map.format == maphost::MapFormat::Octile);
        WriteFile(o.write, "--write", [&](std::ostream& file) {
            if (octile)
                maphost::WriteOctile(file, map);
            else
                maphost::WriteVexal(file, map);
        });
        out << "written: " << o.write << " (" << (octile ? "octile" : "vexal-map") << ")\n";
        if (octile)
            for (const std::string& l : OctileLosses(map))
                out << "warning: octile has only floor at z 0 and wall: " << l << "\n";
    }
    if (!o.scen.empty()) {
        // When both --write and --map are given, the scenarios name the file just written, since
        // that is the map they go with.
        const std::string name = maphost::BaseName(o.write.empty() ? o.map : o.write);
        // The seed that generates a map also picks its scenarios, and it applies to a map that was
        // loaded as well.
        const std::vector<maphost::Scenario> scens = maphost::GenerateScenarios(map, name, o.count, o.seed);
        WriteFile(o.scen, "--scen", [&](std::ostream& file) { maphost::WriteScenarios(file, scens); });
        // The start values let the first scenario replace both: optimal lengths of 3.5 and 12
        // print as 3.50 to 12.00.
        double shortest = INFINITY, longest = 0;
        for (const maphost::Scenario& s : scens)
            shortest = std::min(shortest, s.Optimal), longest = std::max(longest, s.Optimal);
        char range[64];
        std::snprintf(range, sizeof range, "%.2f to %.2f", shortest, longest);
        out << "scenarios: " << o.scen << " (" << Plural(static_cast<long>(scens.size()), "scenario") << " for " << name
            << ", optimal lengths " << range << ")\n";
    }
    if (!o.noDraw) out << maphost::DrawMap(map, {}, maphost::FitWindow(map, {}, 100));
    if (!o.png.empty()) {
        // Route, Window and Touched stay empty, as no search has run.
        PathPicture pic{};
        pic.Crop = crop;
        pic.Goal = map.goal;
        // Goal can be empty but Start is a plain point, so this flag has to say whether the map
        // marks one.
        pic.ShowStart = map.start.has_value();
        if (map.start) pic.Start = *map.start;
        pic.Caption = "map " + (map.name.empty() ? std::string("unnamed") : map.name) + ", " + Size(map) +
                      ", floors z " + std::to_string(lo) + ".." + std::to_string(hi) + ", climb " +
                      std::to_string(map.climb);
        SavePicture(out, o.png, map, pic, o.scale);
    }
    return 0;
}

}  // namespace vexalpath
