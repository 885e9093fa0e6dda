// Helpers shared by the commands (points, lengths, drawings, status names) and vexal-path find.
#include "Commands.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <ostream>

#include "DefaultMap.h"
#include "Diagnose.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "MapText.h"
#include "Png.h"

namespace vexalpath {

using maphost::MapHost;
using maphost::Point;
using maphost::TileMap;
using VexalPathfinderDll::IVexalPathResultList;

// Only a count of exactly 1 takes the singular, so Plural(0, "tile") gives "0 tiles". An empty
// plural means that the singular gets an "s".
std::string Plural(long n, const std::string& singular, const std::string& plural) {
    return std::to_string(n) + " " + (n == 1 ? singular : plural.empty() ? singular + "s" : plural);
}

std::string Str(const Point& p) { return std::to_string(p.X) + "," + std::to_string(p.Y) + "," + std::to_string(p.Z); }

std::string Size(const TileMap& map) { return std::to_string(map.Width()) + " x " + std::to_string(map.Height()); }

void PrintMapLine(std::ostream& out, const TileMap& map) {
    out << "map: " << (map.name.empty() ? "unnamed" : map.name) << " (" << Size(map) << ", "
        << (map.format == maphost::MapFormat::Octile ? "octile" : "vexal-map") << ", climb " << map.climb << ")\n";
}

// Checks run in this order: the count of numbers, the tile, then Z. The values stay long until
// their range is known, so the casts to int lose nothing, and LowestFloor is asked only about a
// tile on the map.
Point ParsePoint(const TileMap& map, const std::string& text, const std::string& option) {
    std::vector<long> v;
    if (!maphost::ParseInts(text, v) || v.size() < 2 || v.size() > 3)
        throw UsageError(option + " expects X,Y or X,Y,Z, got '" + maphost::Escape(text) + "'");
    if (v[0] < 0 || v[1] < 0 || v[0] >= map.Width() || v[1] >= map.Height())
        throw UsageError(option + " " + text + " is off the " + Size(map) + " map");
    Point p{static_cast<int>(v[0]), static_cast<int>(v[1]), 0};
    if (v.size() == 3) {
        // The range is that of int8_t, the type RunFind casts Z to for FindPath. A typed Z is not
        // compared with the floors of the tile.
        if (v[2] < -128 || v[2] > 127) throw UsageError(option + " " + text + ": Z lies in -128..127");
        p.Z = static_cast<int>(v[2]);
    } else {
        const int z = map.LowestFloor(p.X, p.Y);
        // kNoHeight stands for a tile without a floor and must not get out as a height, so 0
        // replaces it.
        p.Z = z == maphost::kNoHeight ? 0 : z;
    }
    return p;
}

// Text given by the user wins over the map's mark. A mark is returned as the map holds it, without
// passing through ParsePoint. With neither, the error names both the option and the missing mark.
Point ResolvePoint(const TileMap& map, const std::string& text, const std::optional<Point>& mark,
                   const std::string& option, const char* what) {
    if (!text.empty()) return ParsePoint(map, text, option);
    if (mark) return *mark;
    throw UsageError(option + " is required: the map marks no " + what);
}

void DrawText(std::ostream& out, const TileMap& map, const std::vector<Point>& route, const Point& from,
              const Point* to, const std::vector<Point>& blocked) {
    std::vector<maphost::Mark> marks;
    // These are the points the window is fitted to: the route, the start and the goal if there is
    // one. Blocked tiles get a mark but do not widen the window.
    std::vector<Point> all = route;
    all.push_back(from);
    for (const Point& b : blocked) marks.push_back({b.X, b.Y, 'X'});
    for (const Point& p : route) marks.push_back({p.X, p.Y, '*'});
    marks.push_back({from.X, from.Y, 'S'});
    if (to) {
        marks.push_back({to->X, to->Y, 'G'});
        all.push_back(*to);
    }
    const maphost::Window w = maphost::FitWindow(map, all, 100);
    // Window bounds are inclusive, hence the + 1: X0 = 0 and X1 = 99 make 100 columns. The range
    // is printed only when the window leaves out part of the map, so that the reader can place the
    // drawing.
    if (w.X1 - w.X0 + 1 != map.Width() || w.Y1 - w.Y0 + 1 != map.Height())
        out << "(x " << w.X0 << ".." << w.X1 << ", y " << w.Y0 << ".." << w.Y1 << " of the map)\n";
    out << maphost::DrawMap(map, marks, w);
}

// Both returns pass through CheckPictureSize with the size really chosen, so a caller may use this
// function just for its check and drop the result, as RunFind does before its search.
maphost::Window PictureCrop(const TileMap& map, int scale, const std::vector<Point>& points, bool wholeMap) {
    if (wholeMap || points.empty()) {
        CheckPictureSize(map.Width(), map.Height(), scale);
        return {0, 0, map.Width() - 1, map.Height() - 1};
    }
    // Along each axis: the points' extent with a margin of a quarter of it (3 to 32 tiles), at
    // least 24 tiles, when that is at most half of the map; else the whole axis.
    auto axis = [](int lo, int hi, int size, int& a, int& b) {
        // An extent of 40 tiles gets a margin of 10 on each side, one of 8 is raised from 2 to 3,
        // and one of 200 is cut from 50 to 32.
        const int margin = std::clamp((hi - lo + 1) / 4, 3, 32);
        a = lo - margin, b = hi + margin;
        // A single point at 50 on an axis of 100 gives 47..53, which is 7 tiles; a moves down by
        // (24 - 7) / 2 = 8 to 39 and b becomes 62, which is 24 tiles.
        if (b - a + 1 < 24) a -= (24 - (b - a + 1)) / 2, b = a + 23;
        // A range that sticks out is shifted, not cut, so it keeps its width: -9..14 becomes
        // 0..23. The next line does the same at the far end.
        if (a < 0) b -= a, a = 0;
        if (b > size - 1) a -= b - (size - 1), b = size - 1;
        // A range wider than the axis goes below 0 when it is shifted back from the far end: 0..23
        // on 10 tiles becomes -14..9, and this makes it 0..9.
        a = std::max(a, 0);
        // 24 tiles stay cropped on an axis of 48 but give way to the whole axis on one of 40,
        // since 48 > 40.
        if (2 * (b - a + 1) > size) a = 0, b = size - 1;
    };
    // Points may lie off the map: RunFind passes corners just outside the search window. Clamping
    // them keeps the extent within the axis.
    auto onMap = [](int v, int size) { return std::clamp(v, 0, size - 1); };
    // Reading points[0] relies on the early return above for an empty list.
    int x0 = onMap(points[0].X, map.Width()), x1 = x0, y0 = onMap(points[0].Y, map.Height()), y1 = y0;
    for (const Point& p : points) {
        x0 = std::min(x0, onMap(p.X, map.Width())), x1 = std::max(x1, onMap(p.X, map.Width()));
        y0 = std::min(y0, onMap(p.Y, map.Height())), y1 = std::max(y1, onMap(p.Y, map.Height()));
    }
    maphost::Window box{};
    axis(x0, x1, map.Width(), box.X0, box.X1);
    axis(y0, y1, map.Height(), box.Y0, box.Y1);
    const bool whole = box.X1 - box.X0 + 1 == map.Width() && box.Y1 - box.Y0 + 1 == map.Height();
    // This applies only when both axes grew to the full map. A crop that is whole along one axis
    // alone keeps its box and is left to the size check below.
    if (whole && LargestScale(map.Width(), map.Height()) == 0) box = maphost::FitWindow(map, points, 0);
    CheckPictureSize(box.X1 - box.X0 + 1, box.Y1 - box.Y0 + 1, scale);
    return box;
}

// The "png:" line is printed only once the file is written. A runtime_error from the writer
// becomes a UsageError that names the option, so the command ends with status 2 like other bad
// input.
void SavePicture(std::ostream& out, const std::string& file, const TileMap& map, const PathPicture& picture,
                 int scale) {
    try {
        const PngLayout l = WritePathPng(file, map, picture, scale);
        out << "png: " << file << " (" << l.Width << " x " << l.Height << ")\n";
    } catch (const std::runtime_error& e) {
        throw UsageError(std::string("--png: ") + e.what());
    }
}

void CheckWritable(const std::string& file, const std::string& option) {
    namespace fs = std::filesystem;
    const std::string head = option + ": cannot write '" + maphost::Escape(file) + "': ";
    // The overloads taking an error code return false on failure instead of throwing, so a path
    // that cannot be examined ends in one of the messages below.
    std::error_code ec;
    if (file.empty()) throw UsageError(option + ": the file name is empty");
    if (fs::is_directory(file, ec)) throw UsageError(head + "it is a folder");
    const fs::path parent = fs::path(file).parent_path();
    // A bare file name such as "out.png" has an empty parent path; "." stands for the current
    // folder, because an empty path would not test as a directory.
    const std::string folder = parent.empty() ? "." : parent.string();
    if (!fs::is_directory(folder, ec))
        throw UsageError(head + "the folder '" + maphost::Escape(folder) + "' does not exist");
    // The folder must be writable in each case, and a file that already exists must be writable
    // too. A missing file is no error, as it is still to be created.
    if (access(folder.c_str(), W_OK) != 0 || (fs::exists(file, ec) && access(file.c_str(), W_OK) != 0))
        throw UsageError(head + "permission denied");
}

// An empty name selects the map compiled into the program, which is parsed anew on each call. The
// caller gets the map by value.
maphost::TileMap LoadMapOption(const std::string& file) {
    if (file.empty()) return maphost::ParseMapText(kDefaultMapText, "embedded map");
    return maphost::LoadMap(file);
}

// The pointer is passed on as GetPathfinder returns it. RunFind does not release it, unlike the
// result list of a search.
VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder() { return GetPathfinder(); }

// Any positive status is a found path, and RunFind expects it to equal the number of points. That
// test comes first, so the switch sees only zero and negative values; a code without a case here
// ends as "unknown status".
std::string StatusName(int status) {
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

// Copies the points out so that they outlive the list. The list is not released here: that stays
// with the caller, after this call. A null list gives no points.
std::vector<Point> TakePoints(IVexalPathResultList* list) {
    std::vector<Point> points;
    if (!list) return points;
    const int n = list->GetCount();
    for (int i = 0; i < n; ++i) {
        const VexalPathfinderDll::PathPoint* p = list->GetItem(static_cast<uint32_t>(i));
        points.push_back({p->X, p->Y, p->Z});
    }
    return points;
}

// The route does not contain its start, so the first move is counted from start to points[0]. Each
// point counts as one move, whatever its distance, diagonal when both X and Y change. From 0,0
// through 1,1 to 2,1 that is one diagonal and one orthogonal step: Value() 2.4, Octile() about
// 2.4142.
PathLength MeasurePath(const Point& start, const std::vector<Point>& points) {
    PathLength l;
    Point prev = start;
    for (const Point& p : points) {
        (p.X != prev.X && p.Y != prev.Y ? l.Diagonal : l.Orthogonal)++;
        prev = p;
    }
    return l;
}

// Replays the route on the map from the start. Each move must lead to a neighbour, be allowed by
// Step from the height reached so far, and end at the height the route states.
std::string CheckPath(const TileMap& map, const Point& start, const std::vector<Point>& points) {
    Point prev = start;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const int d = maphost::DirectionOf(p.X - prev.X, p.Y - prev.Y);
        // Moves are numbered from 1: move 1 leads from the start to points[0].
        const std::string move = "move " + std::to_string(i + 1) + " (" + Str(prev) + " to " + Str(p) + ")";
        if (d < 0) return move + " is not a step to a neighbour";
        const auto z = map.Step(prev.X, prev.Y, prev.Z, d);
        if (!z) return move + " is not possible on the map";
        // Comparing heights after each move matters on tiles with several floors: the next Step
        // starts from p.Z, so a wrong floor has to be caught here and not carried on.
        if (*z != p.Z) return move + " reaches z " + std::to_string(*z) + " on the map";
        prev = p;
    }
    return "";
}

// Three orthogonal steps and two diagonals give "5.8284 (5.8 at 1.4 per diagonal; 3 orthogonal
// steps, 2 diagonals)". The bracket opened in the buffer is closed by the return below.
std::string LengthText(const PathLength& len) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%.4f (%.1f at 1.4 per diagonal; ", len.Octile(), len.Value());
    return buf + Plural(len.Orthogonal, "orthogonal step") + ", " + Plural(len.Diagonal, "diagonal") + ")";
}

// Options and points are checked before the first line of output, so bad input there leaves
// nothing half printed. Then come the search, its report, the text drawing and last the picture,
// which can still throw UsageError.
int RunFind(const GoalOptions& o, std::ostream& out) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    const Point to = ResolvePoint(map, o.to, map.goal, "--to", "goal");
    if (!o.png.empty()) {  // refuses a file or a scale that cannot be, before the search
        CheckWritable(o.png, "--png");
        // Called for its size check alone. Only the two ends are known yet; the crop is worked out
        // again after the search, when the route may have made it larger.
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
    if (o.touched) {
        // One byte per tile, in the order of map.Index. Without --touched the vector stays empty,
        // and the loop that collects the shaded tiles further down does nothing.
        asked.assign(map.Tiles().size(), 0);
        // The lambda holds asked and map by reference. Contains guards the index against
        // coordinates off the map, and a tile asked about repeatedly still counts once.
        host.onTileData = [&](int x, int y) {
            if (map.Contains(x, y)) asked[map.Index(x, y)] = 1;
        };
    }
    int32_t status = 0;
    // A steady clock does not jump when the system time is set. The span covers FindPath with the
    // callbacks it makes, but not the copying of the points.
    const auto t0 = std::chrono::steady_clock::now();
    IVexalPathResultList* list =
        pf->FindPath(&status, static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y), static_cast<int8_t>(from.Z),
                     static_cast<uint16_t>(to.X), static_cast<uint16_t>(to.Y), static_cast<int8_t>(to.Z), o.distance,
                     o.zTolerance, o.stepFlag, o.turnFlag);
    const auto t1 = std::chrono::steady_clock::now();
    // The hook is removed as soon as the search is over, so nothing later can change the record of
    // what it asked.
    host.onTileData = nullptr;
    // The points must be copied before Release. After that, list is only compared with null and
    // not read again.
    const std::vector<Point> points = TakePoints(list);
    if (list) list->Release();

    Diagnosis diagnosis(map);
    const Query query{from, to, o.distance, o.zTolerance};
    const std::string name = diagnosis.Describe(query, status, diagnosis.Classify(query, status));
    out << "status: " << status << " (" << name << ")\n";
    out << "points: " << points.size() << "\n";
    // A list must come exactly with a positive status, and that status must equal its length:
    // status 5 with 4 points is reported. The warning does not change the exit status.
    if ((status > 0) != (list != nullptr) || (status > 0 && static_cast<size_t>(status) != points.size()))
        out << "warning: status " << status << " does not match the list returned (" << points.size() << " points)\n";
    const PathLength len = MeasurePath(from, points);
    if (!points.empty()) {
        out << "length: " << LengthText(len) << "\n";
        out << "path:";
        for (const Point& p : points) out << ' ' << Str(p);
        out << "\n";
        // An independent check of the result against the map. A problem is printed but leaves the
        // exit status as the pathfinder's answer sets it.
        const std::string problem = CheckPath(map, from, points);
        out << "check: " << (problem.empty() ? "every move is allowed by the map" : "warning: " + problem) << "\n";
    }
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f ms", std::chrono::duration<double, std::milli>(t1 - t0).count());
    out << "time: " << ms << "\n";
    out << "tile data: " << host.counters.HandedOut << " handed out, " << host.counters.Releases << " released\n";
    if (!o.noDraw) DrawText(out, map, points, from, &to, {});
    if (!o.png.empty()) {
        // all only decides the crop; the route drawn is points alone.
        std::vector<Point> all = points, touched;
        all.push_back(from);
        all.push_back(to);
        if (status == VexalPathfinderDll::kPathUnreachable && window) {  // the window may be why: keep it in view
            // Both corners lie one tile outside the window, so its border falls inside the crop:
            // X0 = 10 with Side = 64 covers 10..73 and gives 9 and 74. PictureCrop clamps corners
            // that are off the map.
            all.push_back({window->X0 - 1, window->Y0 - 1, 0});
            all.push_back({window->X0 + window->Side, window->Y0 + window->Side, 0});
        }
        for (size_t i = 0; i < asked.size(); ++i)
            if (asked[i]) {
                // Turns the row by row index back into a tile: on a map 50 wide, 123 is x 23, y 2.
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
        // touched is empty after the move, so its size is printed above, before this line.
        pic.Touched = std::move(touched);
        char length[32];
        std::snprintf(length, sizeof length, "%.2f", len.Octile());
        pic.Caption = "find " + Str(from) + " -> " + Str(to) + ": status " + std::to_string(status) + " " + name +
                      ", " + Plural(static_cast<long>(points.size()), "point") +
                      (points.empty() ? std::string() : std::string(", length ") + length);
        SavePicture(out, o.png, map, pic, o.scale);
    }
    // Already being at the goal counts as success, like any positive status. The comparison relies
    // on the codes for failure and refusal being lower than kPathAtGoal.
    return status >= VexalPathfinderDll::kPathAtGoal ? 0 : 1;
}

}  // namespace vexalpath
