// vexal-path bench: a scenario file run through FindPath, with counts, ratios and times per bucket;
// with --against, on another build of the library too, query by query, with the time ratios and
// a check that both answered and called the host alike.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <unordered_set>

#include "cli/Commands.h"
#include "cli/OtherLibrary.h"
#include "common/Path.h"
#include "common/Picture.h"
#include "common/Diagnose.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "Reach.h"
#include "common/Progress.h"

namespace vexalpath {

using maphost::Point;

namespace {

// One scenario's outcome, filled in by RunScenarios and read by the statistics and both printers.
// Scen points into the scenario vector that RunBench owns, so that vector must outlive the results
// and must not be resized once they exist.
struct Result {
    const maphost::Scenario* Scen;
    Point Start, Goal;
    int Status;
    Outcome Kind;
    PathLength Length;  // found paths only
    double Ratio;       // octile length, rounded as the optimal is, over it; NAN without an optimal
    bool Below;         // shorter than the optimal by more than its rounding: the optimal is wrong
    double Micros;
    uint64_t HostCalls;
    bool Valid;
    // With --against: the other library's time, the nodes the tool's own library expanded as the
    // host sees them, and how the other library answered otherwise ("" when alike).
    double OtherMicros = NAN;
    // Stays -1 without --against, because the nodes are counted only in the traced runs.
    long Nodes = -1;
    std::string Difference;
};

// Nearest-rank percentile.
double Percentile(std::vector<double> v, double p) {
    // NAN stands for "no figure" throughout: Number writes it as null and Fixed as "-".
    if (v.empty()) return NAN;
    std::sort(v.begin(), v.end());
    // Five values at p = 0.5 give ceil(2.5) = 3, the middle one; four values give rank 2, the
    // lower of the middle two. The max below keeps a rank of 0 from wrapping around to a huge
    // index.
    const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
    return v[std::max<size_t>(rank, 1) - 1];
}

// The outcomes that ToJson writes under their own OutcomeKey. One added to the enum but not here
// would be counted by Stats without getting such a key.
constexpr Outcome kKinds[] = {Outcome::Found,       Outcome::Blocked, Outcome::Unreachable, Outcome::OutsideWindow,
                              Outcome::Unexplained, Outcome::TooFar,  Outcome::TooLong,     Outcome::Other};

// Running totals for one group of queries. Add takes in one result at a time, and the means and
// percentiles are worked out from the stored values when asked for. Micros has an entry per query
// but Ratios only for those compared with an optimal length, so the two can differ in size.
struct Stats {
    long Queries = 0, Invalid = 0, Below = 0;
    std::map<Outcome, long> Count;
    std::vector<double> Ratios, Micros;
    double HostCalls = 0;

    void Add(const Result& r) {
        ++Queries;
        ++Count[r.Kind];
        if (!r.Valid) ++Invalid;
        if (r.Below) ++Below;
        // A single NAN would turn the mean into NAN and upset the ordering max_element relies on,
        // so queries without a ratio stay out.
        if (!std::isnan(r.Ratio)) Ratios.push_back(r.Ratio);
        Micros.push_back(r.Micros);
        HostCalls += static_cast<double>(r.HostCalls);
    }
    // Uses find, since operator[] would insert a missing outcome and cannot be called on a const
    // map.
    long Of(Outcome o) const {
        const auto it = Count.find(o);
        return it == Count.end() ? 0 : it->second;
    }
    // Queries that ended without a path for a reason on the map or in the search. TooFar, TooLong
    // and Other are not part of this sum; they have columns of their own.
    long NotFound() const {
        return Of(Outcome::Blocked) + Of(Outcome::Unreachable) + Of(Outcome::OutsideWindow) + Of(Outcome::Unexplained);
    }
    double MeanRatio() const {
        double sum = 0;
        for (double r : Ratios) sum += r;
        return Ratios.empty() ? NAN : sum / static_cast<double>(Ratios.size());
    }
    double WorstRatio() const { return Ratios.empty() ? NAN : *std::max_element(Ratios.begin(), Ratios.end()); }
    double Percentile(double p) const { return vexalpath::Percentile(Micros, p); }
    double HostCallsPerQuery() const { return Queries ? HostCalls / static_cast<double>(Queries) : NAN; }
};

// JSON has no NaN, so a missing figure is written as null, which a reader can tell from a real 0.
nlohmann::json Number(double v) { return std::isnan(v) ? nlohmann::json(nullptr) : nlohmann::json(v); }

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// One column of the text table and the JSON key that carries the same figure.
struct Column {
    // A dot in Key stands for one level of nesting: "ratio.mean" is the "mean" inside the "ratio"
    // object that ToJson builds.
    const char* Header;
    const char* Key;
    // A plain function pointer, which is enough because the lambdas in kColumns capture nothing.
    std::string (*Text)(const Stats&);
};

std::string Count(long n) { return std::to_string(n); }

// The order here is the order of the columns from left to right. Table takes header, width and
// text from the same entry, so a new column needs just one new line here, plus its figure in
// ToJson.
const Column kColumns[] = {
    {"queries", "queries", [](const Stats& s) { return Count(s.Queries); }},
    {"found", "found", [](const Stats& s) { return Count(s.Of(Outcome::Found)); }},
    {"not found", "not_found", [](const Stats& s) { return Count(s.NotFound()); }},
    {"unreachable", "unreachable", [](const Stats& s) { return Count(s.Of(Outcome::Unreachable)); }},
    {"outside window", "outside_window", [](const Stats& s) { return Count(s.Of(Outcome::OutsideWindow)); }},
    {"wall/no data", "wall_or_no_data", [](const Stats& s) { return Count(s.Of(Outcome::Blocked)); }},
    {"unexplained", "unexplained", [](const Stats& s) { return Count(s.Of(Outcome::Unexplained)); }},
    {"too far", "too_far", [](const Stats& s) { return Count(s.Of(Outcome::TooFar)); }},
    {"too long", "too_long", [](const Stats& s) { return Count(s.Of(Outcome::TooLong)); }},
    {"other", "other", [](const Stats& s) { return Count(s.Of(Outcome::Other)); }},
    {"invalid", "invalid_paths", [](const Stats& s) { return Count(s.Invalid); }},
    {"mean ratio", "ratio.mean", [](const Stats& s) { return Fixed(s.MeanRatio(), 4); }},
    {"worst ratio", "ratio.worst", [](const Stats& s) { return Fixed(s.WorstRatio(), 4); }},
    {"median us", "time_us.median", [](const Stats& s) { return Fixed(s.Percentile(0.5), 1); }},
    {"p95 us", "time_us.p95", [](const Stats& s) { return Fixed(s.Percentile(0.95), 1); }},
    {"host calls", "host_calls_per_query", [](const Stats& s) { return Fixed(s.HostCallsPerQuery(), 0); }},
};

nlohmann::json ToJson(const Stats& s) {
    nlohmann::json j = {
        {"queries", s.Queries},
        {"found", s.Of(Outcome::Found)},
        {"not_found", s.NotFound()},
        {"refused", {{"too_far", s.Of(Outcome::TooFar)}, {"too_long", s.Of(Outcome::TooLong)}}},
        {"invalid_paths", s.Invalid},
        {"below_optimal", s.Below},
        {"ratio", {{"compared", s.Ratios.size()}, {"mean", Number(s.MeanRatio())}, {"worst", Number(s.WorstRatio())}}},
        {"time_us", {{"median", Number(s.Percentile(0.5))}, {"p95", Number(s.Percentile(0.95))}}},
        {"host_calls_per_query", Number(s.HostCallsPerQuery())}};
    // Found already has its key above. The refusals appear twice, grouped under "refused" and
    // again under their own keys.
    for (Outcome o : kKinds)
        if (o != Outcome::Found) j[OutcomeKey(o)] = s.Of(o);
    return j;
}

// Prints the header and one line per row, the values set flush right under their headers. The rows
// hold pointers, so the Stats must live until this returns.
void Table(std::ostream& out, const std::vector<std::pair<std::string, const Stats*>>& rows) {
    std::string line = "bucket";
    std::vector<size_t> widths;
    // A column is as wide as its header but at least 6: "found" gets 6, "outside window" 14. The
    // width is a minimum for printf, so a longer number pushes the line out of step rather than
    // losing digits.
    for (const Column& c : kColumns) widths.push_back(std::max<size_t>(std::string(c.Header).size(), 6));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%-7s", "bucket");
    line = buf;
    for (size_t i = 0; i < std::size(kColumns); ++i) {
        std::snprintf(buf, sizeof buf, "  %*s", static_cast<int>(widths[i]), kColumns[i].Header);
        line += buf;
    }
    out << line << "\n";
    for (const auto& [name, s] : rows) {
        std::snprintf(buf, sizeof buf, "%-7s", name.c_str());
        line = buf;
        for (size_t i = 0; i < std::size(kColumns); ++i) {
            std::snprintf(buf, sizeof buf, "  %*s", static_cast<int>(widths[i]), kColumns[i].Text(*s).c_str());
            line += buf;
        }
        out << line << "\n";
    }
}

std::string Xy(const Point& p) { return std::to_string(p.X) + "," + std::to_string(p.Y); }

// Our length against an optimal written with d decimals: the true optimum lies within half a unit
// of the last decimal, so our length is rounded the same way before the two are compared.
struct Comparison {
    double Ratio;
    bool Below;
};
// Expects an optimal above 0, which RunScenarios checks. With an optimal of 9.66 and 2 decimals, a
// length of 9.65685 rounds to 9.66 and reads exactly 1.0, while 11.0711 gives 11.07 / 9.66, about
// 1.146. Below tests the unrounded length against 9.66 - 0.005 = 9.655, so 9.65685 does not count
// as shorter.
Comparison Compare(double length, double optimal, int decimals) {
    const double unit = std::pow(10.0, -decimals);
    const double rounded = std::round(length / unit) * unit;
    // Scales with the optimal because the error of double arithmetic grows with the size of the
    // numbers; the max keeps it from vanishing for short paths.
    const double slack = 1e-9 * std::max(1.0, optimal);  // the double arithmetic's own
    const double ratio = std::abs(rounded - optimal) <= slack ? 1.0 : rounded / optimal;
    return {ratio, length < optimal - unit / 2 - slack};
}

// How a scenario file fits the map. Refused: it names another map file, or a tenth of its
// scenarios (and at least two) put a start or goal where no walker can stand, as a file made on
// another map of the same size does. Warned: fewer such points, which can be meant (to try the
// answer for a wall).
struct Fit {
    // RunBench stops on the first of the Refusals unless --force is given, and then treats them
    // like the Warnings.
    std::vector<std::string> Refusals, Warnings;
};
Fit CheckFit(const std::vector<maphost::Scenario>& scens, const maphost::TileMap& map, const BenchOptions& o) {
    Fit fit;
    if (const maphost::Scenario* other = maphost::OtherMapName(scens, o.map))
        fit.Refusals.push_back(o.scen + ":" + std::to_string(other->Line) + ": the scenario names the map '" +
                               maphost::Escape(other->MapName) + "', but the map given is '" +
                               maphost::BaseName(o.map) + "'");
    // Counts scenarios, not points: the goal is looked at only when the start is fine, so one
    // scenario with both on walls adds 1.
    long misplaced = 0;
    std::string first;
    for (const maphost::Scenario& s : scens) {
        std::string why = TileProblem(map, s.Start, "start");
        if (why.empty()) why = TileProblem(map, s.Goal, "goal");
        // The increment runs only for a misplaced scenario, and its old value is 0 just once, so
        // the text keeps the first one found.
        if (!why.empty() && misplaced++ == 0) first = o.scen + ":" + std::to_string(s.Line) + ": " + why;
    }
    // With 50 scenarios, 5 misplaced ones refuse the file (5 * 10 >= 50) and 4 only warn. With 10
    // scenarios a single one reaches the tenth too, but still only warns because two are needed.
    if (misplaced > 0) {
        const std::string text =
            first + (misplaced > 1 ? "; " + Plural(misplaced, "scenario") + " of " + std::to_string(scens.size()) +
                                         " put a start or goal on a wall or a tile without data"
                                   : "");
        (misplaced >= 2 && misplaced * 10 >= static_cast<long>(scens.size()) ? fit.Refusals : fit.Warnings)
            .push_back(text);
    }
    return fit;
}

using VexalPathfinderDll::IVexalPathfinderInterface;
using Counters = maphost::MapHost::Counters;

// One FindPath: its answer, its time and its host calls per kind.
struct Run {
    // RunScenarios keeps one Run per library and query: the whole answer of the first repetition,
    // with Micros lowered to the fastest.
    int32_t Status = 0;
    std::vector<Point> Points;
    double Micros = 0;
    Counters Calls;
};

// Compares totals per kind only. Calls made in another order or with other arguments pass here and
// are caught by the traced hash in RunScenarios.
bool SameCalls(const Counters& a, const Counters& b) {
    return a.TileRequests == b.TileRequests && a.HandedOut == b.HandedOut && a.Releases == b.Releases &&
           a.SourceCalls == b.SourceCalls && a.TargetCalls == b.TargetCalls;
}

std::string CallsText(const Counters& c) {
    return std::to_string(c.TileRequests) + " TileData (" + std::to_string(c.HandedOut) + " with an object), " +
           std::to_string(c.SourceCalls) + " SourceZ, " + std::to_string(c.TargetCalls) + " TargetZ, " +
           std::to_string(c.Releases) + " Release";
}

// How b answered otherwise than a (a: the tool's own library), or "".
std::string Difference(const Run& a, const Run& b) {
    // Reports the first thing that differs and stops, going from the status to the points to the
    // calls. Differing calls are therefore named only when status and points agree.
    if (a.Status != b.Status) return "status " + std::to_string(a.Status) + " against " + std::to_string(b.Status);
    if (a.Points != b.Points) {
        // Skips the points both paths share. If b is the first two points of a three-point a, the
        // loop stops at i = 2 and the text says that point 3 is a's point against "none".
        size_t i = 0;
        while (i < a.Points.size() && i < b.Points.size() && a.Points[i] == b.Points[i]) ++i;
        auto at = [&](const std::vector<Point>& p) { return i < p.size() ? Str(p[i]) : std::string("none"); };
        return "point " + std::to_string(i + 1) + " is " + at(a.Points) + " against " + at(b.Points);
    }
    if (!SameCalls(a.Calls, b.Calls)) return "host calls " + CallsText(a.Calls) + " against " + CallsText(b.Calls);
    return "";
}

// Every scenario through FindPath, on its floors' lowest heights, timed one by one after an
// untimed first query (cold caches and first allocations); the fastest of `repeat` runs counts.
// With another library, each query runs on both in turn, the first of them alternating, and
// then once more on each untimed with the host tracing its calls.
std::vector<Result> RunScenarios(const maphost::TileMap& map, const std::vector<maphost::Scenario>& scens,
                                 Diagnosis& diagnosis, Progress& progress, int repeat,
                                 IVexalPathfinderInterface* other) {
    // One host serves both libraries, so its counters run on across all queries and its trace
    // settings apply to whichever library is searching.
    maphost::MapHost host(map);
    auto* pf = Pathfinder();
    if (other) host.Attach(other);
    host.Attach(pf);
    // A tile without a floor height is asked about at height 0, so scenarios that start or end on
    // a wall still run and get an answer to classify.
    auto floorZ = [&](const Point& p) {
        const int f = map.LowestFloor(p.X, p.Y);
        return f == maphost::kNoHeight ? 0 : f;
    };
    // Runs and measures one query. The host's counters are not reset; the calls of this query are
    // the difference from the copy taken before it. The clock covers FindBetween with its
    // callbacks into the host, but not the copying of the points or the release of the list.
    auto once = [&](IVexalPathfinderInterface* engine, const Point& start, const Point& goal) {
        Run run;
        const Counters c0 = host.counters;
        const auto t0 = std::chrono::steady_clock::now();
        VexalPathfinderDll::IVexalPathResultList* list = FindBetween(engine, start, goal, 0, 0, 0, 0, &run.Status);
        const auto t1 = std::chrono::steady_clock::now();
        run.Calls = host.counters.Since(c0);
        // The points are copied out first, because the list must not be used after its Release.
        run.Points = TakePoints(list);
        if (list) list->Release();
        run.Micros = std::chrono::duration<double, std::micro>(t1 - t0).count();
        return run;
    };
    // The calls' hash and the nodes expanded: a search asks SourceZ only for moves out of a node
    // it expands, so its distinct (tile, height) pairs are those nodes.
    auto traced = [&](IVexalPathfinderInterface* engine, const Point& start, const Point& goal) {
        // Both libraries' traces start from the same value, so equal call sequences end in equal
        // hashes.
        uint64_t hash = 0xcbf29ce484222325ull;
        std::unordered_set<uint64_t> nodes;
        // The host now holds a pointer to a local variable and a callback that refers to another.
        // Both are cleared before the return; otherwise later searches would write to variables
        // that no longer exist, and timed runs would carry the cost of tracing.
        host.trace = &hash;
        host.onSource = [&](int x, int y, int z) {
            // Packs a node into one key: x from bit 32 up, y in bits 8 to 23, z in bits 0 to 7.
            // For x = 3, y = 5, z = 2 that is 0x300000502. The unsigned casts stop a negative
            // value from spreading its sign bits over the neighbouring fields.
            nodes.insert(uint64_t(uint32_t(x)) << 32 | uint64_t(uint16_t(y)) << 8 | uint8_t(z));
        };
        int32_t status = 0;
        if (auto* list = FindBetween(engine, start, goal, 0, 0, 0, 0, &status)) list->Release();
        host.trace = nullptr;
        host.onSource = nullptr;
        return std::pair{hash, static_cast<long>(nodes.size())};
    };
    {
        // Needs at least one scenario, which RunBench makes sure of before the call.
        const maphost::Scenario& s = scens.front();
        const Point start{s.Start.X, s.Start.Y, floorZ(s.Start)}, goal{s.Goal.X, s.Goal.Y, floorZ(s.Goal)};
        // The entry for the other library is null without --against and is skipped.
        for (IVexalPathfinderInterface* engine : {other, pf})
            if (engine) once(engine, start, goal);
    }
    std::vector<Result> results;
    results.reserve(scens.size());
    for (const maphost::Scenario& s : scens) {
        const Point start{s.Start.X, s.Start.Y, floorZ(s.Start)}, goal{s.Goal.X, s.Goal.Y, floorZ(s.Goal)};
        Run mine, theirs;
        std::string difference;
        for (int rep = 0; rep < repeat; ++rep) {
            // The results so far are also the index of this query, as one is added at the end of
            // each pass. Query 0 starts with the tool's own library, its second repetition with
            // the other, and query 1 the other way round, so neither keeps the advantage of caches
            // the other has just warmed.
            const bool mineFirst = !other || (results.size() + static_cast<size_t>(rep)) % 2 == 0;
            for (int k = 0; k < (other ? 2 : 1); ++k) {
                // When the other library goes first, k = 0 gives false and k = 1 gives true; when
                // the tool's own goes first, it is the reverse.
                const bool isMine = (k == 0) == mineFirst;
                const Run run = once(isMine ? pf : other, start, goal);
                Run& kept = isMine ? mine : theirs;
                // The first repetition is the reference. Later ones can lower its time, but their
                // status, points and calls are only compared with it.
                if (rep == 0) {
                    kept = run;
                    continue;
                }
                kept.Micros = std::min(kept.Micros, run.Micros);
                // A library that answers the same query in two ways is noted here. The first such
                // note is kept and later takes precedence over a comparison between the libraries.
                const std::string changed = Difference(kept, run);
                if (difference.empty() && !changed.empty())
                    difference = std::string(isMine ? "the tool's own" : "the other") +
                                 " library answered another run otherwise: " + changed;
            }
        }
        const std::vector<Point>& points = mine.Points;
        const int32_t status = mine.Status;
        // The values follow the order of the fields in Result, so a field added there must be
        // added here too. A query without a path keeps Valid true and Ratio NAN: it is not counted
        // as an invalid path and takes no part in the ratios.
        Result r{&s,   start, goal, status, Outcome::Found, {}, NAN, false, mine.Micros, mine.Calls.MapCalls(),
                 true, NAN,   -1,   ""};
        if (other) {
            r.OtherMicros = theirs.Micros;
            // Traced only after the timed repetitions of this query, so the extra work does not
            // show in its times or counters.
            const auto [mineHash, mineNodes] = traced(pf, start, goal);
            const auto [theirHash, theirNodes] = traced(other, start, goal);
            r.Nodes = mineNodes;
            // Goes from the most telling check to the least: a change between repetitions, then
            // status, points and counts, and last the hash, which shows that the call sequences
            // differ but not where.
            if (difference.empty()) difference = Difference(mine, theirs);
            if (difference.empty() && mineHash != theirHash)
                difference =
                    "the same host calls per kind, but their order, arguments or answers differ" +
                    std::string(mineNodes != theirNodes ? " (" + std::to_string(mineNodes) + " nodes against " +
                                                              std::to_string(theirNodes) + ")"
                                                        : "");
            r.Difference = difference;
        }
        r.Kind = diagnosis.Classify({start, goal, 0, 0}, status);
        // Statuses from kPathAtGoal up count as answers with a path to measure and check.
        if (status >= VexalPathfinderDll::kPathAtGoal) {
            r.Length = MeasurePath(start, points);
            // The path must pass CheckPath without a complaint and, unless the status is
            // kPathAtGoal, end on the goal's tile. Only X and Y are compared, so ending there at
            // another height is accepted.
            r.Valid =
                CheckPath(map, start, points).empty() &&
                (status == VexalPathfinderDll::kPathAtGoal || (points.back().X == goal.X && points.back().Y == goal.Y));
            // Without an optimal length the ratio stays NAN, and the JSON's "compared" count shows
            // how many queries had one.
            if (s.Optimal > 0) {
                const Comparison c = Compare(r.Length.Octile(), s.Optimal, s.Decimals);
                r.Ratio = c.Ratio, r.Below = c.Below;
            }
        }
        results.push_back(r);
        progress.Update(results.size());
    }
    progress.Finish();
    return results;
}

// Both libraries' times over a set of queries, and how many answered alike.
struct PairStats {
    // Mine and Theirs grow together, one entry each per query, but Percentile sorts its own
    // copies, so a percentile of each may come from different queries.
    std::vector<double> Mine, Theirs;
    double SumMine = 0, SumTheirs = 0;
    long Same = 0;
    void Add(const Result& r) {
        Mine.push_back(r.Micros), Theirs.push_back(r.OtherMicros);
        SumMine += r.Micros, SumTheirs += r.OtherMicros;
        if (r.Difference.empty()) ++Same;
    }
    long Queries() const { return static_cast<long>(Mine.size()); }
    // A ratio of percentiles, not a percentile of ratios; below 1 the tool's own library is
    // faster. Times of 10, 20, 30 against 20, 20, 40 give 20 / 20 = 1 at the median, while
    // TotalRatio gives 60 / 80 = 0.75.
    double Ratio(double p) const { return vexalpath::Percentile(Mine, p) / vexalpath::Percentile(Theirs, p); }
    double TotalRatio() const { return SumTheirs > 0 ? SumMine / SumTheirs : NAN; }
};

// 49 nodes are short, 50 and 999 medium, 1000 long. kNodesNote states the same limits in words and
// has to change with them.
const char* SizeClass(long nodes) { return nodes < 50 ? "short" : nodes < 1000 ? "medium" : "long"; }
// Both reports walk this list to print the classes from short to long, since the map itself would
// sort them by name. A class that SizeClass returns but this list lacks would not be printed.
constexpr const char* kSizeClasses[] = {"short", "medium", "long"};

struct AgainstReport {
    std::map<int, PairStats> Buckets;
    std::map<std::string, PairStats> Classes;
    PairStats All;
    // Puts each result into its bucket, its size class and the total, so buckets and classes each
    // add up to All. The classes need Nodes from the traced runs, so the results must come from a
    // run with another library.
    explicit AgainstReport(const std::vector<Result>& results) {
        for (const Result& r : results) {
            Buckets[r.Scen->Bucket].Add(r);
            Classes[SizeClass(r.Nodes)].Add(r);
            All.Add(r);
        }
    }
    long Differences() const { return All.Queries() - All.Same; }
};

nlohmann::json ToJson(const PairStats& s) {
    auto pair = [&](double p) {
        return nlohmann::json{{"this", Number(vexalpath::Percentile(s.Mine, p))},
                              {"other", Number(vexalpath::Percentile(s.Theirs, p))},
                              {"ratio", Number(s.Ratio(p))}};
    };
    return {{"queries", s.Queries()},
            {"identical", s.Same},
            {"median_us", pair(0.5)},
            {"p95_us", pair(0.95)},
            {"total_ratio", Number(s.TotalRatio())}};
}

constexpr const char* kNodesNote =
    "nodes: what a search expanded as the host sees it, the (tile, height) pairs SourceZCallback was asked about "
    "(a search asks it only for moves out of a node it expands); short under 50, medium under 1000, long from "
    "1000";
constexpr const char* kIdenticalNote =
    "identical: the same status, points and host calls per kind, and in an untimed run of each with the host "
    "tracing, the same sequence of host calls with their arguments and answers";

// The JSON form of the comparison. Its list of mismatches is complete, while AgainstText stops
// after kShownDifferences.
nlohmann::json AgainstJson(const BenchOptions& o, const AgainstReport& a, const std::vector<Result>& results) {
    nlohmann::json j = {{"library", o.against},
                        {"repeat", o.repeat},
                        {"identical", a.Differences() == 0},
                        {"differences", a.Differences()},
                        {"overall", ToJson(a.All)},
                        {"size_classes", nlohmann::json::object()},
                        {"buckets", nlohmann::json::array()},
                        {"mismatches", nlohmann::json::array()},
                        {"nodes", kNodesNote},
                        {"identical_means", kIdenticalNote}};
    // A class without queries is left out instead of appearing with null figures.
    for (const char* c : kSizeClasses)
        if (a.Classes.count(c)) j["size_classes"][c] = ToJson(a.Classes.at(c));
    for (const auto& [b, s] : a.Buckets) {
        nlohmann::json e = ToJson(s);
        e["bucket"] = b;
        j["buckets"].push_back(e);
    }
    for (const Result& r : results)
        if (!r.Difference.empty()) j["mismatches"].push_back({{"line", r.Scen->Line}, {"difference", r.Difference}});
    return j;
}

constexpr long kShownDifferences = 20;

void AgainstText(std::ostream& out, const BenchOptions& o, const AgainstReport& a, const std::vector<Result>& results) {
    out << "against " << o.against << ": time ratios the tool's own library / the other, each query run on both in turn"
        << (o.repeat > 1 ? ", the fastest of " + std::to_string(o.repeat) + " runs each" : std::string()) << "\n";
    char buf[160];
    std::snprintf(buf, sizeof buf, "%-7s  %7s  %9s  %9s  %9s  %6s  %9s  %9s  %6s  %6s\n", "bucket", "queries",
                  "identical", "median us", "other", "ratio", "p95 us", "other", "ratio", "total");
    out << buf;
    // The widths repeat those of the header above, and both must change together for the columns
    // to line up.
    auto row = [&](const std::string& name, const PairStats& s) {
        std::snprintf(buf, sizeof buf, "%-7s  %7ld  %9ld  %9s  %9s  %6s  %9s  %9s  %6s  %6s\n", name.c_str(),
                      s.Queries(), s.Same, Fixed(vexalpath::Percentile(s.Mine, 0.5), 1).c_str(),
                      Fixed(vexalpath::Percentile(s.Theirs, 0.5), 1).c_str(), Fixed(s.Ratio(0.5), 3).c_str(),
                      Fixed(vexalpath::Percentile(s.Mine, 0.95), 1).c_str(),
                      Fixed(vexalpath::Percentile(s.Theirs, 0.95), 1).c_str(), Fixed(s.Ratio(0.95), 3).c_str(),
                      Fixed(s.TotalRatio(), 3).c_str());
        out << buf;
    };
    for (const auto& [b, s] : a.Buckets) row(std::to_string(b), s);
    for (const char* c : kSizeClasses)
        if (a.Classes.count(c)) row(c, a.Classes.at(c));
    row("all", a.All);
    out << "total: the sum of the times, the tool's own library's over the other's\n"
        << kNodesNote << "\n"
        << kIdenticalNote << "\n";
    if (a.Differences() == 0) {
        out << "identical: all " << Plural(a.All.Queries(), "query", "queries") << "\n";
        return;
    }
    out << "DIFFERENT: " << a.Differences() << " of " << Plural(a.All.Queries(), "query", "queries") << "\n";
    // Goes on counting after the limit is reached, because the increment runs for each differing
    // result. With 25 differences, 20 lines are printed and the last line says 5 more.
    long shown = 0;
    for (const Result& r : results)
        if (!r.Difference.empty() && shown++ < kShownDifferences)
            out << "line " << r.Scen->Line << ": " << r.Difference << "\n";
    if (shown > kShownDifferences) out << "... and " << shown - kShownDifferences << " more (--json lists all)\n";
}

// What the run is reported with: the figures overall and per bucket, and the warnings.
struct Report {
    // All and Buckets are filled from the same results, so each query counts once in All and once
    // in its bucket.
    Stats All;
    std::map<int, Stats> Buckets;
    std::vector<std::string> Warnings;
    size_t UpFront = 0;         // the warnings said on stderr already
    // Starting values for the min and max taken in RunBench. If no scenario has an optimal length,
    // RunBench lowers Fewest to Most and both read 0.
    int Fewest = 17, Most = 0;  // decimals of the optimal lengths
};

// Needs the complete figures in All, so it runs after the last Add. Its warnings land behind those
// of CheckFit, where PrintText finds them from UpFront on.
void AddRunWarnings(Report& rep) {
    const Stats& all = rep.All;
    if (all.Below > 0)
        rep.Warnings.push_back(Plural(all.Below, "path is", "paths are") +
                               " shorter than the scenario's optimal length by more than its rounding: the optimal "
                               "lengths do not fit this map (or were not measured with sqrt(2) per diagonal)");
    if (all.Of(Outcome::Unexplained) > 0)
        rep.Warnings.push_back(Plural(all.Of(Outcome::Unexplained), "query", "queries") +
                               " answered -1 although a way lies inside the search window");
    if (all.Invalid > 0)
        rep.Warnings.push_back(Plural(all.Invalid, "path") + " break the map's rules or miss the goal");
}

// Writes the whole report as a single JSON document. A null against leaves out the comparison,
// both as a whole and per result.
void PrintJson(std::ostream& out, const BenchOptions& o, const maphost::TileMap& map, const Report& rep,
               const std::vector<Result>& results, const Diagnosis& diagnosis, const AgainstReport* against) {
    nlohmann::json j = {{"map", o.map},
                        {"width", map.Width()},
                        {"height", map.Height()},
                        {"scenarios", o.scen},
                        {"optimal_decimals", {{"fewest", rep.Fewest}, {"most", rep.Most}}},
                        {"warnings", rep.Warnings},
                        {"overall", ToJson(rep.All)},
                        {"buckets", nlohmann::json::array()}};
    for (const auto& [b, s] : rep.Buckets) {
        nlohmann::json e = ToJson(s);
        e["bucket"] = b;
        j["buckets"].push_back(e);
    }
    if (against) j["against"] = AgainstJson(o, *against, results);
    if (o.details) {
        j["results"] = nlohmann::json::array();
        for (const Result& r : results) {
            // Length is measured for found paths only, so other outcomes write null where a 0
            // would look like a path of no length.
            const bool found = r.Kind == Outcome::Found;
            j["results"].push_back({{"line", r.Scen->Line},
                                    {"bucket", r.Scen->Bucket},
                                    {"start", {r.Start.X, r.Start.Y}},
                                    {"goal", {r.Goal.X, r.Goal.Y}},
                                    {"status", r.Status},
                                    {"outcome", OutcomeKey(r.Kind)},
                                    {"reason", diagnosis.Describe({r.Start, r.Goal, 0, 0}, r.Status, r.Kind)},
                                    {"length", found ? nlohmann::json(r.Length.Octile()) : nullptr},
                                    {"length_1_4", found ? nlohmann::json(r.Length.Value()) : nullptr},
                                    {"optimal", r.Scen->Optimal},
                                    {"ratio", Number(r.Ratio)},
                                    {"below_optimal", r.Below},
                                    {"valid", r.Valid},
                                    {"time_us", r.Micros},
                                    {"host_calls", r.HostCalls}});
            if (against) {
                // Refers to the entry just added and is used only until the next push_back, which
                // may move the array's elements.
                auto& e = j["results"].back();
                e["other_time_us"] = r.OtherMicros;
                e["nodes"] = r.Nodes;
                e["identical"] = r.Difference.empty();
            }
        }
    }
    out << j.dump(2) << "\n";
}

void PrintText(std::ostream& out, const BenchOptions& o, const maphost::TileMap& map, const Report& rep,
               const std::vector<Result>& results, const Diagnosis& diagnosis, const AgainstReport* against) {
    out << "bench: map " << o.map << " (" << map.Width() << " x " << map.Height() << "), "
        << Plural(results.size(), "scenario") << " from " << o.scen << "\n";
    std::vector<std::pair<std::string, const Stats*>> rows;
    // Takes the address of the map's own element, which the reference in the loop makes possible;
    // with a copy the pointers would dangle before Table reads them.
    for (const auto& [b, s] : rep.Buckets) rows.push_back({std::to_string(b), &s});
    rows.push_back({"all", &rep.All});
    Table(out, rows);
    const std::string decimals = rep.Fewest == rep.Most
                                     ? std::to_string(rep.Most)
                                     : std::to_string(rep.Fewest) + " to " + std::to_string(rep.Most);
    out << "ratio: path length over the scenario's optimal length, both counting sqrt(2) per diagonal; the path "
           "length is rounded to the decimals the file gives ("
        << decimals << "), so an optimal path reads 1.0000\n";
    // The two sides are asked of SearchWindowFor instead of being written into the text, so the
    // note follows the rule that function applies.
    out << "outside window: the map has a way, but not inside the search window of "
        << maphost::SearchWindowFor(0, 0, 0, 0)->Side << " or " << maphost::SearchWindowFor(0, 0, 0, 1000)->Side
        << " tiles a side\n";
    // Skips the warnings RunBench has already put on stderr. The JSON lists them all, as it may be
    // read without stderr.
    for (size_t i = rep.UpFront; i < rep.Warnings.size(); ++i) out << "warning: " << rep.Warnings[i] << "\n";
    if (against) AgainstText(out, o, *against, results);
    if (!o.details) return;
    for (const Result& r : results) {
        const bool found = r.Kind == Outcome::Found;
        out << "line " << r.Scen->Line << ": bucket " << r.Scen->Bucket << ", " << Xy(r.Start) << " -> " << Xy(r.Goal)
            << ", status " << r.Status << " (" << diagnosis.Describe({r.Start, r.Goal, 0, 0}, r.Status, r.Kind)
            << "), length "
            << (found ? Fixed(r.Length.Octile(), 4) + " (" + Fixed(r.Length.Value(), 1) + " at 1.4 per diagonal)" : "-")
            << ", optimal " << Fixed(r.Scen->Optimal, 4) << ", ratio " << Fixed(r.Ratio, 4) << ", "
            << Fixed(r.Micros, 1) << " us, " << r.HostCalls << " host calls"
            << (against ? ", other " + Fixed(r.OtherMicros, 1) + " us, " + std::to_string(r.Nodes) + " nodes" +
                              (r.Difference.empty() ? "" : ", DIFFERENT")
                        : "")
            << (r.Valid ? "" : ", INVALID") << (r.Below ? ", BELOW THE OPTIMAL" : "") << "\n";
    }
}

}  // namespace

// Runs from the cheap checks to the costly work: options, other library, map and scenarios, fit,
// queries, figures, output. Unusable input ends in a UsageError before the first query.
int RunBench(const BenchOptions& o, std::ostream& out, std::ostream& err) {
    if (o.limit < 0) throw UsageError("--limit must be 0 (all) or more");
    // Called for its exception only; the real decision is taken below, once the number of
    // scenarios is known.
    WantProgress(o.progress, false);  // checks the word before the files are read
    OtherLibrary other;
    if (!o.against.empty()) {
        other = LoadOtherLibrary(o.against);
        if (!other.Note.empty()) err << "vexal-path: note: " << other.Note << "\n";
    }
    const maphost::TileMap map = LoadMapOption(o.map);
    std::vector<maphost::Scenario> scens = maphost::LoadScenarios(o.scen);
    maphost::CheckScenarios(scens, map, o.scen);
    if (scens.empty()) throw UsageError(o.scen + ": no scenarios");
    Report rep;
    // Looks at the whole file before --limit shortens it, so the verdict on the fit does not
    // depend on how many scenarios are run.
    const Fit fit = CheckFit(scens, map, o);
    if (!fit.Refusals.empty() && !o.force)
        throw UsageError(fit.Refusals.front() +
                         ": the scenario file does not fit the map (--force runs it all the same)");
    // Refusals get this far only with --force and are then reported as ordinary warnings, ahead of
    // the others.
    for (const auto* list : {&fit.Refusals, &fit.Warnings})
        for (const std::string& w : *list) {
            err << "vexal-path: warning: " << w << "\n";
            rep.Warnings.push_back(w);
        }
    // Must be set before AddRunWarnings and the comparison add theirs, or PrintText would leave
    // those out.
    rep.UpFront = rep.Warnings.size();
    // Counts only scenarios with an optimal length, but over the whole file, including those that
    // --limit drops next.
    for (const maphost::Scenario& sc : scens)
        if (sc.Optimal > 0) rep.Fewest = std::min(rep.Fewest, sc.Decimals), rep.Most = std::max(rep.Most, sc.Decimals);
    rep.Fewest = std::min(rep.Fewest, rep.Most);
    // Has to happen before RunScenarios, whose results point into this vector.
    if (o.limit > 0 && static_cast<size_t>(o.limit) < scens.size()) scens.resize(static_cast<size_t>(o.limit));

    Diagnosis diagnosis(map);
    // In "auto" mode the bar needs at least 100 scenarios left after --limit, and a terminal on
    // stderr.
    Progress progress(err, WantProgress(o.progress, scens.size() >= 100), scens.size());
    const std::vector<Result> results = RunScenarios(map, scens, diagnosis, progress, o.repeat, other.Pathfinder);
    for (const Result& r : results) {
        rep.All.Add(r);
        rep.Buckets[r.Scen->Bucket].Add(r);
    }
    AddRunWarnings(rep);
    std::optional<AgainstReport> against;
    if (other.Pathfinder) {
        against.emplace(results);
        // Added before printing, so the difference shows among the warnings as well as in the
        // comparison itself.
        if (against->Differences() > 0)
            rep.Warnings.push_back(Plural(against->Differences(), "query", "queries") + " of " +
                                   std::to_string(results.size()) + " answered differently on " + o.against);
    }
    const AgainstReport* a = against ? &*against : nullptr;
    if (o.json)
        PrintJson(out, o, map, rep, results, diagnosis, a);
    else
        PrintText(out, o, map, rep, results, diagnosis, a);
    // Only differences between the two libraries give 1. Without --against the result is 0,
    // whatever warnings were printed.
    return a && a->Differences() > 0 ? 1 : 0;
}

}  // namespace vexalpath
