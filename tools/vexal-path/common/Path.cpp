// A path's points, length and check against the map.
#include "common/Path.h"

#include <cstdio>

#include "common/Tool.h"

namespace vexalpath {

using maphost::Point;
using maphost::TileMap;
using VexalPathfinderDll::IVexalPathfinderInterface;
using VexalPathfinderDll::IVexalPathResultList;

// Takes a path from the library into the tool's own points, then measures it and checks it against
// the map. FindBetween runs the search and TakePoints copies the result list. MeasurePath and
// CheckPath walk the copy from a separate start point, since the first move leads from there to
// the first entry.
IVexalPathResultList* FindBetween(IVexalPathfinderInterface* pf, const Point& from, const Point& to, int32_t distance,
                                  int32_t zTolerance, uint8_t stepFlag, uint8_t turnFlag, int32_t* status) {
    return pf->FindPath(status, static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                        static_cast<int8_t>(from.Z), static_cast<uint16_t>(to.X), static_cast<uint16_t>(to.Y),
                        static_cast<int8_t>(to.Z), distance, zTolerance, stepFlag, turnFlag);
}

std::vector<Point> TakePoints(IVexalPathResultList* list) {
    std::vector<Point> points;
    // A null list gives an empty path. The list is only read here and not released.
    if (!list) return points;
    const int n = list->GetCount();
    for (int i = 0; i < n; ++i) {
        const VexalPathfinderDll::PathPoint* p = list->GetItem(static_cast<uint32_t>(i));
        points.push_back({p->X, p->Y, p->Z});
    }
    return points;
}

PathLength MeasurePath(const Point& start, const std::vector<Point>& points) {
    PathLength l;
    Point prev = start;
    for (const Point& p : points) {
        (p.X != prev.X && p.Y != prev.Y ? l.Diagonal : l.Orthogonal)++;
        prev = p;
    }
    return l;
}

std::string CheckPath(const TileMap& map, const Point& start, const std::vector<Point>& points,
                      const maphost::TileOverrides* overrides) {
    Point prev = start;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const int d = maphost::DirectionOf(p.X - prev.X, p.Y - prev.Y);
        const std::string move = "move " + std::to_string(i + 1) + " (" + Str(prev) + " to " + Str(p) + ")";
        if (d < 0) return move + " is not a step to a neighbour";
        // Steps from the height of the previous point, which tells a bridge deck from the road
        // below it. The height reached must then match the path's own.
        const auto z = map.Step(prev.X, prev.Y, prev.Z, d, overrides);
        if (!z) return move + " is not possible on the map";
        if (*z != p.Z) return move + " reaches z " + std::to_string(*z) + " on the map";
        prev = p;
    }
    return "";
}

std::string LengthText(const PathLength& len) {
    char buf[96];
    // With 3 orthogonal and 2 diagonal steps this prints 5.8284 and 5.8.
    std::snprintf(buf, sizeof buf, "%.4f (%.1f at 1.4 per diagonal; ", len.Octile(), len.Value());
    return buf + Plural(len.Orthogonal, "orthogonal step") + ", " + Plural(len.Diagonal, "diagonal") + ")";
}

}  // namespace vexalpath
