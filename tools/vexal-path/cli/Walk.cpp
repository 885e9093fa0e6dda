// vexal-path walk: StartWalk and WalkStep played as a host, request by request.
#include <algorithm>
#include <ostream>

#include "cli/Commands.h"
#include "common/Path.h"
#include "common/Picture.h"
#include "common/Diagnose.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "common/Png.h"

namespace vexalpath {

using maphost::MapHost;
using maphost::Point;
using maphost::TileMap;
using VexalPathfinderDll::IVexalPathResultList;

namespace {

constexpr const char* kDirNames[8] = {"north", "north-east", "east", "south-east",
                                      "south", "south-west", "west", "north-west"};
constexpr int32_t kBlockMs = 3600 * 1000;  // long enough to outlast any walk the tool plays

struct Block {
    Point Tile;
    long Call;
    bool Active;
};

Block ParseBlock(const TileMap& map, const std::string& b) {
    const std::string format = "--block expects X,Y or X,Y@CALL with CALL at least 1, got '" + maphost::Escape(b) + "'";
    const size_t at = b.find('@');
    long call = 1;
    if (at != std::string::npos) {
        std::vector<long> c;
        if (!maphost::ParseInts(b.substr(at + 1), c) || c.size() != 1 || c[0] < 1) throw UsageError(format);
        call = c[0];
    }
    std::vector<long> v;
    if (!maphost::ParseInts(b.substr(0, at), v) || v.size() != 2) throw UsageError(format);
    return {ParsePoint(map, b.substr(0, at), "--block"), call, false};
}

}  // namespace

int RunWalk(const WalkOptions& o, std::ostream& out) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    const Point to = ResolvePoint(map, o.to, map.goal, "--to", "goal");
    if (o.facing < 0 || o.facing > 7) throw UsageError("--facing lies in 0..7");
    if (o.maxCalls < 1) throw UsageError("--max-calls must be at least 1");
    std::vector<Block> blocks;
    for (const std::string& b : o.blocks) blocks.push_back(ParseBlock(map, b));
    if (!o.png.empty()) {
        CheckWritable(o.png, "--png");
        PictureCrop(map, o.scale, {from, to}, o.wholeMap);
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
        if (!r.Accepted)
            ++refused;
        else
            (r.TurnOnly ? turns : steps)++;
    };

    PrintMapLine(out, map);
    const int distance = o.distance < 0 || o.distance > 20 ? 1 : o.distance;
    const int tolerance = o.zTolerance < 0 || o.zTolerance > 255 ? 5 : o.zTolerance;
    out << "walk: from " << Str(from) << " to " << Str(to) << ", distance " << distance << ", z tolerance " << tolerance
        << ", step flag " << o.stepFlag << ", turn flag " << o.turnFlag << ", facing " << o.facing << "\n";
    for (const std::string& note : PointNotes(map, from, to, tolerance)) out << "note: " << note << "\n";
    const bool started =
        pf->StartWalk(static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y), static_cast<int8_t>(from.Z),
                      static_cast<uint16_t>(to.X), static_cast<uint16_t>(to.Y), static_cast<int8_t>(to.Z), o.distance,
                      o.zTolerance, o.stepFlag, o.turnFlag);
    int32_t count = 0, index = 0;
    IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
    out << "StartWalk: " << (started ? "true" : "false") << ", path of " << Plural(count, "point") << "\n";
    auto arrived = [&](const MapHost::Walker& w) {
        return std::abs(w.X - to.X) <= distance && std::abs(w.Y - to.Y) <= distance &&
               (to.Z == -1 || std::abs(w.Z - to.Z) <= tolerance);
    };
    // The walk keeps no status; the same query through FindPath says why it has no path, judged on
    // the map with the host's blocked tiles as walls.
    auto why = [&](const Point& at, const std::string& what) {
        int32_t status = 0;
        IVexalPathResultList* probe =
            pf->FindPath(&status, static_cast<uint16_t>(at.X), static_cast<uint16_t>(at.Y), static_cast<int8_t>(at.Z),
                         static_cast<uint16_t>(to.X), static_cast<uint16_t>(to.Y), static_cast<int8_t>(to.Z), distance,
                         tolerance, o.stepFlag, o.turnFlag);
        if (probe) probe->Release();
        TileMap seen = map;
        for (const Block& b : blocks)
            if (b.Active) seen.SetWall(b.Tile.X, b.Tile.Y);
        Diagnosis diagnosis(seen);
        const Query q{at, to, distance, tolerance};
        out << "FindPath " << what << " with the same goal: status " << status << " ("
            << diagnosis.Describe(q, status, diagnosis.Classify(q, status)) << ")\n";
        return status;
    };
    if (!started) {
        const int32_t status = why(from, "from the start");
        const bool there = status == VexalPathfinderDll::kPathAtGoal;
        out << "end: walker at " << Str({from.X, from.Y, from.Z}) << (there ? ": arrived" : ": no walk") << "\n";
        return there ? 0 : 1;
    }

    std::vector<Point> route, replans;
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
            if (++plans > 1) replans.push_back({before.X, before.Y, before.Z});
            out << "call " << calls << ": plan from " << Str({before.X, before.Y, before.Z});
            if (now)
                out << ", " << Plural(count, "point") << "\n";
            else
                out << " failed: no path\n";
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
    const MapHost::Walker& w = host.walker;
    const bool done = arrived(w);
    const std::string verdict = capped ? "stopped at --max-calls" : done ? "arrived" : "stopped short of the goal";
    out << "end: walker at " << Str({w.X, w.Y, w.Z}) << " facing " << int(w.Facing) << " after "
        << Plural(calls, "WalkStep call") << ": " << Plural(steps, "step") << ", " << Plural(turns, "turn") << ", "
        << refused << " refused, " << Plural(plans, "plan") << "; " << verdict << "\n";
    if (!done && !capped) why({w.X, w.Y, w.Z}, "from the end");
    if (!blocks.empty()) pf->ClearBlockedTiles();
    std::vector<Point> blocked;
    for (const Block& b : blocks)
        if (b.Active) blocked.push_back(b.Tile);
    if (!o.noDraw) DrawText(out, map, route, from, &to, blocked);
    if (!o.png.empty()) {
        const Point end{w.X, w.Y, w.Z};
        std::vector<Point> all = route;
        all.insert(all.end(), {from, to, end});
        all.insert(all.end(), blocked.begin(), blocked.end());
        PathPicture pic{};
        pic.Crop = PictureCrop(map, o.scale, all, o.wholeMap);
        pic.Route = route;
        pic.Start = from;
        pic.Goal = to;
        pic.Blocked = blocked;
        pic.Window = maphost::SearchWindowFor(from.X, from.Y, to.X, to.Y);
        pic.Caption = "walk " + Str(from) + " -> " + Str(to) + ": " + verdict + " at " + Str(end) + ", " +
                      Plural(steps, "step") + ", " + Plural(turns, "turn") + ", " + Plural(plans, "plan");
        pic.End = end;
        pic.Replans = replans;
        SavePicture(out, o.png, map, pic, o.scale);
    }
    return done ? 0 : 1;
}

}  // namespace vexalpath
