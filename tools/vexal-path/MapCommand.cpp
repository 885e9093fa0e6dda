// vexal-path map: a map's summary, drawing and picture, and writing it in either format.
#include <fstream>
#include <ostream>

#include "Commands.h"
#include "MapFiles.h"
#include "MapText.h"

namespace vexalpath {

// The format is checked before the map is loaded, even when nothing is to be written.
int RunMap(const MapOptions& o, std::ostream& out) {
    if (!o.format.empty() && o.format != "vexal" && o.format != "octile")
        throw UsageError("--format is vexal or octile, got '" + maphost::Escape(o.format) + "'");
    const maphost::TileMap map = LoadMapOption(o.map);
    PrintMapLine(out, map);
    // p points to an optional, so *p tests whether the map has the mark and **p is the point
    // itself.
    for (auto [key, p] : {std::pair{"start", &map.start}, std::pair{"goal", &map.goal}})
        if (*p) out << key << ": " << Str(**p) << "\n";
    const auto [lo, hi] = map.HeightRange();
    out << "floors: z " << lo << ".." << hi << "\n";
    if (!o.write.empty()) {
        // Without --format the map keeps the format it was read in.
        const bool octile = o.format == "octile" || (o.format.empty() && map.format == maphost::MapFormat::Octile);
        {
            std::ofstream file(o.write, std::ios::binary);
            if (file) {
                if (octile) maphost::WriteOctile(file, map);
                else maphost::WriteVexal(file, map);
            }
            // A file that did not open skips the writing and ends here too. The flush brings out
            // write errors while they can still be reported, before the "written" line.
            if (!file || !file.flush()) throw UsageError("--write: cannot write '" + o.write + "'");
        }
        out << "written: " << o.write << " (" << (octile ? "octile" : "vexal-map") << ")\n";
    }
    if (!o.noDraw) out << maphost::DrawMap(map, {}, maphost::FitWindow(map, {}, 100));
    return 0;
}

}  // namespace vexalpath
