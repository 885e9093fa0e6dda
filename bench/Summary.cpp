// The table printed after the benchmarks: per-case figures, the ratios and the goals.
#include "Summary.h"

#include <algorithm>
#include <cstdio>

namespace vexalbench {

namespace {

// Gathers the fastest repetition of every case while the benchmarks run, then prints a table and
// checks ratios between cases against fixed goals. ReportRuns fills the figures and PrintSummary
// reads them, so it has to come after the run. Cases are matched by name alone:
// BM_FindPath/M/tiles:300 is set against BM_Baseline/M/tiles:300, so renaming a benchmark or its
// argument breaks the pairing. A negative number means unknown throughout; it passes through the
// ratios and ends as a dash or as "not measured".
template <class... A>
std::string Format(const char* format, A... args) {
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format, args...);
    return buffer;
}

std::string Time(double ns) {
    if (ns >= 1e6) return Format("%.2f ms", ns / 1e6);
    if (ns >= 1e3) return Format("%.2f us", ns / 1e3);
    return Format("%.0f ns", ns);
}

// An own cost below zero, possible when the replay took longer than the call, also prints as a
// dash.
std::string Or(double v, const char* format) { return v >= 0 ? Format(format, v) : "-"; }

// The limit itself still counts as met. The verdict is only printed; nothing is returned to the
// caller.
void Goal(const std::string& what, double value, double limit) {
    if (value < 0) {
        std::printf("- %s: not measured\n", what.c_str());
        return;
    }
    std::printf("- %s: %.2fx (goal <= %gx): %s\n", what.c_str(), value, limit, value <= limit ? "met" : "MISSED");
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }
bool EndsWith(const std::string& s, const std::string& suffix) {
    // The size check must come first: with a longer suffix the subtraction would wrap around and
    // compare would throw.
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

}  // namespace

double SummaryReporter::Figure::Counter(const char* name) const {
    auto it = Counters.find(name);
    return it == Counters.end() ? -1 : it->second;
}

// For example, a call of 50000 ns with a host share of 20000 ns and 300 expansions gives 100 ns
// per expansion. A missing or zero count yields -1 instead of a division by zero.
double SummaryReporter::Figure::Own(const char* per) const {
    const double n = Counter(per);
    if (n <= 0 || HostNs < 0 || Ns < 0) return -1;
    return (Ns - HostNs) / n;
}

void SummaryReporter::ReportRuns(const std::vector<Run>& runs) {
    ErrorCountingReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Leaves out failed runs and aggregates such as mean and median, which would otherwise
        // compete with real repetitions for the fastest time.
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) continue;
        // Each repetition reports alone; the machine is shared, so the fastest one counts.
        Figure& f = m_Figures[run.benchmark_name()];
        // The accumulated time is in seconds over all iterations: 0.5 s in 1000 iterations is
        // 500000 ns per call.
        const double ns = run.real_accumulated_time * 1e9 / static_cast<double>(run.iterations);
        if (f.Ns < 0 || ns < f.Ns) f.Ns = ns;
        ++f.Repetitions;
        for (const auto& c : run.counters) {
            if (c.first == "host_ns") {
                // The minimum is kept apart from the one for Ns, so the two may come from
                // different repetitions. Other counters simply keep the last repetition's value.
                if (f.HostNs < 0 || c.second.value < f.HostNs) f.HostNs = c.second.value;
            } else {
                f.Counters[c.first] = c.second.value;
            }
        }
    }
}

const SummaryReporter::Figure* SummaryReporter::Find(const std::string& name) const {
    auto it = m_Figures.find(name);
    return it == m_Figures.end() ? nullptr : &it->second;
}

const SummaryReporter::Figure* SummaryReporter::BaselineOf(const std::string& name) const {
    // The trailing slash keeps out BM_FindPathOverrides and BM_FindPathWalledIn, which have no
    // baseline.
    const std::string prefix = "BM_FindPath/";
    if (!StartsWith(name, prefix)) return nullptr;
    return Find("BM_Baseline/" + name.substr(prefix.size()));
}

// The baseline makes no host calls, so its whole time counts as its own. An own cost of 120 ns
// against 3000000 ns for 30000 expansions (100 ns each) gives 1.2.
double SummaryReporter::OwnRatio(const std::string& name) const {
    const Figure* f = Find(name);
    const Figure* b = BaselineOf(name);
    if (!f || !b || f->Own("expanded") < 0 || b->Counter("expanded") <= 0) return -1;
    return f->Own("expanded") / (b->Ns / b->Counter("expanded"));
}

void SummaryReporter::PrintSummary() const {
    const Figure* dense350 = Find("BM_DenseGridBuild/side:350");
    const Figure* dense1050 = Find("BM_DenseGridBuild/side:1050");
    int repetitions = 0;
    for (const auto& entry : m_Figures) repetitions = std::max(repetitions, entry.second.Repetitions);
    std::printf("\nFastest of %d repetition(s) per case.\n\n", repetitions);
    std::printf(
        "| Case | Time per call | Expanded | Probes | Host calls | own ns per expansion | own ns per probe | "
        "baseline ns per expansion | own / baseline | dense 350 build / call | dense 1050 build / call |\n"
        "|---|---|---|---|---|---|---|---|---|---|---|\n");
    for (const auto& entry : m_Figures) {
        const std::string& name = entry.first;
        const Figure& f = entry.second;
        // Baseline cases get no row; their figures appear in the row of the matching FindPath
        // case.
        if (StartsWith(name, "BM_Baseline/")) continue;
        const Figure* b = BaselineOf(name);
        const double baseNs = b && b->Counter("expanded") > 0 ? b->Ns / b->Counter("expanded") : -1;
        // substr(3) drops "BM_". The temporary strings behind the c_str() pointers live until the
        // printf call ends, so the formatting has to stay inside this one statement. In the last
        // two columns a value above 1 means that building the dense grid alone takes longer than
        // the call.
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.substr(3).c_str(),
                    Time(f.Ns).c_str(), Or(f.Counter("expanded"), "%.0f").c_str(),
                    Or(f.Counter("probes"), "%.0f").c_str(), Or(f.Counter("host_calls"), "%.0f").c_str(),
                    Or(f.Own("expanded"), "%.1f").c_str(), Or(f.Own("probes"), "%.1f").c_str(),
                    Or(baseNs, "%.1f").c_str(), Or(OwnRatio(name), "%.2f").c_str(),
                    dense350 ? Format("%.4g", dense350->Ns / f.Ns).c_str() : "-",
                    dense1050 ? Format("%.4g", dense1050->Ns / f.Ns).c_str() : "-");
    }

    std::printf("\nGoals (ratios of own cost, fastest repetition of each case):\n");
    double worstShort = -1, worstMid = -1, worstFar = -1;
    std::string shortName, midName, farName;
    for (const auto& entry : m_Figures) {
        const std::string& name = entry.first;
        const double r = OwnRatio(name);
        if (r < 0) continue;
        // The "tiles:" part is needed: a bare "50" would also match the 150 case.
        const bool isShort = EndsWith(name, "tiles:10") || EndsWith(name, "tiles:50");
        const bool isFar = EndsWith(name, "tiles:800");
        // Whatever is neither short nor far, here 150 and 300 tiles, lands in the middle group.
        // The worst values start at -1, so any known ratio replaces them and an empty group is
        // reported as not measured.
        double& worst = isShort ? worstShort : isFar ? worstFar : worstMid;
        std::string& which = isShort ? shortName : isFar ? farName : midName;
        if (r > worst) {
            worst = r;
            which = name.substr(3);
        }
    }
    Goal("own / baseline per expansion, 150 and 300 tiles, worst " + midName, worstMid, 1.15);
    Goal("own / baseline per expansion, 800 tiles, worst " + farName, worstFar, 1.4);
    Goal("own / baseline per expansion, 10 and 50 tiles, worst " + shortName, worstShort, 2);
    for (const auto& entry : m_Figures) {
        const std::string& name = entry.first;
        if (!StartsWith(name, "BM_FindPathOverrides/")) continue;
        // 21 is the length of "BM_FindPathOverrides/", so this cuts out the map's name up to the
        // next slash. The reference is then that map's 300-tile case, the distance the override
        // cases use.
        const std::string map = name.substr(21, name.find('/', 21) - 21);
        const Figure* empty = Find("BM_FindPath/" + map + "/tiles:300");
        const double own = entry.second.Own("expanded");
        const double emptyOwn = empty ? empty->Own("expanded") : -1;
        Goal("override sets: " + name.substr(3) + " vs empty sets", own >= 0 && emptyOwn > 0 ? own / emptyOwn : -1,
             1.1);
    }
    for (const auto& entry : m_Figures) {
        const std::string& name = entry.first;
        if (!StartsWith(name, "BM_FindPath/") || !EndsWith(name, "tiles:800")) continue;
        // Swaps the final "800" for "300" to find the same map's shorter case. Costs are compared
        // per expansion, so the longer search's extra nodes do not count against it.
        const Figure* near = Find(name.substr(0, name.size() - 3) + "300");
        const double far = entry.second.Own("expanded");
        const double nearOwn = near ? near->Own("expanded") : -1;
        Goal("grid 1050 vs 350: " + name.substr(3) + " vs 300 tiles, per expansion",
             far >= 0 && nearOwn > 0 ? far / nearOwn : -1, 1.4);
    }
}

}  // namespace vexalbench
