// The map drawn as text or as a picture around the points.
#include "common/Picture.h"

#include <algorithm>
#include <ostream>

#include "common/Png.h"
#include "common/Tool.h"

namespace vexalpath {

using maphost::Point;
using maphost::TileMap;

// Shows the map to a person, as text on a stream or as a PNG file. PictureCrop chooses the tiles
// to show and refuses a scale that does not fit, while SavePicture expects a picture that already
// carries its crop.
void DrawText(std::ostream& out, const TileMap& map, const std::vector<Point>& route, const Point& from,
              const Point* to, const std::vector<Point>& blocked) {
    std::vector<maphost::Mark> marks;
    std::vector<Point> all = route;
    all.push_back(from);
    // Blocked tiles are marked but not added to the points to fit, so they do not widen the
    // window.
    for (const Point& b : blocked) marks.push_back({b.X, b.Y, 'X'});
    for (const Point& p : route) marks.push_back({p.X, p.Y, '*'});
    marks.push_back({from.X, from.Y, 'S'});
    if (to) {
        marks.push_back({to->X, to->Y, 'G'});
        all.push_back(*to);
    }
    const maphost::Window w = maphost::FitWindow(map, all, 100);
    if (w.X1 - w.X0 + 1 != map.Width() || w.Y1 - w.Y0 + 1 != map.Height())
        out << "(x " << w.X0 << ".." << w.X1 << ", y " << w.Y0 << ".." << w.Y1 << " of the map)\n";
    out << maphost::DrawMap(map, marks, w);
}

maphost::Window PictureCrop(const TileMap& map, int scale, const std::vector<Point>& points, bool wholeMap) {
    if (wholeMap || points.empty()) {
        CheckPictureSize(map.Width(), map.Height(), scale);
        return {0, 0, map.Width() - 1, map.Height() - 1};
    }
    // Along each axis: the points' extent with a margin of a quarter of it (3 to 32 tiles), at
    // least 24 tiles, when that is at most half of the map; else the whole axis.
    auto axis = [](int lo, int hi, int size, int& a, int& b) {
        const int margin = std::clamp((hi - lo + 1) / 4, 3, 32);
        a = lo - margin, b = hi + margin;
        // A single point at 50 has margin 3 and spans 47 to 53, which is 7 tiles; it grows to 39
        // to 62, which is 24.
        if (b - a + 1 < 24) a -= (24 - (b - a + 1)) / 2, b = a + 23;
        // Past an edge the box is shifted rather than cut, so it keeps its length.
        if (a < 0) b -= a, a = 0;
        if (b > size - 1) a -= b - (size - 1), b = size - 1;
        a = std::max(a, 0);
        if (2 * (b - a + 1) > size) a = 0, b = size - 1;
    };
    // Points off the map are pulled to its nearest edge.
    auto onMap = [](int v, int size) { return std::clamp(v, 0, size - 1); };
    int x0 = onMap(points[0].X, map.Width()), x1 = x0, y0 = onMap(points[0].Y, map.Height()), y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, onMap(p.X, map.Width())), x1 = std::max(x1, onMap(p.X, map.Width()));
        y0 = std::min(y0, onMap(p.Y, map.Height())), y1 = std::max(y1, onMap(p.Y, map.Height()));
    }
    maphost::Window box{};
    axis(x0, x1, map.Width(), box.X0, box.X1);
    axis(y0, y1, map.Height(), box.Y0, box.Y1);
    const bool whole = box.X1 - box.X0 + 1 == map.Width() && box.Y1 - box.Y0 + 1 == map.Height();
    // When even scale 1 is too large for the whole map, the box of the points replaces it. The
    // size check comes after this, so it judges the final box.
    if (whole && LargestScale(map.Width(), map.Height()) == 0) box = maphost::FitWindow(map, points, 0);
    CheckPictureSize(box.X1 - box.X0 + 1, box.Y1 - box.Y0 + 1, scale);
    return box;
}

void SavePicture(std::ostream& out, const std::string& file, const TileMap& map, const PathPicture& picture,
                 int scale) {
    try {
        const PngLayout l = WritePathPng(file, map, picture, scale);
        out << "png: " << file << " (" << l.Width << " x " << l.Height << ")\n";
    } catch (const std::runtime_error& e) {
        // A failed write arrives as a runtime_error and is passed on with the name of the option
        // in front.
        throw UsageError(std::string("--png: ") + e.what());
    }
}

}  // namespace vexalpath
