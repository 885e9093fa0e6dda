// What a steps count asks the library: a square ring around the walker or a rectangle, as the
// tiles of it on the map. The command line and the view both count from one plan.
#ifndef VEXAL_PATH_PLAY_STEPS_H
#define VEXAL_PATH_PLAY_STEPS_H

#include <string>
#include <vector>

#include "MapText.h"
#include "TileMap.h"

namespace vexalpath::play {

struct StepsRect {
    long X1, Y1, X2, Y2;  // inclusive
    long long Tiles() const { return X2 < X1 || Y2 < Y1 ? 0 : (X2 - X1 + 1LL) * (Y2 - Y1 + 1LL); }
};

struct StepsRow {
    int Y, X1, X2;  // inclusive
};

class StepsPlan {
   public:
    // The tiles at least inner from the walker along one axis and at most outer along both, as
    // the library's ring counts them, those on the map.
    static StepsPlan Ring(const maphost::TileMap& map, const maphost::Point& walker, long inner, long outer);
    // The rectangle between two corners (either way round), its tiles on the map.
    static StepsPlan Area(const maphost::TileMap& map, long x1, long y1, long x2, long y2);

    bool IsRing() const { return m_Ring; }
    long Inner() const { return m_Inner; }
    long Outer() const { return m_Outer; }
    bool Contains(int x, int y) const;
    long long Tiles() const { return m_Tiles; }
    bool Clipped() const { return m_Clipped; }  // part of it lies off the map
    // A ring whose whole square lies on the map: the library counts it in one call. (Its own ring
    // wraps at the map's edge, so a clipped one is counted as rectangles.)
    bool WholeRing() const { return m_Ring && !m_Clipped; }
    // The tiles as rectangles on the map, apart from each other: one for an area, up to four for
    // a ring.
    const std::vector<StepsRect>& Rects() const { return m_Rects; }
    // The tiles a row at a time, in order of y.
    std::vector<StepsRow> Rows() const;
    maphost::Window Box() const { return m_Box; }  // X1 < X0 when there is no tile
    // The tiles in the order the library counts them: x, then y, within the ring's square or
    // rectangle after rectangle.
    template <class Visit>
    void ForEachInOrder(Visit&& visit) const {
        if (WholeRing()) {
            for (long x = m_Square.X1; x <= m_Square.X2; ++x)
                for (long y = m_Square.Y1; y <= m_Square.Y2; ++y)
                    if (Contains(int(x), int(y))) visit(int(x), int(y));
            return;
        }
        for (const StepsRect& r : m_Rects)
            for (long x = r.X1; x <= r.X2; ++x)
                for (long y = r.Y1; y <= r.Y2; ++y) visit(int(x), int(y));
    }

   private:
    StepsPlan() = default;
    void Finish(const maphost::TileMap& map);

    bool m_Ring = false, m_Clipped = false;
    long m_Inner = 0, m_Outer = 0, m_Cx = 0, m_Cy = 0;
    StepsRect m_Square{0, 0, -1, -1};  // the ring's square or the area as asked, off the map or not
    std::vector<StepsRect> m_Rects;
    long long m_Tiles = 0;
    maphost::Window m_Box{0, 0, -1, -1};
};

}  // namespace vexalpath::play

#endif
