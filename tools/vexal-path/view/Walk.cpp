// The view's walk: StartWalk and WalkStep played as a host, every call recorded as a frame.
#include "common/Tool.h"
#include "play/Walk.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kMaxWalkCalls = 5000;  // a walk of 999 points needs under 2000

json PathJson(const std::vector<Point>& points) {
    json a = json::array();
    for (const Point& p : points) a.push_back(PointJson(p));
    return a;
}

// Four numbers in the order x, y, z, facing. GetWalk builds the same array by hand when no walk
// starts, so a change of order must be made in both.
json WalkerJson(const maphost::MapHost::Walker& w) { return {w.X, w.Y, w.Z, int(w.Facing)}; }

json FrameJson(const play::WalkCall& c) {
    json requests = json::array();
    for (const play::StepRequest& r : c.Requests) {
        json one = {{"turn", r.Turn}, {"direction", r.Direction}, {"accepted", r.Accepted}};
        // A direction outside 0 to 7 has no entry to look up: 7 gets a name, while -1 or 8 is sent
        // as the bare number.
        if (r.Direction >= 0 && r.Direction < 8) one["name"] = play::kDirectionNames[r.Direction];
        requests.push_back(one);
    }
    json frame = {{"call", c.Call},
                  {"walker", WalkerJson(c.After)},
                  {"requests", requests},
                  {"index", c.Index},
                  {"more", c.More}};
    // The key is absent, not empty, on calls that made no plan.
    if (c.Planned) frame["plan"] = PathJson(c.Plan);
    return frame;
}

}  // namespace

// Calls the Locked helpers without taking the lock itself, so m_Library must be held from entry
// until the response is built.
Response Service::GetWalk(const Request& r) {
    const Params p(r, {"from", "to", "distance", "z_tolerance", "step_flag", "turn_flag", "facing"});
    const Find q = ReadFind(p);
    const int facing = static_cast<int>(p.Int("facing", 0, 7, 0));

    // Purged before the copy below, so that the walker and the search start from the same
    // overrides.
    PurgeBlockedLocked();
    // The host's walker obeys the overrides as the search does: no step onto a blocked tile, and
    // steps onto walkable ones.
    const maphost::TileOverrides inForce = InForceLocked();
    // The host is given a pointer to the local inForce. This guard is declared after it and so
    // destroyed first, which clears the pointer on every return or exception before the copy goes
    // away.
    struct Reset {
        maphost::MapHost& H;
        ~Reset() { H.overrides = nullptr; }
    } reset{*m_Host};
    m_Host->overrides = &inForce;
    const play::WalkGoal goal{q.From, q.To, q.Distance, q.ZTolerance, q.StepFlag, q.TurnFlag, facing};
    play::WalkPlayer player(*m_Host, Pathfinder(), goal);
    const auto t0 = Clock::now();
    const bool started = player.Start();
    json j = QueryJson(q);
    j.update(json{{"facing", facing}, {"started", started}, {"path", PathJson(player.FirstPlan())}});
    if (!started) {
        // The walk keeps no status; the same query through FindPath says why.
        json find = FindLocked(q, false);
        for (const char* key : {"status", "status_name", "outcome", "reason"}) j[key] = find[key];
        j["frames"] = json::array();
        // Nothing has moved, so the walker is the query's start with the requested facing. Status
        // 0 here counts as arrived.
        j["end"] = {{"walker", {q.From.X, q.From.Y, q.From.Z, facing}},
                    {"arrived", find["status"] == 0},
                    {"verdict", find["status"] == 0 ? "already at the goal" : "no walk"}};
        j["overrides"] = OverridesLocked()["overrides"];
        // This reply has no calls, steps, turns, refused, plans or time_us; `started` tells the
        // two shapes apart.
        return JsonResponse(200, j);
    }
    json frames = json::array();
    // Bounded by both the call count and WalkSeconds. Frames collect in memory and go out in one
    // response, not as a stream.
    const play::WalkEnd end = player.Play({kMaxWalkCalls, m_Options.WalkSeconds}, nullptr,
                                          [&](const play::WalkCall& c) { frames.push_back(FrameJson(c)); });
    j["frames"] = std::move(frames);
    j["end"] = {{"walker", WalkerJson(player.Walker())},
                {"arrived", player.Arrived()},
                {"verdict", play::EndText(end, "stopped after " + std::to_string(kMaxWalkCalls) + " WalkStep calls")}};
    j["calls"] = player.Calls();
    j["steps"] = player.Steps();
    j["turns"] = player.Turns();
    j["refused"] = player.Refused();
    j["plans"] = player.Plans();
    // Measured from before Start, so it includes the first planning and the building of the
    // frames.
    j["time_us"] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    j["overrides"] = OverridesLocked()["overrides"];
    return JsonResponse(200, j);
}

}  // namespace vexalpath::view
