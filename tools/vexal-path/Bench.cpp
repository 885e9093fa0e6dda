/*
 * Runs the pathfinder over a scenario file on one map and reports how many paths it found, how
 * long they are against the known optimum and how long the searches took. RunBench loads the map
 * and scenarios, attaches a MapHost so that the search can read the map, and then queries one
 * scenario after another. Each query becomes a Result, and the results are added up in Stats, once
 * overall and once per bucket. The totals leave either as JSON or as a text table on out, while
 * progress goes to err so that it does not mix with the report.
 */
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <ostream>

#include "Commands.h"
#include "MapFiles.h"
#include "MapHost.h"

namespace vexalpath {

using maphost::Point;

namespace {

// Follows from the search's status: 0 or more is Found, -3 TooFar, -4 TooLong, and other negative
// values NotFound.
enum class Outcome { Found, NotFound, TooFar, TooLong };

struct Result {
    // Points into RunBench's scenario vector, which therefore must not be resized once results
    // exist.
    const maphost::Scenario* Scen;
    int Status;
    Outcome Kind;
    double Length;  // found paths only
    double Ratio;   // NAN without an optimal length to compare with
    double Micros;
    bool Valid;
};

struct Stats {
    // Found, NotFound, TooFar and TooLong add up to Queries. Invalid overlaps with Found, since
    // only found paths are checked.
    long Queries = 0, Found = 0, NotFound = 0, TooFar = 0, TooLong = 0, Invalid = 0;
    // Micros gets an entry for each query, refused ones too; Ratios only for paths that have an
    // optimum to compare with, so it can be shorter or empty.
    std::vector<double> Ratios, Micros;

    void Add(const Result& r) {
        ++Queries;
        switch (r.Kind) {
            case Outcome::Found: ++Found; break;
            case Outcome::NotFound: ++NotFound; break;
            case Outcome::TooFar: ++TooFar; break;
            case Outcome::TooLong: ++TooLong; break;
        }
        if (!r.Valid) ++Invalid;
        if (!std::isnan(r.Ratio)) Ratios.push_back(r.Ratio);
        Micros.push_back(r.Micros);
    }
    // Averages the ratios path by path, so a short path weighs as much as a long one.
    double MeanRatio() const {
        double sum = 0;
        for (double r : Ratios) sum += r;
        return Ratios.empty() ? NAN : sum / static_cast<double>(Ratios.size());
    }
    double WorstRatio() const { return Ratios.empty() ? NAN : *std::max_element(Ratios.begin(), Ratios.end()); }
    // Nearest-rank percentile.
    double Percentile(double p) const {
        if (Micros.empty()) return NAN;
        // Sorts a copy, which leaves the samples in query order and the method const.
        std::vector<double> v = Micros;
        std::sort(v.begin(), v.end());
        // Five samples at p = 0.5 give ceil(2.5) = 3, the third smallest. Four give rank 2, the
        // lower of the two middle values, as nothing is interpolated.
        const size_t rank = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size())));
        // Ranks count from 1, and the lower bound keeps p = 0 from indexing before the first
        // sample.
        return v[std::max<size_t>(rank, 1) - 1];
    }
};

// JSON has no NaN, so a missing ratio or time is written as null.
nlohmann::json Number(double v) { return std::isnan(v) ? nlohmann::json(nullptr) : nlohmann::json(v); }

// Times stay in microseconds here, unlike the table, which shows milliseconds.
nlohmann::json ToJson(const Stats& s) {
    return {{"queries", s.Queries},
            {"found", s.Found},
            {"not_found", s.NotFound},
            {"refused", {{"too_far", s.TooFar}, {"too_long", s.TooLong}}},
            {"invalid_paths", s.Invalid},
            {"ratio", {{"compared", s.Ratios.size()}, {"mean", Number(s.MeanRatio())}, {"worst", Number(s.WorstRatio())}}},
            {"time_us", {{"median", Number(s.Percentile(0.5))}, {"p95", Number(s.Percentile(0.95))}}}};
}

// A value that does not exist prints as a dash; snprintf cuts an overlong number to the buffer
// instead of writing past it.
std::string Fixed(double v, int decimals) {
    if (std::isnan(v)) return "-";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

void Row(std::ostream& out, const std::string& name, const Stats& s) {
    char buf[256];
    // The column widths match the heading line RunBench prints, so the two must be changed
    // together. Dividing a NAN percentile by 1000 leaves it NAN, which Fixed still turns into a
    // dash.
    std::snprintf(buf, sizeof buf, "%-7s %8ld %7ld %10ld %8ld %9ld %11s %12s %10s %9s\n", name.c_str(), s.Queries,
                  s.Found, s.NotFound, s.TooFar, s.TooLong, Fixed(s.MeanRatio(), 4).c_str(),
                  Fixed(s.WorstRatio(), 4).c_str(), Fixed(s.Percentile(0.5) / 1000, 3).c_str(),
                  Fixed(s.Percentile(0.95) / 1000, 3).c_str());
    out << buf;
}

const char* KindName(Outcome k) {
    switch (k) {
        case Outcome::Found: return "found";
        case Outcome::NotFound: return "not_found";
        case Outcome::TooFar: return "too_far";
        case Outcome::TooLong: return "too_long";
    }
    return "";
}

}  // namespace

// Options are checked before files are loaded. Invalid paths are reported in the output but do not
// change the return value, which is 0 whenever the run completes.
int RunBench(const BenchOptions& o, std::ostream& out, std::ostream& err) {
    if (o.limit < 0) throw UsageError("--limit must be 0 (all) or more");
    if (o.progress != "auto" && o.progress != "always" && o.progress != "never")
        throw UsageError("--progress is auto, always or never");
    const maphost::TileMap map = LoadMapOption(o.map);
    std::vector<maphost::Scenario> scens = maphost::LoadScenarios(o.scen);
    maphost::CheckScenarios(scens, map, o.scen);
    if (scens.empty()) throw UsageError(o.scen + ": no scenarios");
    // Cuts the list after the check, so the check covers scenarios beyond the limit too. A limit
    // of 0 keeps them all.
    if (o.limit > 0 && static_cast<size_t>(o.limit) < scens.size()) scens.resize(static_cast<size_t>(o.limit));

    // Declared after the map it refers to, so it is destroyed first. It must be attached before
    // the first search, whose callbacks answer from the current host.
    maphost::MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    // Descriptor 2 is standard error, where the bar is drawn. In auto mode it needs a terminal
    // there and at least 100 scenarios.
    const bool progress = o.progress == "always" || (o.progress == "auto" && isatty(2) && scens.size() >= 100);
    int shown = -1;

    std::vector<Result> results;
    results.reserve(scens.size());
    for (const maphost::Scenario& s : scens) {
        auto z = [&](const Point& p) {
            // Scenario points are placed on the tile's lowest floor; a tile without floors gives 0
            // in place of the kNoHeight marker.
            const int f = map.LowestFloor(p.X, p.Y);
            return f == maphost::kNoHeight ? 0 : f;
        };
        const Point start{s.Start.X, s.Start.Y, z(s.Start)}, goal{s.Goal.X, s.Goal.Y, z(s.Goal)};
        int32_t status = 0;
        // The clock covers FindPath alone, including the host callbacks it makes. Copying the
        // points and checking the path happen after t1 and do not count.
        const auto t0 = std::chrono::steady_clock::now();
        VexalPathfinderDll::IVexalPathResultList* list =
            pf->FindPath(&status, static_cast<uint16_t>(start.X), static_cast<uint16_t>(start.Y),
                         static_cast<int8_t>(start.Z), static_cast<uint16_t>(goal.X), static_cast<uint16_t>(goal.Y),
                         static_cast<int8_t>(goal.Z), 0, 0, 0, 0);
        const auto t1 = std::chrono::steady_clock::now();
        // The points are copied out before the list is released, as they are still needed for
        // measuring and checking.
        const std::vector<Point> points = TakePoints(list);
        if (list) list->Release();

        // Starts as a valid NotFound without a ratio, so an unsuccessful query never counts as an
        // invalid path.
        Result r{&s, status, Outcome::NotFound, 0, NAN, std::chrono::duration<double, std::micro>(t1 - t0).count(),
                 true};
        if (status >= 0) {
            r.Kind = Outcome::Found;
            r.Length = MeasurePath(start, points).Value();
            // Beyond the map's rules, a status above 0 requires the last point to lie on the
            // goal's x and y; its height is not compared. Status 0 skips that test, so back() is
            // not called on what may be an empty path.
            r.Valid = CheckPath(map, start, points).empty() && (status == 0 || points.back().X == goal.X) &&
                      (status == 0 || points.back().Y == goal.Y);
            // An optimum of 0 would divide by zero, so the ratio stays NAN and is left out of the
            // averages. A length of 12 over an optimum of 10 gives 1.2.
            if (s.Optimal > 0) r.Ratio = r.Length / s.Optimal;
        } else if (status == -3) {
            r.Kind = Outcome::TooFar;
        } else if (status == -4) {
            r.Kind = Outcome::TooLong;
        }
        results.push_back(r);

        if (progress) {
            const int pct = static_cast<int>(results.size() * 100 / scens.size());
            // Redraws only when the whole percentage changes; shown starts at -1 so that 0% is
            // drawn as well.
            if (pct != shown) {
                shown = pct;
                // The carriage return overwrites the previous bar. Its 25 places stand for 4%
                // each: 50% draws 12 marks and 13 spaces.
                err << "\r[" << std::string(static_cast<size_t>(pct / 4), '#')
                    << std::string(static_cast<size_t>(25 - pct / 4), ' ') << "] " << pct << "% " << results.size()
                    << "/" << scens.size() << std::flush;
            }
        }
    }
    if (progress) err << "\n";

    Stats all;
    // An ordered map, so buckets are reported in ascending order in both formats.
    std::map<int, Stats> buckets;
    for (const Result& r : results) {
        all.Add(r);
        buckets[r.Scen->Bucket].Add(r);
    }

    if (o.json) {
        nlohmann::json j = {{"map", o.map},
                            {"width", map.Width()},
                            {"height", map.Height()},
                            {"scenarios", o.scen},
                            {"overall", ToJson(all)},
                            {"buckets", nlohmann::json::array()}};
        for (const auto& [b, s] : buckets) {
            nlohmann::json e = ToJson(s);
            e["bucket"] = b;
            j["buckets"].push_back(e);
        }
        // One entry per query, in scenario order. A query without a path has a null length, which
        // tells it apart from a found path of length 0.
        if (o.details) {
            j["results"] = nlohmann::json::array();
            for (const Result& r : results)
                j["results"].push_back({{"line", r.Scen->Line},
                                        {"bucket", r.Scen->Bucket},
                                        {"start", {r.Scen->Start.X, r.Scen->Start.Y}},
                                        {"goal", {r.Scen->Goal.X, r.Scen->Goal.Y}},
                                        {"status", r.Status},
                                        {"outcome", KindName(r.Kind)},
                                        {"length", r.Kind == Outcome::Found ? nlohmann::json(r.Length) : nullptr},
                                        {"optimal", r.Scen->Optimal},
                                        {"ratio", Number(r.Ratio)},
                                        {"valid", r.Valid},
                                        {"time_us", r.Micros}});
        }
        out << j.dump(2) << "\n";
        return 0;
    }

    out << "bench: map " << o.map << " (" << map.Width() << " x " << map.Height() << "), " << results.size()
        << " scenarios from " << o.scen << "\n";
    out << "bucket   queries   found  not found  too far  too long  mean ratio  worst ratio  median ms    p95 ms\n";
    for (const auto& [b, s] : buckets) Row(out, std::to_string(b), s);
    Row(out, "all", all);
    out << "ratio: path length (1 per orthogonal step, 1.4 per diagonal) over the scenario's optimal length\n";
    // The warning appears in the table only; the JSON carries the same count as invalid_paths.
    if (all.Invalid > 0) out << "warning: " << all.Invalid << " paths break the map's rules or miss the goal\n";
    if (o.details)
        for (const Result& r : results)
            out << "line " << r.Scen->Line << ": bucket " << r.Scen->Bucket << ", status " << r.Status << " ("
                << StatusName(r.Status) << "), length " << (r.Kind == Outcome::Found ? Fixed(r.Length, 1) : "-")
                << ", optimal " << Fixed(r.Scen->Optimal, 4) << ", ratio " << Fixed(r.Ratio, 4) << ", "
                << Fixed(r.Micros / 1000, 3) << " ms" << (r.Valid ? "" : ", INVALID") << "\n";
    return 0;
}

}  // namespace vexalpath
