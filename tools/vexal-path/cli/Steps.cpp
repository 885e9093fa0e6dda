// vexal-path steps: steps counts over a ring or a rectangle, as a grid and a heat map.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <ostream>
#include <set>

#include "cli/Commands.h"
#include "common/Path.h"
#include "common/Picture.h"
#include "common/Diagnose.h"
#include "MapFiles.h"
#include "MapHost.h"
#include "common/Png.h"
#include "common/Progress.h"
#include "Reach.h"

namespace vexalpath {

using maphost::MapHost;
using maphost::Point;
using maphost::TileMap;

namespace {

// More tiles than this would take hours to count and gigabytes to answer.
constexpr long long kMaxStepTiles = 1LL << 24;

std::string Xy(long x, long y) { return std::to_string(x) + "," + std::to_string(y); }

}  // namespace

int RunSteps(const StepsOptions& o, std::ostream& out, std::ostream& err) {
    const TileMap map = LoadMapOption(o.map);
    const Point from = ResolvePoint(map, o.from, map.start, "--from", "start");
    if (o.ring.empty() == o.area.empty())
        throw UsageError("steps needs one of --ring INNER,OUTER or --area X1,Y1,X2,Y2");
    std::vector<long> v;
    std::set<std::pair<int, int>> wanted;
    std::string what, note;
    struct Rect {
        long X1, Y1, X2, Y2;
    };
    // What the library is asked: one ring, or rectangles.
    long inner = 0, outer = 0;
    bool ringCall = false;
    std::vector<Rect> rects;
    auto onMap = [&](Rect r) {
        r.X1 = std::max(r.X1, 0L), r.Y1 = std::max(r.Y1, 0L);
        r.X2 = std::min(r.X2, static_cast<long>(map.Width() - 1)),
        r.Y2 = std::min(r.Y2, static_cast<long>(map.Height() - 1));
        return r;
    };
    auto tiles = [](const Rect& r) {
        return r.X2 < r.X1 || r.Y2 < r.Y1 ? 0LL : (r.X2 - r.X1 + 1LL) * (r.Y2 - r.Y1 + 1LL);
    };
    if (!o.ring.empty()) {
        if (!maphost::ParseInts(o.ring, v) || v.size() != 2 || v[0] < 0 || v[1] < 0 || v[0] > v[1] || v[1] > 65535)
            throw UsageError("--ring expects INNER,OUTER with 0 <= INNER <= OUTER <= 65535, got '" +
                             maphost::Escape(o.ring) + "'");
        inner = v[0], outer = v[1];
        const long cx = from.X, cy = from.Y;
        const Rect square{cx - outer, cy - outer, cx + outer, cy + outer};
        what = "ring " + std::to_string(inner) + ".." + std::to_string(outer);
        if (tiles(onMap(square)) == tiles(square)) {
            ringCall = true;
        } else {
            // The library's ring wraps at the map's edge; its parts on the map are rectangles.
            if (inner == 0) {
                rects.push_back(square);
            } else {
                rects.push_back({square.X1, square.Y1, square.X2, cy - inner});
                rects.push_back({square.X1, cy + inner, square.X2, square.Y2});
                rects.push_back({square.X1, cy - inner + 1, cx - inner, cy + inner - 1});
                rects.push_back({cx + inner, cy - inner + 1, square.X2, cy + inner - 1});
            }
            for (Rect& r : rects) r = onMap(r);
            rects.erase(std::remove_if(rects.begin(), rects.end(), [&](const Rect& r) { return tiles(r) == 0; }),
                        rects.end());
        }
        long long count = 0;
        for (long y = std::max(square.Y1, 0L); y <= std::min(square.Y2, static_cast<long>(map.Height() - 1)); ++y)
            for (long x = std::max(square.X1, 0L); x <= std::min(square.X2, static_cast<long>(map.Width() - 1)); ++x)
                if (std::abs(x - cx) >= inner || std::abs(y - cy) >= inner) {
                    wanted.insert({static_cast<int>(x), static_cast<int>(y)});
                    if (++count > kMaxStepTiles)
                        throw UsageError("--ring " + o.ring + " holds more than " + std::to_string(kMaxStepTiles) +
                                         " tiles on the map; that many are not counted");
                }
        if (!ringCall) {
            if (wanted.empty())
                throw UsageError("--ring " + o.ring + " around " + Xy(cx, cy) + " has no tile on the map");
            note = "--ring " + o.ring + " around " + Xy(cx, cy) + " reaches off the " + Size(map) +
                   " map: clipped to its " + Plural(static_cast<long>(wanted.size()), "tile") +
                   " on the map, counted as " + Plural(static_cast<long>(rects.size()), "rectangle");
        }
    } else {
        if (!maphost::ParseInts(o.area, v) || v.size() != 4)
            throw UsageError("--area expects X1,Y1,X2,Y2, got '" + maphost::Escape(o.area) + "'");
        const Rect asked{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]), std::max(v[1], v[3])};
        const Rect r = onMap(asked);
        if (tiles(r) == 0) throw UsageError("--area " + o.area + " lies wholly off the " + Size(map) + " map");
        if (tiles(r) != tiles(asked))
            note = "--area " + o.area + " reaches off the " + Size(map) + " map: clipped to " + Xy(r.X1, r.Y1) + ".." +
                   Xy(r.X2, r.Y2);
        if (tiles(r) > kMaxStepTiles)
            throw UsageError("--area " + o.area + " holds " + std::to_string(tiles(r)) + " tiles; at most " +
                             std::to_string(kMaxStepTiles) + " are counted");
        rects.push_back(r);
        for (long y = r.Y1; y <= r.Y2; ++y)
            for (long x = r.X1; x <= r.X2; ++x) wanted.insert({static_cast<int>(x), static_cast<int>(y)});
        what = "area " + Xy(r.X1, r.Y1) + ".." + Xy(r.X2, r.Y2);
    }
    // The counted part, and the picture's crop around it.
    int gx0 = map.Width(), gy0 = map.Height(), gx1 = -1, gy1 = -1;
    for (const auto& t : wanted) {
        gx0 = std::min(gx0, t.first), gx1 = std::max(gx1, t.first);
        gy0 = std::min(gy0, t.second), gy1 = std::max(gy1, t.second);
    }
    const maphost::Window crop{std::max(0, gx0 - 3), std::max(0, gy0 - 3), std::min(map.Width() - 1, gx1 + 3),
                               std::min(map.Height() - 1, gy1 + 3)};
    if (!o.png.empty()) {
        CheckWritable(o.png, "--png");
        CheckPictureSize(crop.X1 - crop.X0 + 1, crop.Y1 - crop.Y0 + 1, o.scale);
    }

    // The tiles the library searches, in its order (x, then y; one call after the other), and what
    // each costs: a floor the walker can reach about its distance, any other tile a search of its
    // whole window.
    std::vector<std::pair<int, int>> order;
    if (ringCall) {
        for (long x = from.X - outer; x <= from.X + outer; ++x)
            for (long y = from.Y - outer; y <= from.Y + outer; ++y)
                if (std::abs(x - from.X) >= inner || std::abs(y - from.Y) >= inner)
                    order.push_back({static_cast<int>(x), static_cast<int>(y)});
    }
    for (const Rect& r : rects)
        for (long x = r.X1; x <= r.X2; ++x)
            for (long y = r.Y1; y <= r.Y2; ++y) order.push_back({static_cast<int>(x), static_cast<int>(y)});
    const maphost::Reachable reach(map, from);
    std::vector<CostEstimate::Item> items;
    long walls = 0, outOfReach = 0;
    for (const auto& [x, y] : order) {
        const long d = std::max(std::abs(x - from.X), std::abs(y - from.Y));
        if (d == 0 || d > 1000) continue;  // no search: the walker's own tile, or too far
        const bool floor = map.At(x, y).IsPassable();
        const bool reached = floor && reach.Meets(x, y, 0, 0, 255);
        walls += !floor;
        outOfReach += floor && !reached;
        items.push_back(reached ? CostEstimate::Item{0, static_cast<double>(d)} : CostEstimate::Item{1, 1.0});
    }
    // A search that never meets its goal expands everything it reaches: a first guess of a few
    // hundred short searches, until one has been timed.
    CostEstimate estimate(items, {1.0, 400.0});

    PrintMapLine(out, map);
    if (!note.empty()) out << "note: " << note << "\n";
    for (const std::string& n : {TileProblem(map, from, "walker"), HeightProblem(map, from, "walker")})
        if (!n.empty()) out << "note: " << n << "\n";
    if (walls + outOfReach > 0)
        out << "note: " << walls << " of the " << Plural(static_cast<long>(wanted.size()), "tile")
            << " are walls or have no tile data and " << outOfReach
            << " more cannot be reached from the walker; each of these costs a search of its whole window\n";
    out.flush();

    MapHost host(map);
    auto* pf = Pathfinder();
    host.Attach(pf);
    // The library counts in one call; each of its searches starts by leaving the walker's tile,
    // so a run of questions about that tile marks the next search, which is all a bar needs.
    Progress progress(err, WantProgress(o.progress, wanted.size() >= 100), wanted.size());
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
    std::map<std::pair<int, int>, int> steps;
    std::vector<HeatTile> heat;
    std::vector<std::string> warnings;
    bool answered = true;
    // Reads one list into the records, checking each against the set.
    auto take = [&](VexalPathfinderDll::IVexalStepsCounterResultList* list) {
        if (!list) {
            answered = false;
            return;
        }
        const int n = list->GetCount();
        for (int i = 0; i < n; ++i) {
            const VexalPathfinderDll::StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
            // The record is packed: copy its fields before binding references to them.
            const int x = e->X, y = e->Y;
            const int32_t s = e->Steps;
            const std::pair<int, int> tile{x, y};
            if (!wanted.count(tile))
                warnings.push_back("record for " + Xy(x, y) + " outside the " + what);
            else if (!steps.emplace(tile, s).second)
                warnings.push_back("two records for " + Xy(x, y));
            heat.push_back({x, y, s});
        }
        list->Release();
    };
    const auto t0 = std::chrono::steady_clock::now();
    if (ringCall)
        take(pf->CountStepsInRing(static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                                  static_cast<int8_t>(from.Z), static_cast<uint16_t>(inner),
                                  static_cast<uint16_t>(outer), o.stepFlag, o.turnFlag));
    for (const Rect& r : rects)
        take(pf->CountStepsInArea(static_cast<uint16_t>(from.X), static_cast<uint16_t>(from.Y),
                                  static_cast<int8_t>(from.Z), static_cast<uint16_t>(r.X1), static_cast<uint16_t>(r.Y1),
                                  0, static_cast<uint16_t>(r.X2), static_cast<uint16_t>(r.Y2), 0, o.stepFlag,
                                  o.turnFlag));
    const auto t1 = std::chrono::steady_clock::now();
    progress.Finish();
    host.onSource = nullptr;
    int reached = 0, unreachable = 0, most = 0;
    for (const auto& [tile, s] : steps) {
        (s < 0 ? unreachable : reached)++;
        most = std::max(most, s);
    }
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.3f ms", std::chrono::duration<double, std::milli>(t1 - t0).count());
    const std::string summary = "from " + Str(from) + ", " + what + ": " +
                                Plural(static_cast<long>(heat.size()), "tile") + ", " + std::to_string(reached) +
                                " reached, " + std::to_string(unreachable) + " unreachable, most " +
                                Plural(most, "step");
    out << "steps: " << summary << ", " << ms << "\n";
    if (!answered) out << "warning: the pathfinder returned no list\n";
    if (answered && steps.size() != wanted.size())
        warnings.push_back(Plural(static_cast<long>(wanted.size() - std::min(wanted.size(), steps.size())), "tile") +
                           " of the " + what + " have no record");
    for (const std::string& w : warnings) out << "warning: " << w << "\n";

    // The grid: one column per x of the set, '-' unreachable, blank outside the set.
    const int cell =
        static_cast<int>(std::max({std::to_string(most).size(), std::to_string(gx1).size(), size_t(2)})) + 1;
    const int label = static_cast<int>(std::max(std::to_string(gy1).size(), size_t(3)));
    char buf[32];
    std::string line(static_cast<size_t>(label), ' ');
    for (int x = gx0; x <= gx1; ++x) {
        std::snprintf(buf, sizeof buf, "%*d", cell, x);
        line += buf;
    }
    out << line << "\n";
    for (int y = gy0; y <= gy1; ++y) {
        std::snprintf(buf, sizeof buf, "%*d", label, y);
        line = buf;
        for (int x = gx0; x <= gx1; ++x) {
            const auto it = steps.find({x, y});
            const std::string v2 = it == steps.end() ? "" : it->second < 0 ? "-" : std::to_string(it->second);
            std::snprintf(buf, sizeof buf, "%*s", cell, v2.c_str());
            line += buf;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out << line << "\n";
    }
    if (!o.png.empty()) {
        try {
            const PngLayout l = WriteHeatPng(o.png, map, {crop, heat, from, "steps " + summary}, o.scale);
            out << "png: " << o.png << " (" << l.Width << " x " << l.Height << ")\n";
        } catch (const std::runtime_error& e) {
            throw UsageError(std::string("--png: ") + e.what());
        }
    }
    return answered ? 0 : 1;
}

}  // namespace vexalpath
