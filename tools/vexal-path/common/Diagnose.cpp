// Why a query has no path: walls, missing data, heights, the whole map or the search window.
#include "common/Diagnose.h"

#include <cstdlib>

#include "common/Tool.h"

namespace vexalpath {

using maphost::Point;

// Turns the status of a search into a reason that a person can read. Classify first looks at the
// tiles of the start and goal, then floods the whole map, and last floods the search window alone,
// so a costlier test runs only when the one before it has not settled the matter. Describe puts
// the outcome into words and expects the one Classify gave for the same query. Diagnosis keeps
// flood results between queries and holds the map by reference, so the map must outlive it and
// stay unchanged meanwhile.
const char* OutcomeKey(Outcome o) {
    switch (o) {
        case Outcome::Found:
            return "found";
        case Outcome::Blocked:
            return "wall_or_no_data";
        case Outcome::Unreachable:
            return "unreachable";
        case Outcome::OutsideWindow:
            return "outside_window";
        case Outcome::Unexplained:
            return "unexplained";
        case Outcome::TooFar:
            return "too_far";
        case Outcome::TooLong:
            return "too_long";
        case Outcome::Other:
            return "other";
    }
    return "";
}

namespace {

std::string TileName(const Point& p, const char* what) {
    return std::string("the ") + what + " " + std::to_string(p.X) + "," + std::to_string(p.Y);
}

}  // namespace

std::string TileProblem(const maphost::TileMap& map, const Point& p, const char* what,
                        const maphost::TileOverrides* overrides) {
    const maphost::Tile& t = map.At(p.X, p.Y);
    const std::string tile = TileName(p, what);
    // An override is decided before the tile's own data, so a walkable override on a wall reports
    // no problem and a blocked one on open floor does.
    if (overrides) {
        const maphost::TileOverrides::Kind k = overrides->At(p.X, p.Y);
        if (k == maphost::TileOverrides::kBlocked) return tile + " is blocked";
        if (k == maphost::TileOverrides::kWalkable) return "";
    }
    if (!t.HasData) return tile + " has no tile data";
    if (t.IsWall()) return tile + " is on a wall";
    return "";
}

std::string HeightProblem(const maphost::TileMap& map, const Point& p, const char* what, int zTolerance,
                          const maphost::TileOverrides* overrides) {
    const maphost::Tile& t = map.At(p.X, p.Y);
    if (!t.IsPassable() || (overrides && overrides->At(p.X, p.Y) != maphost::TileOverrides::kNone)) return "";
    std::string floors;
    bool near = false;
    // Builds the list of floors while looking for a near one, with the z prefix on the first entry
    // only. For floors 0 and 6 and a point at z 5, tolerance 1 accepts the 6, while tolerance 0
    // accepts neither and lists "z 0, 6".
    for (int i = 0; i < t.FloorCount; ++i) {
        floors += (i ? ", " : "z ") + std::to_string(t.Floors[i]);
        near = near || std::abs(t.Floors[i] - p.Z) <= zTolerance;
    }
    if (near) return "";
    const std::string head = TileName(p, what) + " is at z " + std::to_string(p.Z);
    if (zTolerance <= 0) return head + ", not on one of its floors (" + floors + ")";
    return head + ", and none of its floors (" + floors + ") lies within the z tolerance " + std::to_string(zTolerance);
}

std::vector<std::string> PointNotes(const maphost::TileMap& map, const Point& from, const Point& to, int zTolerance,
                                    const maphost::TileOverrides* overrides) {
    std::vector<std::string> notes;
    // The start must stand exactly on a floor, hence its tolerance of 0; only the goal gets the
    // query's tolerance.
    for (const std::string& note :
         {TileProblem(map, from, "start", overrides), HeightProblem(map, from, "start", 0, overrides),
          TileProblem(map, to, "goal", overrides), HeightProblem(map, to, "goal", zTolerance, overrides)})
        if (!note.empty()) notes.push_back(note);
    return notes;
}

std::string WindowText(const maphost::SearchWindow& w) {
    return std::to_string(w.Side) + " x " + std::to_string(w.Side) + " tiles at " + std::to_string(w.X0) + "," +
           std::to_string(w.Y0);
}

Diagnosis::Diagnosis(const maphost::TileMap& map) : m_Map(map) {}

bool Diagnosis::ReachableOnMap(const Query& q) {
    const Point& s = q.From;
    // A flood made under overrides is not kept, because the stored results are keyed by the start
    // alone and would be wrong once the overrides differ.
    if (q.Overrides && !q.Overrides->Empty())  // the map's own flood fills do not hold for it
        return maphost::Reachable(m_Map, s, nullptr, q.Overrides)
            .Meets(q.To.X, q.To.Y, q.To.Z, q.Distance, q.ZTolerance);
    if (!m_Components) m_Components = maphost::FlatComponents(m_Map);
    const std::vector<int32_t>& components = *m_Components;
    // Comparing labels answers only for an exact goal tile and a start on its tile's lowest floor.
    // A distance above 0 may be met from a neighbouring tile with another label, so such queries
    // go on to the flood below.
    if (!components.empty() && q.Distance == 0 && m_Map.At(s.X, s.Y).IsPassable() &&
        s.Z == m_Map.LowestFloor(s.X, s.Y)) {
        const int32_t c = components[m_Map.Index(s.X, s.Y)];
        const Point& g = q.To;
        return c == components[m_Map.Index(g.X, g.Y)] && std::abs(g.Z - m_Map.LowestFloor(g.X, g.Y)) <= q.ZTolerance;
    }
    // Only the flood of the latest start is kept, so queries that share a start should be asked in
    // a row to pay for it once.
    if (!m_LastStart || !(*m_LastStart == s)) {
        m_Last.reset();
        m_Last.emplace(m_Map, s);
        m_LastStart = s;
    }
    return m_Last->Meets(q.To.X, q.To.Y, q.To.Z, q.Distance, q.ZTolerance);
}

Outcome Diagnosis::Classify(const Query& q, int status) {
    if (status >= VexalPathfinderDll::kPathAtGoal) return Outcome::Found;
    if (status == VexalPathfinderDll::kPathTooFar) return Outcome::TooFar;
    if (status == VexalPathfinderDll::kPathTooLong) return Outcome::TooLong;
    if (status != VexalPathfinderDll::kPathUnreachable) return Outcome::Other;
    // Overrides count for the goal's tile but not for the start's. With a distance above 0 the
    // goal's own tile is not tested, since the search may end beside it.
    const maphost::TileOverrides* o = q.Overrides;
    // The search leaves the start by the tiles around it, whatever overrides the start itself.
    if (!TileProblem(m_Map, q.From, "start").empty() ||
        (q.Distance == 0 && (!TileProblem(m_Map, q.To, "goal", o).empty() ||
                             !HeightProblem(m_Map, q.To, "goal", q.ZTolerance, o).empty())))
        return Outcome::Blocked;
    if (!ReachableOnMap(q)) return Outcome::Unreachable;
    const auto window = maphost::SearchWindowFor(q.From.X, q.From.Y, q.To.X, q.To.Y);
    if (!window) return Outcome::Other;
    // The same flood again, confined to the window. If it still meets the goal, the window cannot
    // be the reason for the failure.
    const maphost::Reachable inside(m_Map, q.From, &*window, o);
    return inside.Meets(q.To.X, q.To.Y, q.To.Z, q.Distance, q.ZTolerance) ? Outcome::Unexplained
                                                                          : Outcome::OutsideWindow;
}

std::string Diagnosis::Describe(const Query& q, int status, Outcome o) const {
    // The window is dereferenced for OutsideWindow and Unexplained without a test. That holds
    // because Classify returns these two only after it found a window for the same points.
    const auto window = maphost::SearchWindowFor(q.From.X, q.From.Y, q.To.X, q.To.Y);
    switch (o) {
        case Outcome::Blocked: {
            // The same order of checks as in Classify, so the first text that is not empty names a
            // problem that led to Blocked.
            std::string why = TileProblem(m_Map, q.From, "start");
            if (why.empty()) why = TileProblem(m_Map, q.To, "goal", q.Overrides);
            if (why.empty()) why = HeightProblem(m_Map, q.To, "goal", q.ZTolerance, q.Overrides);
            return "unreachable: " + why;
        }
        case Outcome::Unreachable:
            return "unreachable";
        case Outcome::OutsideWindow:
            return "outside the search window (" + WindowText(*window) + ")";
        case Outcome::Unexplained:
            return "unreachable, although the map has a way inside the search window (" + WindowText(*window) + ")";
        default:
            return StatusName(status);
    }
}

}  // namespace vexalpath
