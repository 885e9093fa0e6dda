// The query sets: chosen once per map from a seeded generator, timed one query at a time.
#include "QuerySet.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Baseline.h"
#include "Pathfinder.h"

namespace vexalbench {

namespace {

using Clock = std::chrono::steady_clock;
using VexalPathfinderDll::IVexalPathResultList;

// Draws a repeatable set of queries for a map, then measures each one in two stages. An untimed
// stage records its expansions and, where possible, the cost of the plain A* and of the host calls
// alone; the benchmark loop then times the query itself. Each query carries its own figures from
// stage to stage, with -1 for what was not measured, until they are condensed into counters and,
// on request, CSV lines. The host must be attached to the map before the first query runs.
constexpr int kQueriesPerMap = 240;
// Replays longer than this are not measured (the query's host share stays unknown).
constexpr size_t kMaxRecordedCalls = size_t{1} << 22;

VexalPathfinderDll::CVexalPathfinder& Pf() { return VexalPathfinderDll::ThePathfinder(); }

struct SetQuery {
    Tile Start, Target;
    int32_t Status = 0;
    uint64_t Expansions = 0;
    double Ns = -1, HostNs = -1, BaselineNs = -1;
};

// Both ends are at z 0 and the distance is 0, which matches the baseline's arguments. The result
// list is released inside the timed call, so its cost is part of the query's figure.
int32_t Run(const SetQuery& q) {
    int32_t status = 0;
    IVexalPathResultList* list =
        Pf().FindPath(&status, static_cast<uint16_t>(q.Start.X), static_cast<uint16_t>(q.Start.Y), 0,
                      static_cast<uint16_t>(q.Target.X), static_cast<uint16_t>(q.Target.Y), 0, 0, 0, 0, 0);
    if (list) list->Release();
    return status;
}

template <class F>
double Seconds(F&& f) {
    const Clock::time_point t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Distances spread from a few tiles to past the small grid, most of them short or medium as a
// host's are; both ends on the ground floor.
std::vector<SetQuery> Choose(const BenchMap& map) {
    // The map kind changes the seed, so each map gets its own sequence, and the same one on every
    // run.
    uint64_t seed = 0x9e3779b97f4a7c15ull ^ static_cast<uint64_t>(map.Kind);
    auto next = [&seed](uint32_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The low bits of a generator that wraps at a power of two repeat quickly, so only the top
        // 31 bits are used.
        return static_cast<uint32_t>((seed >> 33) % below);
    };
    std::vector<SetQuery> set;
    while (set.size() < static_cast<size_t>(kQueriesPerMap)) {
        // 2 to ~400 tiles, spread evenly over the logarithm.
        const int32_t reach = static_cast<int32_t>(2.0 * std::exp(0.01 * next(530)));
        // Starts lie in 700 to 1299 and reach is at most 396, so targets stay within 304 to 1695
        // and the floor lookups below need no bounds check. Braces evaluate X before Y, which
        // keeps the sequence the same with every compiler.
        const Tile s{700 + static_cast<int32_t>(next(600)), 700 + static_cast<int32_t>(next(600))};
        const Tile t{s.X + static_cast<int32_t>(next(2 * reach + 1)) - reach,
                     s.Y + static_cast<int32_t>(next(2 * reach + 1)) - reach};
        // Redraws when either end is a wall or not at height 0. Whether a path exists is not
        // checked, so unreachable pairs stay in the set.
        if (map.Floor0[map.Index(s.X, s.Y)] != 0 || map.Floor0[map.Index(t.X, t.Y)] != 0) continue;
        if (s.X == t.X && s.Y == t.Y) continue;
        set.push_back(SetQuery{s, t});
    }
    return set;
}

// Nearest rank, on a copy so the caller's order survives. With 240 values the median is index 120
// (119.5 + 0.5) and the 95th percentile index 227 (227.55 cut down).
double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5)];
}

void BM_QuerySet(benchmark::State& state, MapKind kind) {
    const BenchMap& map = GetMap(kind);
    AttachHost(Pf(), map);
    std::vector<SetQuery> set = Choose(map);
    BaselineAStar baseline;
    for (SetQuery& q : set) {
        const uint64_t before = Pf().Counters().Expansions;
        q.Status = Run(q);
        q.Expansions = Pf().Counters().Expansions - before;
        if (map.SingleLayer) {
            const BaselineResult r = baseline.Run(map, q.Start, q.Target, 0);
            // A baseline time is only comparable if both searches did the same work; on a
            // different status or expansion count BaselineNs stays -1.
            if (r.Status == q.Status && r.Expansions == q.Expansions) {
                double best = -1;
                for (int k = 0; k < 3; ++k) {
                    const double s =
                        Seconds([&] { benchmark::DoNotOptimize(baseline.Run(map, q.Start, q.Target, 0)); });
                    if (best < 0 || s < best) best = s;
                }
                q.BaselineNs = best * 1e9;
            }
        }
        CallRecorder recorder;
        // Past the cap the recording is incomplete and its replay would understate the host's
        // share, so HostNs then stays -1.
        recorder.Start(kMaxRecordedCalls);
        Run(q);
        recorder.Stop();
        if (recorder.Complete()) {
            // The replay calls the host functions again; restoring the counts keeps them to calls
            // made by real searches.
            const HostCalls saved = g_Calls;
            double best = -1;
            for (int k = 0; k < 3; ++k) {
                const double s = Seconds([&] { benchmark::DoNotOptimize(recorder.Replay()); });
                if (best < 0 || s < best) best = s;
            }
            g_Calls = saved;
            q.HostNs = best * 1e9;
        }
    }
    // Each pass runs every query once; a query's figure is its fastest pass.
    // VEXAL_QUERY_WARM=N: each query N times in a row within a pass, so its data is in cache
    // as it is for the baseline and the replay.
    const char* warmText = std::getenv("VEXAL_QUERY_WARM");
    // Text that is not a number reads as 0 and is raised to 1, so each query runs at least once
    // per pass.
    const int warm = warmText ? std::max(1, std::atoi(warmText)) : 1;
    for (auto _ : state) {
        for (SetQuery& q : set) {
            for (int k = 0; k < warm; ++k) {
                const double ns = Seconds([&] { benchmark::DoNotOptimize(Run(q)); }) * 1e9;
                if (q.Ns < 0 || ns < q.Ns) q.Ns = ns;
            }
        }
    }
    std::vector<double> times;
    double shortNs = 0, shortExpansions = 0;
    for (const SetQuery& q : set) {
        times.push_back(q.Ns);
        // A ratio of sums, so longer searches weigh more: 1000 ns for 5 expansions and 2000 ns for
        // 45 give 3000 / 50 = 60, not the mean of 200 and 44.
        if (q.Expansions < 50) {
            shortNs += q.Ns;
            shortExpansions += static_cast<double>(q.Expansions);
        }
    }
    state.counters["queries"] = static_cast<double>(set.size());
    state.counters["median_us"] = Percentile(times, 0.5) / 1e3;
    state.counters["p95_us"] = Percentile(times, 0.95) / 1e3;
    state.counters["short_ns_per_exp"] = shortExpansions > 0 ? shortNs / shortExpansions : -1;
    if (const char* path = std::getenv("VEXAL_QUERY_CSV")) {
        // Appending lets the maps, which run as separate cases, share one file; repeated runs add
        // further lines.
        if (FILE* f = std::fopen(path, "a")) {
            for (size_t i = 0; i < set.size(); ++i) {
                const SetQuery& q = set[i];
                std::fprintf(f, "%s,%zu,%llu,%.1f,%.1f,%.1f\n", MapName(kind), i,
                             static_cast<unsigned long long>(q.Expansions), q.Ns, q.HostNs, q.BaselineNs);
            }
            std::fclose(f);
        }
    }
}

}  // namespace

void RegisterQuerySets() {
    for (MapKind kind : kAllMaps) {
        // The fixed iteration count means five passes over the set, and spares the library's trial
        // runs, each of which would repeat the whole untimed stage.
        benchmark::RegisterBenchmark(("BM_QuerySet/" + std::string(MapName(kind))).c_str(), BM_QuerySet, kind)
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace vexalbench
