// vexal-path map: a map's summary, drawing and picture, and writing it in either format.
#include <fstream>
#include <ostream>

#include "cli/Commands.h"
#include "common/Path.h"
#include "common/Picture.h"
#include "MapFiles.h"
#include "MapText.h"
#include "common/Png.h"

namespace vexalpath {

namespace {

// What the octile format cannot carry: it knows only floor at z 0 and wall.
std::vector<std::string> OctileLosses(const maphost::TileMap& map) {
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

}  // namespace

int RunMap(const MapOptions& o, std::ostream& out) {
    if (!o.format.empty() && o.format != "vexal" && o.format != "octile")
        throw UsageError("--format is vexal or octile, got '" + maphost::Escape(o.format) + "'");
    if (!o.write.empty()) CheckWritable(o.write, "--write");
    if (!o.png.empty()) CheckWritable(o.png, "--png");
    const maphost::TileMap map = LoadMapOption(o.map);
    const maphost::Window crop = PictureCrop(map, o.scale, {}, true);  // a map picture shows all of it
    PrintMapLine(out, map);
    for (auto [key, p] : {std::pair{"start", &map.start}, std::pair{"goal", &map.goal}})
        if (*p) out << key << ": " << Str(**p) << "\n";
    const auto [lo, hi] = map.HeightRange();
    out << "floors: z " << lo << ".." << hi << "\n";
    if (!o.write.empty()) {
        const bool octile = o.format == "octile" || (o.format.empty() && map.format == maphost::MapFormat::Octile);
        {
            std::ofstream file(o.write, std::ios::binary);
            if (file) {
                if (octile)
                    maphost::WriteOctile(file, map);
                else
                    maphost::WriteVexal(file, map);
            }
            if (!file || !file.flush()) throw UsageError("--write: cannot write '" + o.write + "'");
        }
        out << "written: " << o.write << " (" << (octile ? "octile" : "vexal-map") << ")\n";
        if (octile)
            for (const std::string& l : OctileLosses(map))
                out << "warning: octile has only floor at z 0 and wall: " << l << "\n";
    }
    if (!o.noDraw) out << maphost::DrawMap(map, {}, maphost::FitWindow(map, {}, 100));
    if (!o.png.empty()) {
        PathPicture pic{};
        pic.Crop = crop;
        pic.Goal = map.goal;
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
