#include "Commands.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "DefaultMap.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "MapText.h"
#include "Png.h"

namespace vexalpath {

using maphost::MapHost;
using maphost::Point;
using maphost::TileMap;
using VexalPathfinderDll::IVexalPathResultList;

namespace {

constexpr const char* kDirNames[8] = {"north", "north-east", "east", "south-east",
                                      "south", "south-west", "west", "north-west"};
constexpr int32_t kBlockMs = 3600 * 1000;  // long enough to outlast any walk the tool plays

std::string Str(const Point& p) {
    return std::to_string(p.X) + "," + std::to_string(p.Y) + "," + std::to_string(p.Z);
}

std::string Size(const TileMap& map) { return std::to_string(map.Width()) + " x " + std::to_string(map.Height()); }

std::string Ms(std::chrono::steady_clock::duration d) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f ms", std::chrono::duration<double, std::milli>(d).count());
    return buf;
}

void PrintMapLine(std::ostream& out, const TileMap& map) {
    out << "map: " << (map.name.empty() ? "unnamed" : map.name) << " (" << Size(map) << ", "
        << (map.format == maphost::MapFormat::Octile ? "octile" : "vexal-map") << ", climb " << map.climb << ")\n";
}

// "X,Y" or "X,Y,Z" on the map; Z defaults to the tile's lowest floor (0 for a wall).
Point ParsePoint(const TileMap& map, const std::string& text, const std::string& option) {
    std::vector<long> v;
    if (!maphost::ParseCoords(text, v) || v.size() < 2 || v.size() > 3)
        throw UsageError(option + " expects X,Y or X,Y,Z, got '" + text + "'");
    if (!map.Contains(static_cast<int>(v[0]), static_cast<int>(v[1])))
        throw UsageError(option + " " + text + " is off the " + Size(map) + " map");
    Point p{static_cast<int>(v[0]), static_cast<int>(v[1]), 0};
    if (v.size() == 3) {
        if (v[2] < -128 || v[2] > 127) throw UsageError(option + " " + text + ": Z lies in -128..127");
        p.Z = static_cast<int>(v[2]);
    } else {
        const int z = map.LowestFloor(p.X, p.Y);
        p.Z = z == maphost::kNoHeight ? 0 : z;
    }
    return p;
}

Point ResolvePoint(const TileMap& map, const std::string& text, const std::optional<Point>& mark,
                   const std::string& option, const char* what) {
    if (!text.empty()) return ParsePoint(map, text, option);
    if (mark) return *mark;
    throw UsageError(option + " is required: the map marks no " + what);
}

void Draw(std::ostream& out, const TileMap& map, const std::vector<Point>& route, const Point& from, const Point* to) {
    std::vector<maphost::Mark> marks;
    std::vector<Point> all = route;
    all.push_back(from);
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

void WritePng(std::ostream& out, const std::string& file, const TileMap& map, const std::vector<Point>& route,
              const Point& from, const Point* to, int scale) {
    try {
        const PngLayout l = WritePathPng(file, map, route, from, to, scale);
        out << "png: " << file << " (" << l.Width << " x " << l.Height << ")\n";
    } catch (const std::runtime_error& e) {
        throw UsageError(std::string("--png: ") + e.what());
    }
}

}  // namespace

maphost::TileMap LoadMapOption(const std::string& file) {
    if (file.empty()) return maphost::ParseMapText(kDefaultMapText, "embedded map");
    return maphost::LoadMap(file);
}

VexalPathfinderDll::IVexalPathfinderInterface* Pathfinder() { return GetPathfinder(); }

std::string StatusName(int status) {
    if (status > 0) return "found";
    switch (status) {
        case 0: return "already at the goal";
        case -1: return "unreachable";
        case -2: return "refused: distance not in 0..20 or z tolerance not in 0..255";
        case -3: return "refused: too far, more than 1000 tiles apart on an axis";
        case -4: return "refused: longer than 999 points";
        case -10: return "no free node at the start";
        default: return "unknown status";
    }
}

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

PathLength MeasurePath(const Point& start, const std::vector<Point>& points) {
    PathLength l;
    Point prev = start;
    for (const Point& p : points) {
        (p.X != prev.X && p.Y != prev.Y ? l.Diagonal : l.Orthogonal)++;
        prev = p;
    }
    return l;
}

std::string CheckPath(const TileMap& map, const Point& start, const std::vector<Point>& points) {
    Point prev = start;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point& p = points[i];
        const int d = maphost::DirectionOf(p.X - prev.X, p.Y - prev.Y);
        const std::string move = "move " + std::to_string(i + 1) + " (" + Str(prev) + " to " + Str(p) + ")";
        if (d < 0) return move + " is not a step to a neighbour";
        const auto z = map.Step(prev.X, prev.Y, prev.Z, d);
        if (!z) return move + " is not possible on the map";
        if (*z != p.Z) return move + " reaches z " + std::to_string(*z) + " on the map";
        prev = p;
    }
    return "";
}

int RunFind(const GoalOptions& o, std::ostream& out) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    const Point to = ResolvePoint(map, o.to, map.goal, "--to", "goal");
    MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);

    int32_t status = 0;
    const auto t0 = std::chrono::steady_clock::now();
    IVexalPathResultList* list = pf->FindPath(&status, static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                                              static_cast<int8_t>(from.Z), static_cast<uint16_t>(to.X),
                                              static_cast<uint16_t>(to.Y), static_cast<int8_t>(to.Z), o.distance,
                                              o.zTolerance, o.stepFlag, o.turnFlag);
    const auto t1 = std::chrono::steady_clock::now();
    const std::vector<Point> points = TakePoints(list);
    if (list) list->Release();

    PrintMapLine(out, map);
    out << "find: from " << Str(from) << " to " << Str(to) << ", distance " << o.distance << ", z tolerance "
        << o.zTolerance << ", step flag " << o.stepFlag << ", turn flag " << o.turnFlag << "\n";
    out << "status: " << status << " (" << StatusName(status) << ")\n";
    out << "points: " << points.size() << "\n";
    if ((status > 0) != (list != nullptr) || (status > 0 && static_cast<size_t>(status) != points.size()))
        out << "warning: status " << status << " does not match the list returned (" << points.size() << " points)\n";
    if (!points.empty()) {
        const PathLength len = MeasurePath(from, points);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f", len.Value());
        out << "length: " << buf << " (" << len.Orthogonal << " orthogonal, " << len.Diagonal << " diagonal)\n";
        out << "path:";
        for (const Point& p : points) out << ' ' << Str(p);
        out << "\n";
        const std::string problem = CheckPath(map, from, points);
        out << "check: " << (problem.empty() ? "every move is allowed by the map" : "warning: " + problem) << "\n";
    }
    out << "time: " << Ms(t1 - t0) << "\n";
    out << "tile data: " << host.counters.HandedOut << " handed out, " << host.counters.Releases << " released\n";
    if (!o.noDraw) Draw(out, map, points, from, &to);
    if (!o.png.empty()) WritePng(out, o.png, map, points, from, &to, o.scale);
    return status >= 0 ? 0 : 1;
}

int RunWalk(const WalkOptions& o, std::ostream& out) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    const Point to = ResolvePoint(map, o.to, map.goal, "--to", "goal");
    if (o.facing < 0 || o.facing > 7) throw UsageError("--facing lies in 0..7");
    if (o.maxCalls < 1) throw UsageError("--max-calls must be at least 1");
    struct Block {
        Point Tile;
        long Call;
        bool Active;
    };
    std::vector<Block> blocks;
    for (const std::string& b : o.blocks) {
        const size_t at = b.find('@');
        char* end = nullptr;
        const long call = at == std::string::npos ? 1 : std::strtol(b.c_str() + at + 1, &end, 10);
        if (at != std::string::npos && (end == b.c_str() + at + 1 || *end != '\0' || call < 1))
            throw UsageError("--block expects X,Y or X,Y@CALL with CALL at least 1, got '" + b + "'");
        const Point p = ParsePoint(map, b.substr(0, at), "--block");
        blocks.push_back({p, call, false});
    }

    MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    host.walker = {from.X, from.Y, from.Z, static_cast<uint8_t>(o.facing)};
    // The host knows the tiles it declared blocked, so its walker refuses to step onto them.
    host.accept = [&](uint8_t, int direction, bool turnOnly) {
        if (turnOnly) return true;
        const int x = host.walker.X + maphost::kDirDx[direction], y = host.walker.Y + maphost::kDirDy[direction];
        return std::none_of(blocks.begin(), blocks.end(),
                            [&](const Block& b) { return b.Active && b.Tile.X == x && b.Tile.Y == y; });
    };
    std::vector<std::string> requests;
    int steps = 0, turns = 0, refused = 0;
    host.onStep = [&](const MapHost::StepRequest& r) {
        std::string line = r.TurnOnly ? "turn to " : "step ";
        line += std::to_string(r.Direction);
        if (r.Direction >= 0 && r.Direction < 8) line += std::string(" (") + kDirNames[r.Direction] + ")";
        if (!r.TurnOnly) line += " to " + Str({r.After.X, r.After.Y, r.After.Z});
        line += r.Accepted ? ": accepted" : ": refused";
        requests.push_back(line);
        if (!r.Accepted) ++refused;
        else (r.TurnOnly ? turns : steps)++;
    };

    PrintMapLine(out, map);
    const int distance = o.distance < 0 || o.distance > 20 ? 1 : o.distance;
    const int tolerance = o.zTolerance < 0 || o.zTolerance > 255 ? 5 : o.zTolerance;
    out << "walk: from " << Str(from) << " to " << Str(to) << ", distance " << distance << ", z tolerance " << tolerance
        << ", step flag " << o.stepFlag << ", turn flag " << o.turnFlag << ", facing " << o.facing << "\n";
    const bool started = pf->StartWalk(static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                                       static_cast<int8_t>(from.Z), static_cast<uint16_t>(to.X),
                                       static_cast<uint16_t>(to.Y), static_cast<int8_t>(to.Z), o.distance,
                                       o.zTolerance, o.stepFlag, o.turnFlag);
    int32_t count = 0, index = 0;
    IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
    out << "StartWalk: " << (started ? "true" : "false") << ", path of " << count << " points\n";
    auto arrived = [&](const MapHost::Walker& w) {
        return std::abs(w.X - to.X) <= distance && std::abs(w.Y - to.Y) <= distance &&
               (to.Z == -1 || std::abs(w.Z - to.Z) <= tolerance);
    };
    if (!started) {
        // The walk keeps no status; the same query through FindPath says why.
        int32_t status = 0;
        IVexalPathResultList* probe = pf->FindPath(
            &status, static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y), static_cast<int8_t>(from.Z),
            static_cast<uint16_t>(to.X), static_cast<uint16_t>(to.Y), static_cast<int8_t>(to.Z), distance, tolerance,
            o.stepFlag, o.turnFlag);
        if (probe) probe->Release();
        out << "FindPath with the same goal: status " << status << " (" << StatusName(status) << ")\n";
        out << "end: walker at " << Str({from.X, from.Y, from.Z}) << (status == 0 ? ": arrived" : ": no walk") << "\n";
        return status == 0 ? 0 : 1;
    }

    std::vector<Point> route;
    long calls = 0;
    int plans = 0;
    bool capped = true;
    while (calls < o.maxCalls) {
        ++calls;
        for (Block& b : blocks)
            if (b.Call == calls) {
                pf->AddBlockedTile(b.Tile.X, b.Tile.Y, kBlockMs);
                b.Active = true;
                out << "call " << calls << ": blocked " << b.Tile.X << "," << b.Tile.Y << "\n";
            }
        const MapHost::Walker before = host.walker;
        const uint64_t releases = host.counters.Releases;
        requests.clear();
        const bool more = pf->WalkStep(before.X, before.Y, before.Z, before.Facing, o.turnFlag, 0);
        IVexalPathResultList* now = pf->GetWalkPath(&count, &index);
        // Every plan runs a search, and every search releases the tile data it fetched.
        if (host.counters.Releases != releases || now != list) {
            ++plans;
            out << "call " << calls << ": plan from " << Str({before.X, before.Y, before.Z});
            if (now) out << ", " << count << " points\n";
            else out << " failed: no path\n";
        }
        list = now;
        for (const std::string& r : requests) out << "call " << calls << ": " << r << "\n";
        const MapHost::Walker& w = host.walker;
        if (w.X != before.X || w.Y != before.Y || w.Z != before.Z) route.push_back({w.X, w.Y, w.Z});
        if (!more) {
            capped = false;
            break;
        }
    }
    if (!blocks.empty()) pf->ClearBlockedTiles();

    const MapHost::Walker& w = host.walker;
    const bool done = arrived(w);
    out << "end: walker at " << Str({w.X, w.Y, w.Z}) << " facing " << int(w.Facing) << " after " << calls
        << " WalkStep calls: " << steps << " steps, " << turns << " turns, " << refused << " refused, " << plans
        << " plans; " << (capped ? "stopped at --max-calls" : done ? "arrived" : "stopped short of the goal") << "\n";
    if (!o.noDraw) Draw(out, map, route, from, &to);
    if (!o.png.empty()) WritePng(out, o.png, map, route, from, &to, o.scale);
    return done ? 0 : 1;
}

int RunSteps(const StepsOptions& o, std::ostream& out) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    if (o.ring.empty() == o.area.empty()) throw UsageError("steps needs one of --ring INNER,OUTER or --area X1,Y1,X2,Y2");
    std::vector<long> v;
    std::set<std::pair<int, int>> wanted;
    std::string what;
    long inner = 0, outer = 0, x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    if (!o.ring.empty()) {
        if (!maphost::ParseCoords(o.ring, v) || v.size() != 2 || v[0] < 0 || v[1] < 0 || v[0] > v[1])
            throw UsageError("--ring expects INNER,OUTER with 0 <= INNER <= OUTER, got '" + o.ring + "'");
        inner = v[0], outer = v[1];
        if (!map.Contains(static_cast<int>(from.X - outer), static_cast<int>(from.Y - outer)) ||
            !map.Contains(static_cast<int>(from.X + outer), static_cast<int>(from.Y + outer)))
            throw UsageError("--ring " + o.ring + " around " + std::to_string(from.X) + "," + std::to_string(from.Y) +
                             " reaches off the " + Size(map) + " map");
        for (long y = from.Y - outer; y <= from.Y + outer; ++y)
            for (long x = from.X - outer; x <= from.X + outer; ++x)
                if (std::abs(x - from.X) >= inner || std::abs(y - from.Y) >= inner)
                    wanted.insert({static_cast<int>(x), static_cast<int>(y)});
        what = "ring " + std::to_string(inner) + ".." + std::to_string(outer);
    } else {
        if (!maphost::ParseCoords(o.area, v) || v.size() != 4)
            throw UsageError("--area expects X1,Y1,X2,Y2, got '" + o.area + "'");
        x1 = std::min(v[0], v[2]), x2 = std::max(v[0], v[2]), y1 = std::min(v[1], v[3]), y2 = std::max(v[1], v[3]);
        if (!map.Contains(static_cast<int>(x1), static_cast<int>(y1)) ||
            !map.Contains(static_cast<int>(x2), static_cast<int>(y2)))
            throw UsageError("--area " + o.area + " is off the " + Size(map) + " map");
        for (long y = y1; y <= y2; ++y)
            for (long x = x1; x <= x2; ++x) wanted.insert({static_cast<int>(x), static_cast<int>(y)});
        what = "area " + std::to_string(x1) + "," + std::to_string(y1) + ".." + std::to_string(x2) + "," +
               std::to_string(y2);
    }

    MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    const auto t0 = std::chrono::steady_clock::now();
    VexalPathfinderDll::IVexalStepsCounterResultList* list =
        o.ring.empty()
            ? pf->CountStepsInArea(static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                                   static_cast<int8_t>(from.Z), static_cast<uint16_t>(x1), static_cast<uint16_t>(y1), 0,
                                   static_cast<uint16_t>(x2), static_cast<uint16_t>(y2), 0, o.stepFlag, o.turnFlag)
            : pf->CountStepsInRing(static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                                   static_cast<int8_t>(from.Z), static_cast<uint16_t>(inner),
                                   static_cast<uint16_t>(outer), o.stepFlag, o.turnFlag);
    const auto t1 = std::chrono::steady_clock::now();
    std::map<std::pair<int, int>, int> steps;
    std::vector<HeatTile> heat;
    std::vector<std::string> warnings;
    if (list) {
        const int n = list->GetCount();
        for (int i = 0; i < n; ++i) {
            const VexalPathfinderDll::StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
            // The record is packed: copy its fields before binding references to them.
            const int x = e->X, y = e->Y;
            const int32_t s = e->Steps;
            const std::pair<int, int> tile{x, y};
            if (!wanted.count(tile))
                warnings.push_back("record for " + std::to_string(tile.first) + "," + std::to_string(tile.second) +
                                   " outside the " + what);
            else if (!steps.emplace(tile, s).second)
                warnings.push_back("two records for " + std::to_string(tile.first) + "," + std::to_string(tile.second));
            heat.push_back({tile.first, tile.second, s});
        }
        list->Release();
    }
    PrintMapLine(out, map);
    int reached = 0, unreachable = 0, most = 0;
    for (const auto& [tile, s] : steps) {
        (s < 0 ? unreachable : reached)++;
        most = std::max(most, s);
    }
    out << "steps: from " << Str(from) << ", " << what << ": " << heat.size() << " tiles, " << reached << " reached, "
        << unreachable << " unreachable, most " << most << " steps, " << Ms(t1 - t0) << "\n";
    if (!list) out << "warning: the pathfinder returned no list\n";
    if (list && steps.size() != wanted.size())
        warnings.push_back(std::to_string(wanted.size() - std::min(wanted.size(), steps.size())) +
                           " tiles of the " + what + " have no record");
    for (const std::string& w : warnings) out << "warning: " << w << "\n";

    // The grid: one column per x of the set, '-' unreachable, blank outside the set.
    int gx0 = map.Width(), gy0 = map.Height(), gx1 = -1, gy1 = -1;
    for (const auto& t : wanted) {
        gx0 = std::min(gx0, t.first), gx1 = std::max(gx1, t.first);
        gy0 = std::min(gy0, t.second), gy1 = std::max(gy1, t.second);
    }
    const int cell = static_cast<int>(std::max({std::to_string(most).size(), std::to_string(gx1).size(), size_t(2)})) + 1;
    const int label = static_cast<int>(std::max(std::to_string(gy1).size(), size_t(3)));
    char buf[32];
    std::string line(static_cast<size_t>(label), ' ');
    for (int x = gx0; x <= gx1; ++x) {
        std::snprintf(buf, sizeof buf, "%*d", cell, x);
        line += buf;
    }
    out << line << "\n";
    for (int y = gy0; y <= gy1; ++y) {
        std::snprintf(buf, sizeof buf, "%*d", label, y);
        line = buf;
        for (int x = gx0; x <= gx1; ++x) {
            const auto it = steps.find({x, y});
            const std::string v2 = it == steps.end() ? "" : it->second < 0 ? "-" : std::to_string(it->second);
            std::snprintf(buf, sizeof buf, "%*s", cell, v2.c_str());
            line += buf;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
    if (!o.png.empty()) {
        try {
            const PngLayout l = WriteHeatPng(o.png, map, heat, from, o.scale);
            out << "png: " << o.png << " (" << l.Width << " x " << l.Height << ")\n";
        } catch (const std::runtime_error& e) {
            throw UsageError(std::string("--png: ") + e.what());
        }
    }
    return list ? 0 : 1;
}

}  // namespace vexalpath
