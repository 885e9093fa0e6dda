// The view's steps count, streamed as JSON lines: a series of short library calls, so that other
// requests get the library between two of them and the count can stop at the next one.
#include <algorithm>

#include "common/Tool.h"
#include "view/Jobs.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A chunk of the count should take about this long: short enough for other requests to get in
// between, long enough that the per-call setup (grid template, cache) does not dominate.
constexpr double kChunkSeconds = 0.05;
constexpr long kMaxChunk = 4096;

struct Segment {
    int Y, X1, X2;  // one row of tiles, inclusive
};

}  // namespace

Response Service::GetSteps(const Request& r) {
    const Params p(r, {"from", "area", "ring", "step_flag", "turn_flag"});
    const Point from = p.PointOn(m_Map, "from");
    const bool stepFlag = p.Flag("step_flag"), turnFlag = p.Flag("turn_flag");
    if (p.Has("area") == p.Has("ring"))
        throw ApiError(400, p.Has("area") ? "ring" : "area", "give one of area=X1,Y1,X2,Y2 or ring=INNER,OUTER");
    std::vector<Segment> rows;
    long total = 0;
    std::string note;
    const int w = m_Map.Width(), h = m_Map.Height();
    if (p.Has("area")) {
        const std::vector<long> v = p.Ints("area", 4, 4, 0, 65535);
        const long x1 = std::min(v[0], v[2]), x2 = std::max(v[0], v[2]), y1 = std::min(v[1], v[3]),
                   y2 = std::max(v[1], v[3]);
        if (x2 >= w || y2 >= h) throw ApiError(400, "area", "area reaches off the " + Size(m_Map) + " map");
        if ((x2 - x1 + 1) * (y2 - y1 + 1) > m_Options.MaxStepTiles)
            throw ApiError(400, "area", "area holds more than " + std::to_string(m_Options.MaxStepTiles) + " tiles");
        for (long y = y1; y <= y2; ++y) rows.push_back({int(y), int(x1), int(x2)});
    } else {
        const std::vector<long> v = p.Ints("ring", 2, 2, 0, 65535);
        const long inner = v[0], outer = v[1], cx = from.X, cy = from.Y;
        if (inner > outer) throw ApiError(400, "ring", "ring expects INNER,OUTER with INNER <= OUTER");
        // The library leaves out the tiles nearer than inner along both axes; its own ring wraps
        // at the map's edge, so the ring is counted in rows clipped to the map.
        const long x0 = std::max(0L, cx - outer), x3 = std::min(long(w) - 1, cx + outer);
        for (long y = std::max(0L, cy - outer); y <= std::min(long(h) - 1, cy + outer); ++y) {
            if (y <= cy - inner || y >= cy + inner || inner == 0) {
                rows.push_back({int(y), int(x0), int(x3)});
            } else {
                if (x0 <= cx - inner) rows.push_back({int(y), int(x0), int(std::min(x3, cx - inner))});
                if (cx + inner <= x3) rows.push_back({int(y), int(std::max(x0, cx + inner)), int(x3)});
            }
        }
        for (const Segment& s : rows) total += s.X2 - s.X1 + 1;
        if (total > m_Options.MaxStepTiles)
            throw ApiError(400, "ring",
                           "ring holds more than " + std::to_string(m_Options.MaxStepTiles) + " tiles on the map");
        if (cx - outer < 0 || cy - outer < 0 || cx + outer >= w || cy + outer >= h)
            note = "the ring reaches off the " + Size(m_Map) + " map: its " + std::to_string(total) +
                   " tiles on the map are counted";
        total = 0;
    }
    for (const Segment& s : rows) total += s.X2 - s.X1 + 1;

    auto admission = Admit();
    if (!admission) return Busy();
    Response res;
    res.ContentType = "application/x-ndjson";
    res.Stream = [this, admission, from, stepFlag, turnFlag, rows, total, note](const LineWriter& write) {
        const Running running(m_Running);
        const auto t0 = Clock::now();
        const uint64_t epoch = m_CancelEpoch;
        const auto cap = std::chrono::duration<double>(m_Options.JobSeconds);
        json start = {{"type", "start"}, {"from", {from.X, from.Y, from.Z}}, {"total", total}};
        if (!note.empty()) start["note"] = note;
        if (!write(Line(start))) return;
        long done = 0, reached = 0, unreachable = 0, maxSteps = 0, chunk = 4;
        uint64_t calls = 0;
        const char* state = kComplete;
        auto* pf = Pathfinder();
        for (const Segment& s : rows) {
            for (int x = s.X1; x <= s.X2 && state == kComplete;) {
                if (m_CancelEpoch != epoch)
                    state = kCancelled;
                else if (Clock::now() - t0 > cap)
                    state = kTimeCap;
                if (state != kComplete) break;
                const int x2 = int(std::min<long>(s.X2, long(x) + chunk - 1));
                json records = json::array();
                const auto c0 = Clock::now();
                {
                    std::lock_guard<FairLock> lock(m_Library);
                    PurgeBlockedLocked();
                    const uint64_t before = HostCalls();
                    VexalPathfinderDll::IVexalStepsCounterResultList* list = pf->CountStepsInArea(
                        static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y), static_cast<int8_t>(from.Z),
                        static_cast<uint16_t>(x), static_cast<uint16_t>(s.Y), static_cast<int8_t>(from.Z),
                        static_cast<uint16_t>(x2), static_cast<uint16_t>(s.Y), static_cast<int8_t>(from.Z), stepFlag,
                        turnFlag);
                    calls += HostCalls() - before;
                    if (list) {
                        for (int i = 0; i < list->GetCount(); ++i) {
                            const VexalPathfinderDll::StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
                            // The records are packed: copy the fields out before json takes references.
                            const int x0 = e->X, y0 = e->Y, z0 = e->Z, steps = e->Steps;
                            records.push_back({x0, y0, z0, steps});
                            if (steps >= 0)
                                ++reached, maxSteps = std::max<long>(maxSteps, steps);
                            else
                                ++unreachable;
                        }
                        list->Release();
                    }
                }
                const double took = std::chrono::duration<double>(Clock::now() - c0).count();
                if (took < kChunkSeconds / 2)
                    chunk = std::min(kMaxChunk, chunk * 2);
                else if (took > kChunkSeconds * 2 && chunk > 1)
                    chunk /= 2;
                done += x2 - x + 1;
                x = x2 + 1;
                if (!write(Line({{"type", "steps"}, {"done", done}, {"total", total}, {"records", records}}))) return;
            }
            if (state != kComplete) break;
        }
        write(Line({{"type", "done"},
                    {"state", state},
                    {"done", done},
                    {"total", total},
                    {"reached", reached},
                    {"unreachable", unreachable},
                    {"max_steps", maxSteps},
                    {"host_calls", calls},
                    {"time_us", std::chrono::duration<double, std::micro>(Clock::now() - t0).count()}}));
    };
    return res;
}

}  // namespace vexalpath::view
