// vexal-path bench: a scenario file run through FindPath, with counts, ratios and times per bucket.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "cli/Commands.h"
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
};

constexpr Outcome kKinds[] = {Outcome::Found,       Outcome::Blocked, Outcome::Unreachable, Outcome::OutsideWindow,
                              Outcome::Unexplained, Outcome::TooFar,  Outcome::TooLong,     Outcome::Other};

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
        if (!std::isnan(r.Ratio)) Ratios.push_back(r.Ratio);
        Micros.push_back(r.Micros);
        HostCalls += static_cast<double>(r.HostCalls);
    }
    long Of(Outcome o) const {
        const auto it = Count.find(o);
        return it == Count.end() ? 0 : it->second;
    }
    long NotFound() const {
        return Of(Outcome::Blocked) + Of(Outcome::Unreachable) + Of(Outcome::OutsideWindow) + Of(Outcome::Unexplained);
    }
    double MeanRatio() const {
        double sum = 0;
        for (double r : Ratios) sum += r;
        return Ratios.empty() ? NAN : sum / static_cast<double>(Ratios.size());
    }
    double WorstRatio() const { return Ratios.empty() ? NAN : *std::max_element(Ratios.begin(), Ratios.end()); }
    // Nearest-rank percentile.
    double Percentile(double p) const {
        if (Micros.empty()) return NAN;
        std::vector<double> v = Micros;
        std::sort(v.begin(), v.end());
        const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
        return v[std::max<size_t>(rank, 1) - 1];
    }
    double HostCallsPerQuery() const { return Queries ? HostCalls / static_cast<double>(Queries) : NAN; }
};

nlohmann::json Number(double v) { return std::isnan(v) ? nlohmann::json(nullptr) : nlohmann::json(v); }

std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

// One column of the text table and the JSON key that carries the same figure.
struct Column {
    const char* Header;
    const char* Key;
    std::string (*Text)(const Stats&);
};

std::string Count(long n) { return std::to_string(n); }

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
    for (Outcome o : kKinds)
        if (o != Outcome::Found) j[OutcomeKey(o)] = s.Of(o);
    return j;
}

void Table(std::ostream& out, const std::vector<std::pair<std::string, const Stats*>>& rows) {
    std::string line = "bucket";
    std::vector<size_t> widths;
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
Comparison Compare(double length, double optimal, int decimals) {
    const double unit = std::pow(10.0, -decimals);
    const double rounded = std::round(length / unit) * unit;
    const double slack = 1e-9 * std::max(1.0, optimal);  // the double arithmetic's own
    const double ratio = std::abs(rounded - optimal) <= slack ? 1.0 : rounded / optimal;
    return {ratio, length < optimal - unit / 2 - slack};
}

// How a scenario file fits the map. Refused: it names another map file, or a tenth of its
// scenarios (and at least two) put a start or goal where no walker can stand, as a file made on
// another map of the same size does. Warned: fewer such points, which can be meant (to try the
// answer for a wall).
struct Fit {
    std::vector<std::string> Refusals, Warnings;
};
Fit CheckFit(const std::vector<maphost::Scenario>& scens, const maphost::TileMap& map, const BenchOptions& o) {
    Fit fit;
    if (const maphost::Scenario* other = maphost::OtherMapName(scens, o.map))
        fit.Refusals.push_back(o.scen + ":" + std::to_string(other->Line) + ": the scenario names the map '" +
                               maphost::Escape(other->MapName) + "', but the map given is '" +
                               maphost::BaseName(o.map) + "'");
    long misplaced = 0;
    std::string first;
    for (const maphost::Scenario& s : scens) {
        std::string why = TileProblem(map, s.Start, "start");
        if (why.empty()) why = TileProblem(map, s.Goal, "goal");
        if (!why.empty() && misplaced++ == 0) first = o.scen + ":" + std::to_string(s.Line) + ": " + why;
    }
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

// Every scenario through FindPath, on its floors' lowest heights, timed one by one after an
// untimed first query (cold caches and first allocations).
std::vector<Result> RunScenarios(const maphost::TileMap& map, const std::vector<maphost::Scenario>& scens,
                                 Diagnosis& diagnosis, Progress& progress) {
    maphost::MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    auto floorZ = [&](const Point& p) {
        const int f = map.LowestFloor(p.X, p.Y);
        return f == maphost::kNoHeight ? 0 : f;
    };
    auto find = [&](const Point& start, const Point& goal, int32_t& status) {
        return FindBetween(pf, start, goal, 0, 0, 0, 0, &status);
    };
    auto hostCalls = [&] { return host.counters.MapCalls(); };
    {
        const maphost::Scenario& s = scens.front();
        int32_t status = 0;
        if (auto* list = find({s.Start.X, s.Start.Y, floorZ(s.Start)}, {s.Goal.X, s.Goal.Y, floorZ(s.Goal)}, status))
            list->Release();
    }
    std::vector<Result> results;
    results.reserve(scens.size());
    for (const maphost::Scenario& s : scens) {
        const Point start{s.Start.X, s.Start.Y, floorZ(s.Start)}, goal{s.Goal.X, s.Goal.Y, floorZ(s.Goal)};
        int32_t status = 0;
        const uint64_t calls0 = hostCalls();
        const auto t0 = std::chrono::steady_clock::now();
        VexalPathfinderDll::IVexalPathResultList* list = find(start, goal, status);
        const auto t1 = std::chrono::steady_clock::now();
        const uint64_t calls = hostCalls() - calls0;
        const std::vector<Point> points = TakePoints(list);
        if (list) list->Release();

        Result r{&s,
                 start,
                 goal,
                 status,
                 Outcome::Found,
                 {},
                 NAN,
                 false,
                 std::chrono::duration<double, std::micro>(t1 - t0).count(),
                 calls,
                 true};
        r.Kind = diagnosis.Classify({start, goal, 0, 0}, status);
        if (status >= VexalPathfinderDll::kPathAtGoal) {
            r.Length = MeasurePath(start, points);
            r.Valid =
                CheckPath(map, start, points).empty() &&
                (status == VexalPathfinderDll::kPathAtGoal || (points.back().X == goal.X && points.back().Y == goal.Y));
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

// What the run is reported with: the figures overall and per bucket, and the warnings.
struct Report {
    Stats All;
    std::map<int, Stats> Buckets;
    std::vector<std::string> Warnings;
    size_t UpFront = 0;         // the warnings said on stderr already
    int Fewest = 17, Most = 0;  // decimals of the optimal lengths
};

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

void PrintJson(std::ostream& out, const BenchOptions& o, const maphost::TileMap& map, const Report& rep,
               const std::vector<Result>& results, const Diagnosis& diagnosis) {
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
    if (o.details) {
        j["results"] = nlohmann::json::array();
        for (const Result& r : results) {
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
        }
    }
    out << j.dump(2) << "\n";
}

void PrintText(std::ostream& out, const BenchOptions& o, const maphost::TileMap& map, const Report& rep,
               const std::vector<Result>& results, const Diagnosis& diagnosis) {
    out << "bench: map " << o.map << " (" << map.Width() << " x " << map.Height() << "), "
        << Plural(results.size(), "scenario") << " from " << o.scen << "\n";
    std::vector<std::pair<std::string, const Stats*>> rows;
    for (const auto& [b, s] : rep.Buckets) rows.push_back({std::to_string(b), &s});
    rows.push_back({"all", &rep.All});
    Table(out, rows);
    const std::string decimals = rep.Fewest == rep.Most
                                     ? std::to_string(rep.Most)
                                     : std::to_string(rep.Fewest) + " to " + std::to_string(rep.Most);
    out << "ratio: path length over the scenario's optimal length, both counting sqrt(2) per diagonal; the path "
           "length is rounded to the decimals the file gives ("
        << decimals << "), so an optimal path reads 1.0000\n";
    out << "outside window: the map has a way, but not inside the search window of "
        << maphost::SearchWindowFor(0, 0, 0, 0)->Side << " or " << maphost::SearchWindowFor(0, 0, 0, 1000)->Side
        << " tiles a side\n";
    for (size_t i = rep.UpFront; i < rep.Warnings.size(); ++i) out << "warning: " << rep.Warnings[i] << "\n";
    if (!o.details) return;
    for (const Result& r : results) {
        const bool found = r.Kind == Outcome::Found;
        out << "line " << r.Scen->Line << ": bucket " << r.Scen->Bucket << ", " << Xy(r.Start) << " -> " << Xy(r.Goal)
            << ", status " << r.Status << " (" << diagnosis.Describe({r.Start, r.Goal, 0, 0}, r.Status, r.Kind)
            << "), length "
            << (found ? Fixed(r.Length.Octile(), 4) + " (" + Fixed(r.Length.Value(), 1) + " at 1.4 per diagonal)" : "-")
            << ", optimal " << Fixed(r.Scen->Optimal, 4) << ", ratio " << Fixed(r.Ratio, 4) << ", "
            << Fixed(r.Micros, 1) << " us, " << r.HostCalls << " host calls" << (r.Valid ? "" : ", INVALID")
            << (r.Below ? ", BELOW THE OPTIMAL" : "") << "\n";
    }
}

}  // namespace

int RunBench(const BenchOptions& o, std::ostream& out, std::ostream& err) {
    if (o.limit < 0) throw UsageError("--limit must be 0 (all) or more");
    WantProgress(o.progress, false);  // checks the word before the files are read
    const maphost::TileMap map = LoadMapOption(o.map);
    std::vector<maphost::Scenario> scens = maphost::LoadScenarios(o.scen);
    maphost::CheckScenarios(scens, map, o.scen);
    if (scens.empty()) throw UsageError(o.scen + ": no scenarios");
    Report rep;
    const Fit fit = CheckFit(scens, map, o);
    if (!fit.Refusals.empty() && !o.force)
        throw UsageError(fit.Refusals.front() +
                         ": the scenario file does not fit the map (--force runs it all the same)");
    for (const auto* list : {&fit.Refusals, &fit.Warnings})
        for (const std::string& w : *list) {
            err << "vexal-path: warning: " << w << "\n";
            rep.Warnings.push_back(w);
        }
    rep.UpFront = rep.Warnings.size();
    for (const maphost::Scenario& sc : scens)
        if (sc.Optimal > 0) rep.Fewest = std::min(rep.Fewest, sc.Decimals), rep.Most = std::max(rep.Most, sc.Decimals);
    rep.Fewest = std::min(rep.Fewest, rep.Most);
    if (o.limit > 0 && static_cast<size_t>(o.limit) < scens.size()) scens.resize(static_cast<size_t>(o.limit));

    Diagnosis diagnosis(map);
    Progress progress(err, WantProgress(o.progress, scens.size() >= 100), scens.size());
    const std::vector<Result> results = RunScenarios(map, scens, diagnosis, progress);
    for (const Result& r : results) {
        rep.All.Add(r);
        rep.Buckets[r.Scen->Bucket].Add(r);
    }
    AddRunWarnings(rep);
    if (o.json)
        PrintJson(out, o, map, rep, results, diagnosis);
    else
        PrintText(out, o, map, rep, results, diagnosis);
    return 0;
}

}  // namespace vexalpath
