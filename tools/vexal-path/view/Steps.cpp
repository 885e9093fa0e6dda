// The view's steps count, streamed as JSON lines: a series of short library calls, so that other
// requests get the library between two of them and the count can stop at the next one.
#include <algorithm>

#include "Reach.h"

#include "common/Tool.h"
#include "play/Steps.h"
#include "view/Jobs.h"
#include "view/Params.h"
#include "view/Service.h"

namespace vexalpath::view {

using maphost::Point;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// A call counts a chunk of a row: floors the walker reaches, as many as take about a slice; a tile
// it cannot reach (a wall, or beyond the walls) costs a search of the whole window, so it is
// counted alone.
constexpr long kMaxChunk = 4096;

}  // namespace

Response Service::GetSteps(const Request& r) {
    const Params p(r, {"from", "area", "ring", "step_flag", "turn_flag"});
    const Point from = p.PointOn(m_Map, "from");
    const bool stepFlag = p.Flag("step_flag"), turnFlag = p.Flag("turn_flag");
    if (p.Has("area") == p.Has("ring"))
        throw ApiError(400, p.Has("area") ? "ring" : "area", "give one of area=X1,Y1,X2,Y2 or ring=INNER,OUTER");
    const int w = m_Map.Width(), h = m_Map.Height();
    const auto plan = [&] {
        if (p.Has("area")) {
            const std::vector<long> v = p.Ints("area", 4, 4, 0, 65535);
            if (std::max(v[0], v[2]) >= w || std::max(v[1], v[3]) >= h)
                throw ApiError(400, "area", "area reaches off the " + Size(m_Map) + " map");
            return play::StepsPlan::Area(m_Map, v[0], v[1], v[2], v[3]);
        }
        const std::vector<long> v = p.Ints("ring", 2, 2, 0, 65535);
        if (v[0] > v[1]) throw ApiError(400, "ring", "ring expects INNER,OUTER with INNER <= OUTER");
        return play::StepsPlan::Ring(m_Map, from, v[0], v[1]);
    }();
    const long total = long(std::min<long long>(plan.Tiles(), 1LL << 40));
    if (total > m_Options.MaxStepTiles)
        throw ApiError(400, p.Has("area") ? "area" : "ring",
                       std::string(p.Has("area") ? "area" : "ring") + " holds more than " +
                           std::to_string(m_Options.MaxStepTiles) + " tiles" + (p.Has("ring") ? " on the map" : ""));
    std::string note;
    if (plan.IsRing() && plan.Clipped())
        note = "the ring reaches off the " + Size(m_Map) + " map: its " + std::to_string(total) +
               " tiles on the map are counted";
    // Counted a row at a time, in pieces of a row: the library's own ring would wrap at the
    // map's edge.
    const std::vector<play::StepsRow> rows = plan.Rows();

    Response res;
    res.ContentType = "application/x-ndjson";
    res.Stream = [this, from, stepFlag, turnFlag, rows, total, note](const LineWriter& write) {
        StreamSteps(write, from, stepFlag, turnFlag, rows, total, note);
    };
    return res;
}

void Service::StreamSteps(const LineWriter& write, const Point& from, bool stepFlag, bool turnFlag,
                          const std::vector<play::StepsRow>& rows, long total, const std::string& note) {
    const Running running(m_Running);
    const auto t0 = Clock::now();
    const uint64_t epoch = m_CancelEpoch;
    const auto cap = std::chrono::duration<double>(m_Options.JobSeconds);
    json start = {{"type", "start"}, {"from", {from.X, from.Y, from.Z}}, {"total", total}};
    if (!note.empty()) start["note"] = note;
    if (!write(Line(start))) return;
    // The flood needs the overrides, not the library: it runs without the lock.
    const maphost::TileOverrides inForce = [&] {
        const Held held(m_Library, LibraryLock::Turn::Job);
        PurgeBlockedLocked();
        return InForceLocked();
    }();
    const maphost::Reachable reach(m_Map, from, nullptr, &inForce);
    auto cheap = [&](int x, int y) {
        const int d = std::max(std::abs(x - from.X), std::abs(y - from.Y));
        return d == 0 || d > 1000 || reach.Meets(x, y, 0, 0, 255);
    };
    long done = 0, reached = 0, unreachable = 0, maxSteps = 0, chunk = 1;
    uint64_t calls = 0;
    const char* state = kComplete;
    for (const play::StepsRow& s : rows) {
        for (int x = s.X1; x <= s.X2 && state == kComplete;) {
            if (m_CancelEpoch != epoch)
                state = kCancelled;
            else if (Clock::now() - t0 > cap)
                state = kTimeCap;
            if (state != kComplete) break;
            int x2 = x;
            const bool alone = !cheap(x, s.Y);
            if (!alone)
                while (x2 < s.X2 && x2 - x + 1 < chunk && cheap(x2 + 1, s.Y)) ++x2;
            json records = json::array();
            auto c0 = Clock::now();
            // A quick request that waits halts the call once it has run for a slice (two on
            // the chunk's next attempts); a call longer than that is made in a pause between
            // quick requests.
            for (int attempt = 0;; ++attempt) {
                const Held held(m_Library, LibraryLock::Turn::Job);
                c0 = Clock::now();
                m_Library.HaltAfter(std::chrono::duration_cast<Clock::duration>(
                    std::chrono::duration<double>(m_Options.SliceSeconds * (attempt == 0 ? 1 : 2))));
                if (CountLocked(from, s.Y, x, x2, stepFlag, turnFlag, records, calls)) break;
            }
            for (const json& e : records) {
                const long steps = e[3];
                if (steps >= 0)
                    ++reached, maxSteps = std::max(maxSteps, steps);
                else
                    ++unreachable;
            }
            const double took = std::chrono::duration<double>(Clock::now() - c0).count();
            if (alone)
                ;
            else if (took < m_Options.SliceSeconds / 2)
                chunk = std::min(kMaxChunk, chunk * 2);
            else if (took > m_Options.SliceSeconds && chunk > 1)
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
}

bool Service::CountLocked(const Point& from, int y, int x1, int x2, bool stepFlag, bool turnFlag, json& records,
                          uint64_t& calls) {
    PurgeBlockedLocked();
    const maphost::MapHost::Counters before = m_Host->counters;
    m_Host->halt = &m_Library.HaltFlag();
    VexalPathfinderDll::IVexalStepsCounterResultList* list = Pathfinder()->CountStepsInArea(
        static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y), static_cast<int8_t>(from.Z),
        static_cast<uint16_t>(x1), static_cast<uint16_t>(y), static_cast<int8_t>(from.Z), static_cast<uint16_t>(x2),
        static_cast<uint16_t>(y), static_cast<int8_t>(from.Z), stepFlag, turnFlag);
    m_Host->halt = nullptr;
    const maphost::MapHost::Counters spent = m_Host->counters.Since(before);
    calls += spent.MapCalls();
    const bool whole = spent.Halted == 0;
    records = json::array();
    if (!list) return whole;
    for (int i = 0; whole && i < list->GetCount(); ++i) {
        const VexalPathfinderDll::StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
        // The records are packed: copy the fields out before json takes references.
        const int x0 = e->X, y0 = e->Y, z0 = e->Z, steps = e->Steps;
        records.push_back({x0, y0, z0, steps});
    }
    list->Release();
    return whole;
}

}  // namespace vexalpath::view
