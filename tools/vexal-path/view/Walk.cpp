// The view's walk: StartWalk and WalkStep played as a host, every request recorded as a frame.
#include "common/Path.h"
#include "common/Tool.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

constexpr long kMaxWalkCalls = 5000;  // a walk of 999 points needs under 2000

}  // namespace

Response Service::GetWalk(const Request& r) {
    static constexpr const char* kDirNames[8] = {"north", "north-east", "east", "south-east",
                                                 "south", "south-west", "west", "north-west"};
    const Params p(r, {"from", "to", "distance", "z_tolerance", "step_flag", "turn_flag", "facing"});
    const Find q = ReadFind(p);
    const int facing = static_cast<int>(p.Int("facing", 0, 7, 0));
    const auto admission = Admit();
    if (!admission) return Busy();
    std::lock_guard<FairLock> lock(m_Library);

    auto* pf = Pathfinder();
    maphost::MapHost& host = *m_Host;
    host.walker = {q.From.X, q.From.Y, q.From.Z, static_cast<uint8_t>(facing)};
    // The host refuses to step onto a tile it declared blocked, as a game would.
    host.accept = [&](uint8_t, int direction, bool turnOnly) {
        return turnOnly ||
               !BlockedLocked(host.walker.X + maphost::kDirDx[direction], host.walker.Y + maphost::kDirDy[direction]);
    };
    json requests = json::array();
    long steps = 0, turns = 0, refused = 0;
    host.onStep = [&](const maphost::MapHost::StepRequest& s) {
        json one = {{"turn", s.TurnOnly}, {"direction", s.Direction}, {"accepted", s.Accepted}};
        if (s.Direction >= 0 && s.Direction < 8) one["name"] = kDirNames[s.Direction];
        requests.push_back(one);
        if (!s.Accepted)
            ++refused;
        else
            (s.TurnOnly ? turns : steps)++;
    };
    struct Reset {  // the hooks capture this frame
        maphost::MapHost& H;
        ~Reset() { H.accept = nullptr, H.onStep = nullptr; }
    } reset{host};

    PurgeBlockedLocked();
    const auto t0 = Clock::now();
    const bool started =
        pf->StartWalk(static_cast<uint16_t>(q.From.X), static_cast<uint16_t>(q.From.Y), static_cast<int8_t>(q.From.Z),
                      static_cast<uint16_t>(q.To.X), static_cast<uint16_t>(q.To.Y), static_cast<int8_t>(q.To.Z),
                      q.Distance, q.ZTolerance, q.StepFlag, q.TurnFlag);
    int32_t count = 0, index = 0;
    VexalPathfinderDll::IVexalPathResultList* list = pf->GetWalkPath(&count, &index);
    json j = QueryJson(q);
    j.update(json{{"facing", facing}, {"started", started}, {"path", json::array()}});
    auto pathJson = [](VexalPathfinderDll::IVexalPathResultList* l) {
        json a = json::array();
        for (const Point& pt : TakePoints(l)) a.push_back(PointJson(pt));
        return a;
    };
    j["path"] = pathJson(list);
    auto arrived = [&](const maphost::MapHost::Walker& w) {
        return std::abs(w.X - q.To.X) <= q.Distance && std::abs(w.Y - q.To.Y) <= q.Distance &&
               std::abs(w.Z - q.To.Z) <= q.ZTolerance;
    };
    if (!started) {
        // The walk keeps no status; the same query through FindPath says why.
        json find = FindLocked(q, false);
        for (const char* key : {"status", "status_name", "outcome", "reason"}) j[key] = find[key];
        j["frames"] = json::array();
        j["end"] = {{"walker", {q.From.X, q.From.Y, q.From.Z, facing}},
                    {"arrived", find["status"] == 0},
                    {"verdict", find["status"] == 0 ? "already at the goal" : "no walk"}};
        return JsonResponse(200, j);
    }
    json frames = json::array();
    long calls = 0, plans = 0;
    std::string verdict;
    const auto cap = std::chrono::duration<double>(m_Options.WalkSeconds);
    for (;;) {
        if (calls >= kMaxWalkCalls) {
            verdict = "stopped after " + std::to_string(kMaxWalkCalls) + " WalkStep calls";
            break;
        }
        if (Clock::now() - t0 > cap) {
            verdict = "stopped at the time cap";
            break;
        }
        ++calls;
        const maphost::MapHost::Walker before = host.walker;
        const uint64_t releases = host.counters.Releases;
        requests = json::array();
        const bool more = pf->WalkStep(before.X, before.Y, before.Z, before.Facing, q.TurnFlag, 0);
        VexalPathfinderDll::IVexalPathResultList* now = pf->GetWalkPath(&count, &index);
        const maphost::MapHost::Walker& w = host.walker;
        json frame = {{"call", calls},
                      {"walker", {w.X, w.Y, w.Z, int(w.Facing)}},
                      {"requests", requests},
                      {"index", index},
                      {"more", more}};
        // Every plan runs a search, and every search releases the tile data it fetched.
        if (host.counters.Releases != releases || now != list) {
            ++plans;
            frame["plan"] = pathJson(now);
        }
        list = now;
        frames.push_back(std::move(frame));
        if (!more) {
            verdict = arrived(host.walker) ? "arrived" : "stopped short of the goal";
            break;
        }
    }
    const maphost::MapHost::Walker& w = host.walker;
    j["frames"] = std::move(frames);
    j["end"] = {{"walker", {w.X, w.Y, w.Z, int(w.Facing)}}, {"arrived", arrived(w)}, {"verdict", verdict}};
    j["calls"] = calls;
    j["steps"] = steps;
    j["turns"] = turns;
    j["refused"] = refused;
    j["plans"] = plans;
    j["time_us"] = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    return JsonResponse(200, j);
}

}  // namespace vexalpath::view
