// Pathfinder benchmarks on generated 2048 x 2048 maps. Every case reports, per call, the nodes
// expanded and the host calls made; FindPath cases also replay the host calls they made to
// measure the host's share, and the summary at the end sets every figure against the dense
// grid a straightforward search would build, and against a plain A* loop.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Baseline.h"
#include "BenchHost.h"
#include "Pathfinder.h"
#include "QuerySet.h"
#include "Summary.h"

namespace {

using namespace vexalbench;
using VexalPathfinderDll::CVexalPathfinder;
using VexalPathfinderDll::IVexalPathResultList;
using VexalPathfinderDll::IVexalStepsCounterResultList;

constexpr int32_t kDistances[] = {10, 50, 150, 300, 800};
// Replays longer than this (64 MB of records) are not measured.
constexpr size_t kMaxRecordedCalls = size_t{1} << 23;

CVexalPathfinder& Pf() { return VexalPathfinderDll::ThePathfinder(); }

// Snapshot of the counters a case reports per call.
struct Totals {
    uint64_t Expansions, Probes, HostCalls;
    static Totals Now() { return Totals{Pf().Counters().Expansions, Pf().Counters().Probes, g_Calls.Total()}; }
};

void ReportPerCall(benchmark::State& state, const Totals& before) {
    const Totals after = Totals::Now();
    auto perCall = [](uint64_t v) {
        return benchmark::Counter(static_cast<double>(v), benchmark::Counter::kAvgIterations);
    };
    state.counters["expanded"] = perCall(after.Expansions - before.Expansions);
    state.counters["probes"] = perCall(after.Probes - before.Probes);
    state.counters["host_calls"] = perCall(after.HostCalls - before.HostCalls);
}

struct Query {
    Tile Start, Target;
    int8_t TargetZ;
    int32_t Status;
};

int32_t RunFindPath(const Query& q) {
    int32_t status = 0;
    IVexalPathResultList* list =
        Pf().FindPath(&status, static_cast<uint16_t>(q.Start.X), static_cast<uint16_t>(q.Start.Y), 0,
                      static_cast<uint16_t>(q.Target.X), static_cast<uint16_t>(q.Target.Y), q.TargetZ, 0, 0, 0, 0);
    if (list) list->Release();
    return status;
}

// A target `tiles` away (the larger axis) that FindPath reaches, chosen once per map and distance
// from a short list of candidates; null when none is reachable within the pathfinder's limits.
const Query* ReachableQuery(const BenchMap& map, int32_t tiles) {
    static std::map<std::pair<int, int32_t>, std::unique_ptr<Query>> cache;
    auto key = std::make_pair(static_cast<int>(map.Kind), tiles);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second.get();
    std::unique_ptr<Query> found;
    for (int32_t k = 0; k < 24 && !found; ++k) {
        const int32_t dy = tiles / 4 + ((k & 1) ? -(k + 1) / 2 : k / 2) * (tiles >= 50 ? 3 : 1);
        if (dy < 0 || dy > tiles) continue;
        const Tile target{map.Start.X + tiles, map.Start.Y + dy};
        const size_t i = map.Index(target.X, target.Y);
        if ((map.SingleLayer ? map.Floor0[i] : map.Floor1[i]) != map.GoalZ) continue;
        Query q{map.Start, target, map.GoalZ, 0};
        q.Status = RunFindPath(q);
        if (q.Status > 0) found = std::make_unique<Query>(q);
    }
    return (cache[key] = std::move(found)).get();
}

// Seconds per replay of the recorded host calls, repeated for at least a few milliseconds.
double ReplaySeconds(const CallRecorder& recorder) {
    using Clock = std::chrono::steady_clock;
    const HostCalls saved = g_Calls;
    recorder.Replay();  // warm-up
    int reps = 0;
    const Clock::time_point t0 = Clock::now();
    Clock::duration elapsed{};
    do {
        benchmark::DoNotOptimize(recorder.Replay());
        ++reps;
        elapsed = Clock::now() - t0;
    } while (elapsed < std::chrono::milliseconds(5) || reps < 3);
    g_Calls = saved;
    return std::chrono::duration<double>(elapsed).count() / reps;
}

// The host's share of one call, as a counter the summary subtracts.
template <class Call>
void MeasureHostShare(benchmark::State& state, Call&& call) {
    CallRecorder recorder;
    recorder.Start(kMaxRecordedCalls);
    call();
    recorder.Stop();
    if (recorder.Complete()) state.counters["host_ns"] = ReplaySeconds(recorder) * 1e9;
}

// The map with its host attached and the query at the case's distance; null (case skipped) when
// no target at that distance is reachable.
const Query* QueryForCase(benchmark::State& state, MapKind kind) {
    const BenchMap& map = GetMap(kind);
    AttachHost(Pf(), map);
    const Query* q = ReachableQuery(map, static_cast<int32_t>(state.range(0)));
    if (!q) state.SkipWithError("no target at this distance within 999 points");
    return q;
}

void BM_FindPath(benchmark::State& state, MapKind kind) {
    const Query* q = QueryForCase(state, kind);
    if (!q) return;
    RunFindPath(*q);
    const Totals before = Totals::Now();
    for (auto _ : state) benchmark::DoNotOptimize(RunFindPath(*q));
    ReportPerCall(state, before);
    state.counters["points"] = q->Status;
    MeasureHostShare(state, [&] { RunFindPath(*q); });
}

void BM_Baseline(benchmark::State& state, MapKind kind) {
    const Query* q = QueryForCase(state, kind);
    if (!q) return;
    const BenchMap& map = GetMap(kind);
    BaselineAStar astar;
    const BaselineResult r = astar.Run(map, q->Start, q->Target, 0);
    if (r.Status != q->Status) {
        state.SkipWithError("the baseline found another path than FindPath");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(astar.Run(map, q->Start, q->Target, 0));
    state.counters["expanded"] = static_cast<double>(r.Expansions);
}

// The same query with N blocked and N walkable tiles in a strip of the grid that the search
// never reaches, so only the sets' own cost shows.
void BM_FindPathOverrides(benchmark::State& state, MapKind kind) {
    const Query* q = QueryForCase(state, kind);
    if (!q) return;
    const auto n = static_cast<int32_t>(state.range(1));
    Pf().ClearBlockedTiles();
    Pf().ClearWalkableTiles();
    const uint64_t callsBefore = g_Calls.Total();
    RunFindPath(*q);
    const uint64_t callsEmpty = g_Calls.Total() - callsBefore;
    // Rows 75 to 135 tiles north of the start, across the query's width: inside the grid.
    uint64_t seed = 0x5eed;
    auto next = [&seed](int32_t below) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<int32_t>((seed >> 33) % static_cast<uint64_t>(below));
    };
    for (int32_t i = 0; i < n; ++i) {
        Pf().AddBlockedTile(q->Start.X + next(300), q->Start.Y - 75 - next(60), 1 << 30);
        Pf().AddWalkableTile(q->Start.X + next(300), q->Start.Y - 75 - next(60), 1 << 30);
    }
    const uint64_t callsMarked = g_Calls.Total();
    const int32_t status = RunFindPath(*q);
    if (status != q->Status || g_Calls.Total() - callsMarked != callsEmpty) {
        state.SkipWithError("the override tiles changed the search");
    } else {
        const Totals before = Totals::Now();
        for (auto _ : state) benchmark::DoNotOptimize(RunFindPath(*q));
        ReportPerCall(state, before);
        MeasureHostShare(state, [&] { RunFindPath(*q); });
    }
    Pf().ClearBlockedTiles();
    Pf().ClearWalkableTiles();
}

// The target sits inside a closed ring of walls: the search expands every node it can reach.
void BM_FindPathWalledIn(benchmark::State& state) {
    const BenchMap& map = GetMap(MapKind::Open);
    AttachHost(Pf(), map);
    const Query q{map.Start, state.range(0) == 350 ? map.WalledNear : map.WalledFar, 0, -1};
    if (RunFindPath(q) != -1) {
        state.SkipWithError("the walled-in target was reached");
        return;
    }
    const Totals before = Totals::Now();
    for (auto _ : state) benchmark::DoNotOptimize(RunFindPath(q));
    ReportPerCall(state, before);
    state.counters["kept_MB"] = static_cast<double>(Pf().BytesReserved()) / 1e6;
    MeasureHostShare(state, [&] { RunFindPath(q); });
}

template <class Count>
void RunSteps(benchmark::State& state, MapKind kind, Count&& count) {
    const BenchMap& map = GetMap(kind);
    AttachHost(Pf(), map);
    auto once = [&] {
        IVexalStepsCounterResultList* list = count(map);
        const int records = list ? list->GetCount() : 0;
        if (list) list->Release();
        return records;
    };
    const int records = once();
    const Totals before = Totals::Now();
    for (auto _ : state) benchmark::DoNotOptimize(once());
    ReportPerCall(state, before);
    state.counters["records"] = records;
    MeasureHostShare(state, once);
}

void BM_CountStepsInRing(benchmark::State& state, MapKind kind) {
    const auto radius = static_cast<uint16_t>(state.range(0));
    RunSteps(state, kind, [&](const BenchMap& map) {
        return Pf().CountStepsInRing(static_cast<uint16_t>(map.Start.X), static_cast<uint16_t>(map.Start.Y), 0, 1,
                                     radius, 0, 0);
    });
}

void BM_CountStepsInArea(benchmark::State& state, MapKind kind) {
    const auto half = static_cast<int32_t>(state.range(0) / 2);
    RunSteps(state, kind, [&](const BenchMap& map) {
        const auto x = map.Start.X, y = map.Start.Y;
        return Pf().CountStepsInArea(static_cast<uint16_t>(x), static_cast<uint16_t>(y), 0,
                                     static_cast<uint16_t>(x - half), static_cast<uint16_t>(y - half), 0,
                                     static_cast<uint16_t>(x + half), static_cast<uint16_t>(y + half), 0, 0, 0);
    });
}

// StartWalk towards a target 300 tiles away, then WalkStep until the walker made `steps` steps.
void BM_Walk(benchmark::State& state, MapKind kind) {
    const BenchMap& map = GetMap(kind);
    AttachHost(Pf(), map);
    const Query* q = ReachableQuery(map, 300);
    const auto steps = static_cast<uint32_t>(state.range(0));
    if (!q) {
        state.SkipWithError("no walk target");
        return;
    }
    uint64_t calls = 0;
    auto walk = [&] {
        g_Walker = Walker{map.Start.X, map.Start.Y, 0, 2, 0};
        if (!Pf().StartWalk(static_cast<uint16_t>(q->Start.X), static_cast<uint16_t>(q->Start.Y), 0,
                            static_cast<uint16_t>(q->Target.X), static_cast<uint16_t>(q->Target.Y), q->TargetZ, 0, 0, 0,
                            0))
            return false;
        while (g_Walker.Steps < steps) {
            ++calls;
            if (!Pf().WalkStep(g_Walker.X, g_Walker.Y, g_Walker.Z, g_Walker.Facing, 0, 0)) return false;
        }
        return true;
    };
    if (!walk()) {
        state.SkipWithError("the walk stopped early");
        return;
    }
    calls = 0;
    const Totals before = Totals::Now();
    for (auto _ : state) benchmark::DoNotOptimize(walk());
    ReportPerCall(state, before);
    state.counters["walk_steps"] = benchmark::Counter(static_cast<double>(calls), benchmark::Counter::kAvgIterations);
}

// The yardstick: the grid a straightforward search builds before it starts. The node packs its
// byte fields together, which gives the 24-byte node and 176-byte cell that make a grid of side
// 350 about 20 MB and one of side 1050 about 185 MB.
struct DenseNode {
    int16_t X, Y;
    int8_t Z;
    uint8_t Passability, ListState, Direction;
    int32_t G, H;
    DenseNode* Parent;
};
struct DenseCell {
    uint8_t NodeCount;
    DenseNode Nodes[7];
};
static_assert(sizeof(DenseNode) == 24, "node as the straightforward layout has it");
static_assert(sizeof(DenseCell) == 176, "cell as the straightforward layout has it");

void BM_DenseGridBuild(benchmark::State& state) {
    const auto side = static_cast<size_t>(state.range(0));
    for (auto _ : state) {
        std::unique_ptr<DenseCell[]> cells(new DenseCell[side * side]());
        auto border = [&](size_t x, size_t y) {
            DenseCell& c = cells[x * side + y];
            c.NodeCount = 7;
            for (DenseNode& n : c.Nodes) n.Passability = 1;
        };
        for (size_t i = 0; i < side; ++i) {
            border(i, 0);
            border(i, side - 1);
            border(0, i);
            border(side - 1, i);
        }
        benchmark::DoNotOptimize(cells.get());
        benchmark::ClobberMemory();
    }
    state.counters["MB"] = static_cast<double>(side * side * sizeof(DenseCell)) / 1e6;
}

void RegisterAll() {
    using benchmark::RegisterBenchmark;
    const auto us = benchmark::kMicrosecond;
    RegisterBenchmark("BM_DenseGridBuild", BM_DenseGridBuild)->ArgName("side")->Arg(350)->Arg(1050)->Unit(us);
    for (MapKind kind : kAllMaps) {
        const std::string map = MapName(kind);
        auto* findPath =
            RegisterBenchmark(("BM_FindPath/" + map).c_str(), BM_FindPath, kind)->ArgName("tiles")->Unit(us);
        for (int32_t d : kDistances) findPath->Arg(d);
        if (kind != MapKind::TwoFloors) {  // the baseline knows one layer only
            auto* baseline =
                RegisterBenchmark(("BM_Baseline/" + map).c_str(), BM_Baseline, kind)->ArgName("tiles")->Unit(us);
            for (int32_t d : kDistances) baseline->Arg(d);
        }
    }
    for (MapKind kind : {MapKind::Open, MapKind::Random35}) {
        RegisterBenchmark(("BM_FindPathOverrides/" + std::string(MapName(kind))).c_str(), BM_FindPathOverrides, kind)
            ->ArgNames({"tiles", "each_set"})
            ->Args({300, 10})
            ->Args({300, 1000})
            ->Unit(us);
    }
    RegisterBenchmark("BM_FindPathWalledIn/open", BM_FindPathWalledIn)->ArgName("grid")->Arg(350)->Arg(1050)->Unit(us);
    for (MapKind kind : {MapKind::Open, MapKind::Rooms}) {
        const std::string map = MapName(kind);
        RegisterBenchmark(("BM_CountStepsInRing/" + map).c_str(), BM_CountStepsInRing, kind)
            ->ArgName("radius")
            ->Arg(4)
            ->Arg(8)
            ->Arg(16)
            ->Unit(us);
        RegisterBenchmark(("BM_CountStepsInArea/" + map).c_str(), BM_CountStepsInArea, kind)
            ->ArgName("side")
            ->Arg(21)
            ->Unit(us);
    }
    for (MapKind kind : {MapKind::Open, MapKind::Random20})
        RegisterBenchmark(("BM_Walk/" + std::string(MapName(kind))).c_str(), BM_Walk, kind)
            ->ArgName("steps")
            ->Arg(200)
            ->Unit(us);
    RegisterQuerySets();
}

}  // namespace

int main(int argc, char** argv) {
    RegisterAll();
    vexalbench::SummaryReporter reporter;
    const int status = vexalbench::RunBenchmarks(argc, argv, reporter);
    reporter.PrintSummary();
    return status;
}
