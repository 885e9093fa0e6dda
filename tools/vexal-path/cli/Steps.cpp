// vexal-path steps: steps counts over a ring or a rectangle, as a grid and a heat map.
#include "play/Steps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ostream>

#include "MapFiles.h"
#include "MapHost.h"
#include "Reach.h"
#include "cli/Commands.h"
#include "common/Diagnose.h"
#include "common/Png.h"
#include "common/Progress.h"

namespace vexalpath {

using maphost::MapHost;
using maphost::Point;
using maphost::TileMap;

namespace {

// More tiles than this would take hours to count and gigabytes to answer.
constexpr long long kMaxStepTiles = 1LL << 24;
// The library answers a call with a record per tile; a rectangle is asked in bands of at most
// this many tiles, so that no answer holds the whole count.
constexpr long long kBandTiles = 1LL << 18;

std::string Xy(long x, long y) { return std::to_string(x) + "," + std::to_string(y); }

// The plan of --ring or --area, with what it is called and a note when it reaches off the map.
struct Asked {
    play::StepsPlan Plan;
    std::string What, Note;
};

Asked ReadRing(const StepsOptions& o, const TileMap& map, const Point& from) {
    std::vector<long> v;
    if (!maphost::ParseInts(o.ring, v) || v.size() != 2 || v[0] < 0 || v[1] < 0 || v[0] > v[1] || v[1] > 65535)
        throw UsageError("--ring expects INNER,OUTER with 0 <= INNER <= OUTER <= 65535, got '" +
                         maphost::Escape(o.ring) + "'");
    Asked a{play::StepsPlan::Ring(map, from, v[0], v[1]), "ring " + std::to_string(v[0]) + ".." + std::to_string(v[1]),
            ""};
    if (a.Plan.Tiles() > kMaxStepTiles)
        throw UsageError("--ring " + o.ring + " holds more than " + std::to_string(kMaxStepTiles) +
                         " tiles on the map; that many are not counted");
    if (a.Plan.Clipped()) {
        const std::string around = "--ring " + o.ring + " around " + Xy(from.X, from.Y);
        if (a.Plan.Tiles() == 0) throw UsageError(around + " has no tile on the map");
        a.Note = around + " reaches off the " + Size(map) + " map: clipped to its " +
                 Plural(static_cast<long>(a.Plan.Tiles()), "tile") + " on the map, counted as " +
                 Plural(static_cast<long>(a.Plan.Rects().size()), "rectangle");
    }
    return a;
}

Asked ReadArea(const StepsOptions& o, const TileMap& map) {
    std::vector<long> v;
    if (!maphost::ParseInts(o.area, v) || v.size() != 4)
        throw UsageError("--area expects X1,Y1,X2,Y2, got '" + maphost::Escape(o.area) + "'");
    Asked a{play::StepsPlan::Area(map, v[0], v[1], v[2], v[3]), "", ""};
    if (a.Plan.Tiles() == 0) throw UsageError("--area " + o.area + " lies wholly off the " + Size(map) + " map");
    const maphost::Window b = a.Plan.Box();
    if (a.Plan.Clipped())
        a.Note = "--area " + o.area + " reaches off the " + Size(map) + " map: clipped to " + Xy(b.X0, b.Y0) + ".." +
                 Xy(b.X1, b.Y1);
    if (a.Plan.Tiles() > kMaxStepTiles)
        throw UsageError("--area " + o.area + " holds " + std::to_string(a.Plan.Tiles()) + " tiles; at most " +
                         std::to_string(kMaxStepTiles) + " are counted");
    a.What = "area " + Xy(b.X0, b.Y0) + ".." + Xy(b.X1, b.Y1);
    return a;
}

// What each tile costs, in the library's order: a floor the walker can reach about its
// distance, any other tile a search of its whole window. Walls and tiles out of reach are
// counted for the note.
struct Costs {
    long Walls = 0, OutOfReach = 0;
};
Costs PriceTiles(const play::StepsPlan& plan, const TileMap& map, const Point& from, CostEstimate& estimate) {
    const maphost::Reachable reach(map, from);
    Costs c;
    plan.ForEachInOrder([&](int x, int y) {
        const long d = std::max(std::abs(x - from.X), std::abs(y - from.Y));
        if (d == 0 || d > 1000) return;  // no search: the walker's own tile, or too far
        const bool floor = map.At(x, y).IsPassable();
        const bool reached = floor && reach.Meets(x, y, 0, 0, 255);
        c.Walls += !floor;
        c.OutOfReach += floor && !reached;
        estimate.Add(reached ? CostEstimate::Item{0, static_cast<double>(d)} : CostEstimate::Item{1, 1.0});
    });
    return c;
}

// The records of every call, checked against the plan, in a grid over the plan's box.
struct Tally {
    explicit Tally(const play::StepsPlan& plan) : Grid(plan.Box()) {}
    StepsGrid Grid;
    std::vector<std::string> Warnings;
    long Records = 0, Counted = 0, Reached = 0, Unreachable = 0;
    int Most = 0;
    bool Answered = true;
};

void Take(Tally& t, const play::StepsPlan& plan, const std::string& what,
          VexalPathfinderDll::IVexalStepsCounterResultList* list) {
    if (!list) {
        t.Answered = false;
        return;
    }
    const int n = list->GetCount();
    for (int i = 0; i < n; ++i) {
        const VexalPathfinderDll::StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
        // The record is packed: copy its fields before using them.
        const int x = e->X, y = e->Y;
        const int32_t s = e->Steps;
        ++t.Records;
        if (!plan.Contains(x, y)) {
            t.Warnings.push_back("record for " + Xy(x, y) + " outside the " + what);
            continue;
        }
        int32_t& cell = t.Grid.At(x, y);
        if (cell != kNotCounted) {
            t.Warnings.push_back("two records for " + Xy(x, y));
            continue;
        }
        cell = s;
        ++t.Counted;
        (s < 0 ? t.Unreachable : t.Reached)++;
        t.Most = std::max(t.Most, int(s));
    }
    list->Release();
}

// One ring call when the ring's square lies on the map, else each rectangle in bands of columns.
void Count(Tally& t, const play::StepsPlan& plan, const std::string& what, const Point& from, const StepsOptions& o) {
    auto* pf = Pathfinder();
    const uint16_t fx = static_cast<uint16_t>(from.X), fy = static_cast<uint16_t>(from.Y);
    const int8_t fz = static_cast<int8_t>(from.Z);
    if (plan.WholeRing()) {
        Take(t, plan, what,
             pf->CountStepsInRing(fx, fy, fz, static_cast<uint16_t>(plan.Inner()), static_cast<uint16_t>(plan.Outer()),
                                  o.stepFlag, o.turnFlag));
        return;
    }
    for (const play::StepsRect& r : plan.Rects()) {
        const long band = std::max(1LL, kBandTiles / (r.Y2 - r.Y1 + 1));
        for (long x = r.X1; x <= r.X2; x += band)
            Take(t, plan, what,
                 pf->CountStepsInArea(fx, fy, fz, static_cast<uint16_t>(x), static_cast<uint16_t>(r.Y1), 0,
                                      static_cast<uint16_t>(std::min(r.X2, x + band - 1)), static_cast<uint16_t>(r.Y2),
                                      0, o.stepFlag, o.turnFlag));
    }
}

// The grid: one column per x of the box, '-' unreachable, blank outside the plan.
void PrintGrid(std::ostream& out, const Tally& t) {
    const maphost::Window& b = t.Grid.Box;
    const int cell =
        static_cast<int>(std::max({std::to_string(t.Most).size(), std::to_string(b.X1).size(), size_t(2)})) + 1;
    const int label = static_cast<int>(std::max(std::to_string(b.Y1).size(), size_t(3)));
    char buf[32];
    std::string line(static_cast<size_t>(label), ' ');
    for (int x = b.X0; x <= b.X1; ++x) {
        std::snprintf(buf, sizeof buf, "%*d", cell, x);
        line += buf;
    }
    out << line << "\n";
    for (int y = b.Y0; y <= b.Y1; ++y) {
        std::snprintf(buf, sizeof buf, "%*d", label, y);
        line = buf;
        for (int x = b.X0; x <= b.X1; ++x) {
            const int32_t s = t.Grid.At(x, y);
            const std::string v = s == kNotCounted ? "" : s < 0 ? "-" : std::to_string(s);
            std::snprintf(buf, sizeof buf, "%*s", cell, v.c_str());
            line += buf;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
}

}  // namespace

int RunSteps(const StepsOptions& o, std::ostream& out, std::ostream& err) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    if (o.ring.empty() == o.area.empty())
        throw UsageError("steps needs one of --ring INNER,OUTER or --area X1,Y1,X2,Y2");
    const Asked asked = o.ring.empty() ? ReadArea(o, map) : ReadRing(o, map, from);
    const play::StepsPlan& plan = asked.Plan;
    const maphost::Window box = plan.Box();
    const maphost::Window crop{std::max(0, box.X0 - 3), std::max(0, box.Y0 - 3), std::min(map.Width() - 1, box.X1 + 3),
                               std::min(map.Height() - 1, box.Y1 + 3)};
    if (!o.png.empty()) {
        CheckWritable(o.png, "--png");
        CheckPictureSize(crop.X1 - crop.X0 + 1, crop.Y1 - crop.Y0 + 1, o.scale);
    }
    // A search that never meets its goal expands everything it reaches: a first guess of a few
    // hundred short searches, until one has been timed.
    CostEstimate estimate({1.0, 400.0});
    const Costs costs = PriceTiles(plan, map, from, estimate);

    PrintMapLine(out, map);
    if (!asked.Note.empty()) out << "note: " << asked.Note << "\n";
    for (const std::string& n : {TileProblem(map, from, "walker"), HeightProblem(map, from, "walker")})
        if (!n.empty()) out << "note: " << n << "\n";
    const long tiles = static_cast<long>(plan.Tiles());
    if (costs.Walls + costs.OutOfReach > 0)
        out << "note: " << costs.Walls << " of the " << Plural(tiles, "tile") << " are walls or have no tile data and "
            << costs.OutOfReach
            << " more cannot be reached from the walker; each of these costs a search of its whole window\n";
    out.flush();

    MapHost host(map);
    host.Attach(Pathfinder());
    // Each of the library's searches starts by leaving the walker's tile, so a run of questions
    // about that tile marks the next search, which is all a bar needs.
    Progress progress(err, WantProgress(o.progress, tiles >= 100), static_cast<size_t>(tiles));
    size_t searches = 0;
    bool atWalker = false;
    auto last = std::chrono::steady_clock::now();
    host.onSource = [&](int x, int y, int z) {
        const bool now = x == from.X && y == from.Y && z == from.Z;
        if (now && !atWalker) {
            const auto t = std::chrono::steady_clock::now();
            if (searches > 0) estimate.Finished(std::chrono::duration<double>(t - last).count());
            last = t;
            progress.Update(searches++, estimate.SecondsLeft());
        }
        atWalker = now;
    };
    Tally tally(plan);
    const auto t0 = std::chrono::steady_clock::now();
    Count(tally, plan, asked.What, from, o);
    const auto t1 = std::chrono::steady_clock::now();
    progress.Finish();
    host.onSource = nullptr;

    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f ms", std::chrono::duration<double, std::milli>(t1 - t0).count());
    const std::string summary = "from " + Str(from) + ", " + asked.What + ": " + Plural(tally.Records, "tile") + ", " +
                                std::to_string(tally.Reached) + " reached, " + std::to_string(tally.Unreachable) +
                                " unreachable, most " + Plural(tally.Most, "step");
    out << "steps: " << summary << ", " << ms << "\n";
    if (!tally.Answered) out << "warning: the pathfinder returned no list\n";
    if (tally.Answered && tally.Counted != tiles)
        tally.Warnings.push_back(Plural(tiles - tally.Counted, "tile") + " of the " + asked.What + " have no record");
    for (const std::string& w : tally.Warnings) out << "warning: " << w << "\n";
    PrintGrid(out, tally);
    if (!o.png.empty()) {
        try {
            const PngLayout l = WriteHeatPng(o.png, map, {crop, tally.Grid, from, "steps " + summary}, o.scale);
            out << "png: " << o.png << " (" << l.Width << " x " << l.Height << ")\n";
        } catch (const std::runtime_error& e) {
            throw UsageError(std::string("--png: ") + e.what());
        }
    }
    return tally.Answered ? 0 : 1;
}

}  // namespace vexalpath
