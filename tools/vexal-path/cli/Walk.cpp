// vexal-path walk: StartWalk and WalkStep played as a host, request by request.
#include "play/Walk.h"

#include <ostream>

#include "MapFiles.h"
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

namespace {

constexpr int32_t kBlockMs = 3600 * 1000;  // long enough to outlast any walk the tool plays

// One --block option. Call counts WalkStep calls from 1, and the tile is blocked just before that
// call. Active turns true only once the walk gets that far, so a block whose call never came can
// be told apart afterwards.
struct Block {
    Point Tile;
    long Call;
    bool Active;
};

// Splits at the first '@': "12,7@3" blocks tile 12,7 before call 3, and "12,7" alone before call
// 1. The text after '@' must be a single number of at least 1.
Block ParseBlock(const TileMap& map, const std::string& b) {
    const std::string format = "--block expects X,Y or X,Y@CALL with CALL at least 1, got '" + maphost::Escape(b) + "'";
    const size_t at = b.find('@');
    long call = 1;
    if (at != std::string::npos) {
        std::vector<long> c;
        if (!maphost::ParseInts(b.substr(at + 1), c) || c.size() != 1 || c[0] < 1) throw UsageError(format);
        call = c[0];
    }
    // Without an '@' the substr takes the whole string. Exactly two numbers are demanded, so X,Y,Z
    // gets the format message before ParsePoint sees it.
    std::vector<long> v;
    if (!maphost::ParseInts(b.substr(0, at), v) || v.size() != 2) throw UsageError(format);
    return {ParsePoint(map, b.substr(0, at), "--block"), call, false};
}

std::string RequestLine(const play::StepRequest& r) {
    std::string line = r.Turn ? "turn to " : "step ";
    line += std::to_string(r.Direction);
    // Only 0..7 index the name table; any other direction is printed as its bare number.
    if (r.Direction >= 0 && r.Direction < 8) line += std::string(" (") + play::kDirectionNames[r.Direction] + ")";
    if (!r.Turn) line += " to " + Str(r.After);
    return line + (r.Accepted ? ": accepted" : ": refused");
}

// The walk keeps no status; the same query through FindPath says why it has no path, judged on
// the map with the host's blocked tiles.
int32_t Why(std::ostream& out, const TileMap& map, const play::WalkGoal& g, const maphost::TileOverrides& blocked,
            const Point& at, const std::string& what) {
    // The same conversions as in RunWalk's printed header, so the probe searches with the distance
    // and tolerance shown there.
    const int distance = play::WalkDistance(g.Distance), tolerance = play::WalkZTolerance(g.ZTolerance);
    int32_t status = 0;
    VexalPathfinderDll::IVexalPathResultList* probe =
        FindBetween(Pathfinder(), at, g.To, distance, tolerance, g.StepFlag, g.TurnFlag, &status);
    // Only the status is wanted, so the result list, when there is one, is released unread.
    if (probe) probe->Release();
    Diagnosis diagnosis(map);
    const Query q{at, g.To, distance, tolerance, &blocked};
    out << "FindPath " << what << " with the same goal: status " << status << " ("
        << diagnosis.Describe(q, status, diagnosis.Classify(q, status)) << ")\n";
    // Handed back so that RunWalk can tell a start that already meets the goal from one with no
    // path.
    return status;
}

void SaveWalkPicture(std::ostream& out, const WalkOptions& o, const TileMap& map, const play::WalkPlayer& player,
                     const std::vector<Point>& route, const std::vector<Point>& replans,
                     const std::vector<Point>& blocked, const std::string& verdict, const Point& from,
                     const Point& to) {
    // The crop is computed over the route plus start, goal, end and blocked tiles. The route alone
    // would not do: it is empty when the walker never moved, and it never holds a goal that was
    // not reached.
    const Point end = player.At();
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
                  Plural(player.Steps(), "step") + ", " + Plural(player.Turns(), "turn") + ", " +
                  Plural(player.Plans(), "plan");
    pic.End = end;
    pic.Replans = replans;
    SavePicture(out, o.png, map, pic, o.scale);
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
    // Done ahead of the walk, so that a file or scale rejected here ends the command before
    // anything is printed.
    if (!o.png.empty()) {
        CheckWritable(o.png, "--png");
        PictureCrop(map, o.scale, {from, to}, o.wholeMap);
    }

    MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    // The host gets a pointer to this local, so tiles added to it during the walk count from then
    // on without another call.
    maphost::TileOverrides blocked;  // the host's walker refuses to step onto what it blocked
    host.overrides = &blocked;
    const play::WalkGoal goal{from, to, o.distance, o.zTolerance, o.stepFlag, o.turnFlag, o.facing};
    play::WalkPlayer player(host, pf, goal);

    PrintMapLine(out, map);
    const int distance = play::WalkDistance(o.distance), tolerance = play::WalkZTolerance(o.zTolerance);
    out << "walk: from " << Str(from) << " to " << Str(to) << ", distance " << distance << ", z tolerance " << tolerance
        << ", step flag " << o.stepFlag << ", turn flag " << o.turnFlag << ", facing " << o.facing << "\n";
    for (const std::string& note : PointNotes(map, from, to, tolerance)) out << "note: " << note << "\n";
    const bool started = player.Start();
    out << "StartWalk: " << (started ? "true" : "false") << ", path of "
        << Plural(static_cast<long>(player.FirstPlan().size()), "point") << "\n";
    // A failed start is not always a failure: when the probe answers kPathAtGoal the walker
    // already stands close enough, which counts as arrived and returns 0. Any other status returns
    // 1. Neither case draws text or a picture.
    if (!started) {
        const bool there = Why(out, map, goal, blocked, from, "from the start") == VexalPathfinderDll::kPathAtGoal;
        out << "end: walker at " << Str(from) << (there ? ": arrived" : ": no walk") << "\n";
        return there ? 0 : 1;
    }

    std::vector<Point> route, replans;
    // Runs before each WalkStep call. A block goes to two places: the pathfinder's list, which its
    // searches heed, and the host's overrides, which make the walker refuse the step. Several
    // blocks may name the same call.
    auto before = [&](long call) {
        for (Block& b : blocks)
            if (b.Call == call) {
                pf->AddBlockedTile(b.Tile.X, b.Tile.Y, kBlockMs);
                blocked.Set(b.Tile.X, b.Tile.Y, maphost::TileOverrides::kBlocked);
                b.Active = true;
                out << "call " << call << ": blocked " << b.Tile.X << "," << b.Tile.Y << "\n";
            }
    };
    auto after = [&](const play::WalkCall& c) {
        const Point at{c.Before.X, c.Before.Y, c.Before.Z};
        if (c.Planned) {
            // The first plan belongs to the start of the walk, so only later ones are marked as
            // replans.
            if (player.Plans() > 1) replans.push_back(at);
            out << "call " << c.Call << ": plan from " << Str(at);
            if (!c.Plan.empty())
                out << ", " << Plural(static_cast<long>(c.Plan.size()), "point") << "\n";
            else
                out << " failed: no path\n";
        }
        for (const play::StepRequest& r : c.Requests) out << "call " << c.Call << ": " << RequestLine(r) << "\n";
        // Turns and refused steps leave the position as it was and add no point; a change of Z
        // alone does. The route therefore begins with the first tile stepped onto, not with the
        // start.
        if (c.After.X != c.Before.X || c.After.Y != c.Before.Y || c.After.Z != c.Before.Z)
            route.push_back({c.After.X, c.After.Y, c.After.Z});
    };
    const play::WalkEnd end = player.Play({o.maxCalls, 0}, before, after);
    const MapHost::Walker& w = player.Walker();
    const bool done = player.Arrived();
    const std::string verdict = play::EndText(end, "stopped at --max-calls");
    out << "end: walker at " << Str(player.At()) << " facing " << int(w.Facing) << " after "
        << Plural(player.Calls(), "WalkStep call") << ": " << Plural(player.Steps(), "step") << ", "
        << Plural(player.Turns(), "turn") << ", " << player.Refused() << " refused, " << Plural(player.Plans(), "plan")
        << "; " << verdict << "\n";
    // Must stay ahead of ClearBlockedTiles, or the probe would search without the blocked tiles
    // and could report a path the walk did not have. A walk cut off by --max-calls has no failure
    // to explain.
    if (!done && end != play::WalkEnd::CallCap) Why(out, map, goal, blocked, player.At(), "from the end");
    // The blocks were set to last an hour, so the pathfinder would keep them beyond this walk.
    if (!blocks.empty()) pf->ClearBlockedTiles();
    std::vector<Point> shown;
    // With --block 5,5@9 and a walk that ends after 4 calls, tile 5,5 was never blocked and is not
    // drawn.
    for (const Block& b : blocks)
        if (b.Active) shown.push_back(b.Tile);
    if (!o.noDraw) DrawText(out, map, route, from, &to, shown);
    if (!o.png.empty()) SaveWalkPicture(out, o, map, player, route, replans, shown, verdict, from, to);
    return done ? 0 : 1;
}

}  // namespace vexalpath
