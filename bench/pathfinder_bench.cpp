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
    auto perCall = [](uint64_t v) { return benchmark::Counter(static_cast<double>(v), benchmark::Counter::kAvgIterations); };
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
                            static_cast<uint16_t>(q->Target.X), static_cast<uint16_t>(q->Target.Y), q->TargetZ, 0, 0,
                            0, 0))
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

// ---- Summary ------------------------------------------------------------------------------

struct Figure {
    double Ns = 0;  // per call
    std::map<std::string, double> Counters;
    double Counter(const char* name) const {
        auto it = Counters.find(name);
        return it == Counters.end() ? -1 : it->second;
    }
};

class SummaryReporter : public benchmark::ConsoleReporter {
   public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
            Figure& f = m_Figures[run.benchmark_name()];
            f.Ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
            for (const auto& c : run.counters) f.Counters[c.first] = c.second.value;
        }
    }

    void PrintSummary() const {
        const Figure* dense350 = Find("BM_DenseGridBuild/side:350");
        const Figure* dense1050 = Find("BM_DenseGridBuild/side:1050");
        std::printf("\n| Case | Time per call | Expanded per call | Host calls per call | ns per expansion | "
                    "own ns per expansion | baseline ns per expansion | own / baseline | dense 350 build / call "
                    "| dense 1050 build / call |\n|---|---|---|---|---|---|---|---|---|---|\n");
        for (const auto& entry : m_Figures) {
            const std::string& name = entry.first;
            const Figure& f = entry.second;
            if (name.rfind("BM_Baseline/", 0) == 0) continue;
            const double expanded = f.Counter("expanded"), host = f.Counter("host_ns");
            std::string perExp = "-", own = "-", base = "-", ratio = "-";
            if (expanded > 0) {
                perExp = Format("%.1f", f.Ns / expanded);
                if (host >= 0) own = Format("%.1f", (f.Ns - host) / expanded);
                const Figure* b = BaselineOf(name);
                if (b && host >= 0 && b->Counter("expanded") > 0) {
                    const double baseNs = b->Ns / b->Counter("expanded");
                    base = Format("%.1f", baseNs);
                    ratio = Format("%.2f", (f.Ns - host) / expanded / baseNs);
                }
            }
            std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(), Time(f.Ns).c_str(),
                        expanded >= 0 ? Format("%.0f", expanded).c_str() : "-",
                        f.Counter("host_calls") >= 0 ? Format("%.0f", f.Counter("host_calls")).c_str() : "-",
                        perExp.c_str(), own.c_str(), base.c_str(), ratio.c_str(),
                        dense350 ? Format("%.4g", dense350->Ns / f.Ns).c_str() : "-",
                        dense1050 ? Format("%.4g", dense1050->Ns / f.Ns).c_str() : "-");
        }

        std::printf("\nTargets (ratios from this run):\n");
        const Figure* near = Find("BM_FindPath/open/tiles:10");
        const Figure* far = Find("BM_FindPath/open/tiles:800");
        const Figure* ring = Find("BM_CountStepsInRing/open/radius:8");
        if (dense350 && near)
            Target("FindPath 10 tiles, open, vs one dense 350 build", dense350->Ns / near->Ns, 200, true);
        if (dense1050 && far)
            Target("FindPath 800 tiles, open, vs one dense 1050 build", dense1050->Ns / far->Ns, 100, true);
        if (dense350 && ring)
            Target("CountStepsInRing r8, open, vs 288 dense 350 builds (288 x one build)", 288 * dense350->Ns / ring->Ns,
                   300, true);
        double worst = 0;
        std::string worstName;
        for (const auto& entry : m_Figures) {
            const Figure* b = BaselineOf(entry.first);
            const Figure& f = entry.second;
            if (!b || f.Counter("host_ns") < 0 || f.Counter("expanded") <= 0 || b->Counter("expanded") <= 0) continue;
            const double r = (f.Ns - f.Counter("host_ns")) / f.Counter("expanded") / (b->Ns / b->Counter("expanded"));
            if (r > worst) {
                worst = r;
                worstName = entry.first;
            }
        }
        if (!worstName.empty())
            Target(("own cost per expansion vs baseline, worst case " + worstName).c_str(), worst, 3, false);
    }

   private:
    const Figure* Find(const std::string& name) const {
        auto it = m_Figures.find(name);
        return it == m_Figures.end() ? nullptr : &it->second;
    }
    const Figure* BaselineOf(const std::string& name) const {
        const std::string prefix = "BM_FindPath/";
        if (name.rfind(prefix, 0) != 0) return nullptr;
        return Find("BM_Baseline/" + name.substr(prefix.size()));
    }
    static void Target(const char* what, double value, double goal, bool atLeast) {
        const bool met = atLeast ? value >= goal : value <= goal;
        std::printf("- %s: %.4gx (goal %s %gx): %s\n", what, value, atLeast ? ">=" : "<=", goal, met ? "met" : "MISSED");
    }
    template <class... A>
    static std::string Format(const char* format, A... args) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, format, args...);
        return buffer;
    }
    static std::string Time(double ns) {
        if (ns >= 1e6) return Format("%.2f ms", ns / 1e6);
        if (ns >= 1e3) return Format("%.2f us", ns / 1e3);
        return Format("%.0f ns", ns);
    }

    std::map<std::string, Figure> m_Figures;
};

void RegisterAll() {
    using benchmark::RegisterBenchmark;
    const auto us = benchmark::kMicrosecond;
    RegisterBenchmark("BM_DenseGridBuild", BM_DenseGridBuild)->ArgName("side")->Arg(350)->Arg(1050)->Unit(us);
    for (MapKind kind : kAllMaps) {
        const std::string map = MapName(kind);
        auto* findPath = RegisterBenchmark(("BM_FindPath/" + map).c_str(), BM_FindPath, kind)->ArgName("tiles")->Unit(us);
        for (int32_t d : kDistances) findPath->Arg(d);
        if (kind != MapKind::TwoFloors) {  // the baseline knows one layer only
            auto* baseline =
                RegisterBenchmark(("BM_Baseline/" + map).c_str(), BM_Baseline, kind)->ArgName("tiles")->Unit(us);
            for (int32_t d : kDistances) baseline->Arg(d);
        }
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
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RegisterAll();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}
