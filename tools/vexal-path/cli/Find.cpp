// vexal-path find: one FindPath query, its diagnosis, and the map with the path.
#include <chrono>
#include <cstdio>
#include <ostream>

#include "MapHost.h"
#include "cli/Commands.h"
#include "common/Diagnose.h"
#include "common/Path.h"
#include "common/Picture.h"
#include "common/Png.h"

namespace vexalpath {

using maphost::MapHost;
using maphost::Point;
using maphost::TileMap;
using VexalPathfinderDll::IVexalPathResultList;

namespace {

// What a finished search leaves for the picture. RunFind fills it by position, so the order of the
// members must match its braces. Window is empty when the two points are more than 1000 tiles
// apart.
struct FindAnswer {
    Point From, To;
    int32_t Status;
    std::string Name;
    std::optional<maphost::SearchWindow> Window;
};

// The picture of a find: the path, the window, and with --touched the tiles the search asked about.
void SaveFindPicture(std::ostream& out, const GoalOptions& o, const TileMap& map, const FindAnswer& a,
                     const std::vector<Point>& points, const std::vector<uint8_t>& asked) {
    const Point &from = a.From, &to = a.To;
    const int32_t status = a.Status;
    const std::string& name = a.Name;
    const auto& window = a.Window;
    const PathLength len = MeasurePath(from, points);
    // Every point the crop has to hold goes into this list. The start and goal are added on their
    // own, because an unsuccessful search leaves the route empty.
    std::vector<Point> all = points, touched;
    all.push_back(from);
    all.push_back(to);
    if (status == VexalPathfinderDll::kPathUnreachable && window) {  // the window may be why: keep it in view
        // The window covers X0 to X0 + Side - 1, so these two corners lie one tile outside it and
        // its edge stays in view: with X0 10 and Side 5 the tiles are 10 to 14, and 9 and 15 are
        // added.
        all.push_back({window->X0 - 1, window->Y0 - 1, 0});
        all.push_back({window->X0 + window->Side, window->Y0 + window->Side, 0});
    }
    // The flags lie row by row, so the column is the remainder and the row the quotient: on a map
    // 100 wide, index 205 is tile 5,2. Without --touched the vector is empty and the loop does
    // nothing.
    for (size_t i = 0; i < asked.size(); ++i)
        if (asked[i]) {
            const Point p{static_cast<int>(i % static_cast<size_t>(map.Width())),
                          static_cast<int>(i / static_cast<size_t>(map.Width())), 0};
            touched.push_back(p);
            all.push_back(p);
        }
    if (o.touched) out << "asked about: " << Plural(static_cast<long>(touched.size()), "tile") << "\n";
    PathPicture pic{};
    pic.Crop = PictureCrop(map, o.scale, all, o.wholeMap);
    pic.Route = points;
    pic.Start = from;
    pic.Goal = to;
    pic.Window = window;
    // The list is moved away here, so its size has to be printed before this point.
    pic.Touched = std::move(touched);
    char length[32];
    std::snprintf(length, sizeof length, "%.2f", len.Octile());
    pic.Caption = "find " + Str(from) + " -> " + Str(to) + ": status " + std::to_string(status) + " " + name + ", " +
                  Plural(static_cast<long>(points.size()), "point") +
                  (points.empty() ? std::string() : std::string(", length ") + length);
    SavePicture(out, o.png, map, pic, o.scale);
}

}  // namespace

// Checks the options, searches once to warm up and once timed, then reports and draws the second
// answer. Bad input leaves as an exception instead of a return value.
int RunFind(const GoalOptions& o, std::ostream& out) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    const Point to = ResolvePoint(map, o.to, map.goal, "--to", "goal");
    if (!o.png.empty()) {  // refuses a file or a scale that cannot be, before the search
        CheckWritable(o.png, "--png");
        // The crop is dropped, since the call is here for its checks alone. SaveFindPicture works
        // it out again once the route and the touched tiles are known.
        PictureCrop(map, o.scale, {from, to}, o.wholeMap);
    }
    if (o.touched && o.png.empty()) throw UsageError("--touched shades tiles in the picture: it needs --png FILE");
    PrintMapLine(out, map);
    out << "find: from " << Str(from) << " to " << Str(to) << ", distance " << o.distance << ", z tolerance "
        << o.zTolerance << ", step flag " << o.stepFlag << ", turn flag " << o.turnFlag << "\n";
    for (const std::string& note : PointNotes(map, from, to, o.zTolerance)) out << "note: " << note << "\n";
    const auto window = maphost::SearchWindowFor(from.X, from.Y, to.X, to.Y);
    out << "search window: " << (window ? WindowText(*window) : "none, more than 1000 tiles apart") << "\n";

    MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    std::vector<uint8_t> asked;  // per tile: the search asked about it
    if (o.touched) asked.assign(map.Tiles().size(), 0);
    // Both searches go through this one lambda, so the untimed one prepares exactly the query that
    // is timed.
    auto search = [&](int32_t& status) {
        return FindBetween(pf, from, to, o.distance, o.zTolerance, o.stepFlag, o.turnFlag, &status);
    };
    int32_t status = 0;
    // The first search of a process lays out the search grid, twenty times the search itself on
    // a short query: search once untimed, so that the time shown is the query's own.
    if (IVexalPathResultList* first = search(status)) first->Release();
    // Clears what the untimed search counted, so that the tile data line below speaks of the timed
    // search alone. The hook is set after that search for the same reason.
    host.counters = {};
    if (o.touched)
        host.onTileData = [&](int x, int y) {
            // A search near the border can ask about tiles off the map, which have no place in the
            // vector.
            if (map.Contains(x, y)) asked[map.Index(x, y)] = 1;
        };
    const auto t0 = std::chrono::steady_clock::now();
    IVexalPathResultList* list = search(status);
    const auto t1 = std::chrono::steady_clock::now();
    // The hook refers to asked, which is declared after host and so is destroyed before it.
    // Clearing the hook keeps host from holding a reference to a vector that is gone.
    host.onTileData = nullptr;
    // The points are read out before the list is released, and everything below works on this
    // copy. The list may be null here.
    const std::vector<Point> points = TakePoints(list);
    if (list) list->Release();

    Diagnosis diagnosis(map);
    const Query query{from, to, o.distance, o.zTolerance};
    const std::string name = diagnosis.Describe(query, status, diagnosis.Classify(query, status));
    out << "status: " << status << " (" << name << ")\n";
    out << "points: " << points.size() << "\n";
    // A positive status is the number of points and comes with a list; any other status comes with
    // none. Status 5 with a list of 4 points gets the warning, and so does status 0 with a list.
    if ((status > 0) != (list != nullptr) || (status > 0 && static_cast<size_t>(status) != points.size()))
        out << "warning: status " << status << " does not match the list returned (" << points.size() << " points)\n";
    const PathLength len = MeasurePath(from, points);
    if (!points.empty()) {
        out << "length: " << LengthText(len) << "\n";
        out << "path:";
        for (const Point& p : points) out << ' ' << Str(p);
        out << "\n";
        const std::string problem = CheckPath(map, from, points);
        out << "check: " << (problem.empty() ? "every move is allowed by the map" : "warning: " + problem) << "\n";
    }
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f ms", std::chrono::duration<double, std::milli>(t1 - t0).count());
    out << "time: " << ms << "\n";
    out << "tile data: " << host.counters.HandedOut << " handed out, " << host.counters.Releases << " released\n";
    if (!o.noDraw) DrawText(out, map, points, from, &to, {});
    if (!o.png.empty()) SaveFindPicture(out, o, map, {from, to, status, name, window}, points, asked);
    // The exit status follows the pathfinder's status alone: a warning from the list or path check
    // above does not change it.
    return status >= VexalPathfinderDll::kPathAtGoal ? 0 : 1;
}

}  // namespace vexalpath
