// The view's find: one FindPath query with its diagnosis, the tiles it asked about, and the overrides it met.
#include <algorithm>

#include "common/Path.h"
#include "common/Tool.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

// Answers a find request with JSON that holds the path and what explains it. GetFind reads the
// parameters and FindLocked does the rest: it drops expired blocks, runs and times the search,
// releases the result list, then diagnoses and checks the points against the overrides in force.
// The override list is shared state, purged before the search so that the answer and the diagnosis
// go by the same list. Expiry is compared with a steady clock in milliseconds, which changes of
// the system time do not move.
int64_t Service::NowTick() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}

void Service::PurgeBlockedLocked() {
    const int64_t now = NowTick();
    // Only blocked overrides run out; walkable ones stay whatever their Expiry. A block with
    // Expiry 1000 is still kept at tick 1000 and goes at 1001.
    m_Overrides.erase(std::remove_if(m_Overrides.begin(), m_Overrides.end(),
                                     [&](const Override& o) { return o.Blocked && o.Expiry < now; }),
                      m_Overrides.end());
}

maphost::TileOverrides Service::InForceLocked() const {
    maphost::TileOverrides in;
    for (const Override& o : m_Overrides)
        in.Set(o.X, o.Y, o.Blocked ? maphost::TileOverrides::kBlocked : maphost::TileOverrides::kWalkable);
    return in;
}

json Service::FindLocked(const Find& q, bool touched) {
    auto* pf = Pathfinder();
    PurgeBlockedLocked();  // FindPath purges its blocked set first, so the list matches what is searched
    m_Touched.clear();
    // Raised only around the search, so that the tiles listed are the search's own and not those
    // of the checks after it.
    m_RecordTouched = touched;
    // The host's counters run on from query to query, so this query's cost is the difference from
    // here.
    const maphost::MapHost::Counters c0 = m_Host->counters;
    int32_t status = 0;
    const auto t0 = Clock::now();
    VexalPathfinderDll::IVexalPathResultList* list =
        FindBetween(pf, q.From, q.To, q.Distance, q.ZTolerance, q.StepFlag, q.TurnFlag, &status);
    const auto t1 = Clock::now();
    m_RecordTouched = false;
    const maphost::MapHost::Counters spent = m_Host->counters.Since(c0);
    const maphost::TileOverrides inForce = InForceLocked();
    // The points are copied out before the list is released, and everything below works on the
    // copy.
    const std::vector<Point> points = TakePoints(list);
    if (list) list->Release();

    // The query holds a pointer to inForce, which therefore has to live until Describe is done.
    const Query dq{q.From, q.To, q.Distance, q.ZTolerance, &inForce};
    const Outcome outcome = m_Diagnosis.Classify(dq, status);
    const PathLength len = MeasurePath(q.From, points);
    const std::string problem = CheckPath(m_Map, q.From, points, &inForce);
    json j = QueryJson(q);
    // Without points both lengths are null, so that no path is not taken for a path of length 0.
    // The time covers the search alone, not the diagnosis.
    j.update(json{{"status", status},
                  {"status_name", StatusName(status)},
                  {"outcome", OutcomeKey(outcome)},
                  {"reason", m_Diagnosis.Describe(dq, status, outcome)},
                  {"points", json::array()},
                  {"length", points.empty() ? json(nullptr) : json(len.Octile())},
                  {"length_1_4", points.empty() ? json(nullptr) : json(len.Value())},
                  {"valid", problem.empty()},
                  {"time_us", std::chrono::duration<double, std::micro>(t1 - t0).count()},
                  {"host_calls", spent.MapCalls()},
                  {"tile_data",
                   {{"requests", spent.TileRequests}, {"handed_out", spent.HandedOut}, {"released", spent.Releases}}}});
    for (const Point& p : points) j["points"].push_back(PointJson(p));
    if (!problem.empty()) j["problem"] = problem;
    // The same notes as find prints: walls, missing data, and heights that are no floor.
    j["notes"] = PointNotes(m_Map, q.From, q.To, q.ZTolerance, &inForce);
    j["overrides"] = OverridesLocked()["overrides"];  // the list the answer was found with
    if (const auto w = maphost::SearchWindowFor(q.From.X, q.From.Y, q.To.X, q.To.Y))
        j["window"] = {{"x0", w->X0}, {"y0", w->Y0}, {"side", w->Side}};
    else
        j["window"] = nullptr;
    if (touched) {
        // The box starts inside out, so the first tile sets all four sides; if there is none, x1
        // stays -1 and the empty answer below is sent.
        int x0 = m_Map.Width(), y0 = m_Map.Height(), x1 = -1, y1 = -1;
        const int w = m_Map.Width();
        for (uint32_t i : m_Touched) {
            // A tile's index is y * width + x: on a map 100 wide, 205 is x 5, y 2.
            const int x = int(i % uint32_t(w)), y = int(i / uint32_t(w));
            x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
        json t = {{"count", 0}, {"x0", 0}, {"y0", 0}, {"width", 0}, {"height", 0}, {"bits", ""}};
        if (x1 >= 0) {
            const size_t bw = size_t(x1 - x0 + 1), bh = size_t(y1 - y0 + 1);
            // One bit per tile of the box, row after row with no padding between rows, rounded up
            // to whole bytes: a 3 x 3 box takes 9 bits, so 2 bytes.
            std::vector<uint8_t> bits((bw * bh + 7) / 8, 0);
            long count = 0;
            for (uint32_t i : m_Touched) {
                // The tile's place within the box: with the box at x 4, y 1 and 3 wide, index 205
                // on a map 100 wide gives 1 * 3 + 1 = 4, the bit of value 16 in byte 0.
                const size_t b = (i / uint32_t(w) - size_t(y0)) * bw + (i % uint32_t(w) - size_t(x0));
                const uint8_t mask = static_cast<uint8_t>(1u << (b % 8));
                // A tile listed more than once is counted only the first time, when its bit is
                // still clear.
                if (!(bits[b / 8] & mask)) ++count;
                bits[b / 8] = static_cast<uint8_t>(bits[b / 8] | mask);
            }
            t = {{"count", count}, {"x0", x0},     {"y0", y0},
                 {"width", bw},    {"height", bh}, {"bits", Base64(bits.data(), bits.size())}};
        }
        j["touched"] = t;
    }
    return j;
}

namespace {

const std::initializer_list<const char*> kFindNames = {"from",      "to",        "distance", "z_tolerance",
                                                       "step_flag", "turn_flag", "touched"};

}  // namespace

nlohmann::json Service::QueryJson(const Find& q) {
    return {{"from", PointJson(q.From)},   {"to", PointJson(q.To)},           {"distance", q.Distance},
            {"z_tolerance", q.ZTolerance}, {"step_flag", q.StepFlag ? 1 : 0}, {"turn_flag", q.TurnFlag ? 1 : 0}};
}

Service::Find Service::ScenarioFind(const maphost::Scenario& s) const {
    auto floorZ = [&](const Point& pt) {
        // A scenario's point gets the tile's lowest floor as its height, or 0 where the map gives
        // none.
        const int f = m_Map.LowestFloor(pt.X, pt.Y);
        return f == maphost::kNoHeight ? 0 : f;
    };
    Find q;
    q.From = {s.Start.X, s.Start.Y, floorZ(s.Start)};
    q.To = {s.Goal.X, s.Goal.Y, floorZ(s.Goal)};
    return q;
}

Service::Find Service::ReadFind(const Params& p) const {
    Find q;
    q.From = p.PointOn(m_Map, "from");
    q.To = p.PointOn(m_Map, "to");
    // These bounds, and those of the z tolerance, are the values WalkDistance and WalkZTolerance
    // leave as they are.
    q.Distance = static_cast<int>(p.Int("distance", 0, 20, 0));
    q.ZTolerance = static_cast<int>(p.Int("z_tolerance", 0, 255, 0));
    q.StepFlag = p.Flag("step_flag");
    q.TurnFlag = p.Flag("turn_flag");
    return q;
}

Response Service::GetFind(const Request& r) {
    const Params p(r, kFindNames);
    const Find q = ReadFind(p);
    // Left out, touched counts as on; a caller who wants the smaller answer has to turn it off.
    const bool touched = p.Has("touched") ? p.Flag("touched") : true;
    return JsonResponse(200, FindLocked(q, touched));
}

}  // namespace vexalpath::view
