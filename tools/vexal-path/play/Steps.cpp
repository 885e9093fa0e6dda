// The steps plan shared by `vexal-path steps` and the view.
#include "play/Steps.h"

#include <algorithm>
#include <cstdlib>

namespace vexalpath::play {

namespace {

// Turns a ring or a rectangle of tiles into rectangles that do not overlap, clipped to the map,
// and answers which tiles and rows they cover. Ring and Area record the requested square and its
// pieces, then call Finish once to clip them, drop the empty ones and total the rest. Clipping
// here can leave X2 below X1 for a piece wholly off the map.
StepsRect OnMap(StepsRect r, const maphost::TileMap& map) {
    r.X1 = std::max(r.X1, 0L), r.Y1 = std::max(r.Y1, 0L);
    r.X2 = std::min(r.X2, long(map.Width() - 1)), r.Y2 = std::min(r.Y2, long(map.Height() - 1));
    return r;
}

}  // namespace

StepsPlan StepsPlan::Ring(const maphost::TileMap& map, const maphost::Point& walker, long inner, long outer) {
    StepsPlan p;
    p.m_Ring = true;
    p.m_Inner = inner, p.m_Outer = outer, p.m_Cx = walker.X, p.m_Cy = walker.Y;
    const long cx = walker.X, cy = walker.Y;
    p.m_Square = {cx - outer, cy - outer, cx + outer, cy + outer};
    const StepsRect& sq = p.m_Square;
    if (inner == 0) {
        // The four strips below would both include the walker's row when inner is 0 and count it
        // twice, so the full square is used.
        p.m_Rects.push_back(sq);
    } else {
        // Walker 10,10 with ring 2,3 gives rows 7..8 and 12..13 at full width, then columns 7..8
        // and 12..13 for rows 9..11: 14 + 14 + 6 + 6 = 40 tiles, which is 7 * 7 less the inner 3 *
        // 3.
        p.m_Rects.push_back({sq.X1, sq.Y1, sq.X2, cy - inner});
        p.m_Rects.push_back({sq.X1, cy + inner, sq.X2, sq.Y2});
        p.m_Rects.push_back({sq.X1, cy - inner + 1, cx - inner, cy + inner - 1});
        p.m_Rects.push_back({cx + inner, cy - inner + 1, sq.X2, cy + inner - 1});
    }
    p.Finish(map);
    return p;
}

StepsPlan StepsPlan::Area(const maphost::TileMap& map, long x1, long y1, long x2, long y2) {
    StepsPlan p;
    p.m_Square = {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    p.m_Rects.push_back(p.m_Square);
    p.Finish(map);
    return p;
}

void StepsPlan::Finish(const maphost::TileMap& map) {
    m_Clipped = OnMap(m_Square, map).Tiles() != m_Square.Tiles();
    for (StepsRect& r : m_Rects) r = OnMap(r, map);
    m_Rects.erase(std::remove_if(m_Rects.begin(), m_Rects.end(), [](const StepsRect& r) { return r.Tiles() == 0; }),
                  m_Rects.end());
    for (const StepsRect& r : m_Rects) {
        m_Tiles += r.Tiles();
        // A box with X1 below X0 is still empty, so the first piece replaces it before the minimum
        // and maximum are taken.
        if (m_Box.X1 < m_Box.X0) m_Box = {int(r.X1), int(r.Y1), int(r.X2), int(r.Y2)};
        m_Box = {std::min(m_Box.X0, int(r.X1)), std::min(m_Box.Y0, int(r.Y1)), std::max(m_Box.X1, int(r.X2)),
                 std::max(m_Box.Y1, int(r.Y2))};
    }
}

bool StepsPlan::Contains(int x, int y) const {
    if (x < m_Box.X0 || x > m_Box.X1 || y < m_Box.Y0 || y > m_Box.Y1) return false;
    // The outer edge needs no test, since the box never reaches beyond the square; only the hole
    // around the walker is left to exclude.
    return !m_Ring || std::abs(x - m_Cx) >= m_Inner || std::abs(y - m_Cy) >= m_Inner;
}

std::vector<StepsRow> StepsPlan::Rows() const {
    std::vector<StepsRow> rows;
    for (const StepsRect& r : m_Rects)
        for (long y = r.Y1; y <= r.Y2; ++y) rows.push_back({int(y), int(r.X1), int(r.X2)});
    // A ring's left and right strips share their rows, so one Y can appear twice; ordering by X1
    // as well keeps the result row by row, left to right.
    std::sort(rows.begin(), rows.end(),
              [](const StepsRow& a, const StepsRow& b) { return a.Y != b.Y ? a.Y < b.Y : a.X1 < b.X1; });
    return rows;
}

}  // namespace vexalpath::play
