// Maps as text: tile characters, the window that fits the points, the drawing with its ruler.
#include "MapText.h"

#include <algorithm>
#include <cstdio>

namespace maphost {

// HasData is tested before the floor count, since a missing tile has no floors either and would
// come out as a wall. Octile maps draw both as '@'. A single floor at 12 gives 'a' + 2 = 'c'; one
// at -3 gives '='.
char TileChar(const Tile& t, MapFormat format) {
    if (format == MapFormat::Octile) return t.IsPassable() ? '.' : '@';
    if (!t.HasData) return '~';
    if (t.FloorCount == 0) return '#';
    if (t.FloorCount > 1) return '=';
    const int z = t.Floors[0];
    if (z == 0) return '.';
    if (z > 0 && z <= 9) return static_cast<char>('0' + z);
    if (z >= 10 && z <= 35) return static_cast<char>('a' + (z - 10));
    return '=';
}

Window FitWindow(const TileMap& map, const std::vector<Point>& points, int maxSide) {
    // Both sides must fit. Without points the whole map is returned at any size, because the box
    // below starts from the first point.
    if ((map.Width() <= maxSide && map.Height() <= maxSide) || points.empty())
        return {0, 0, map.Width() - 1, map.Height() - 1};
    Window w{points[0].X, points[0].Y, points[0].X, points[0].Y};
    for (const Point& p : points) {
        w.X0 = std::min(w.X0, p.X);
        w.Y0 = std::min(w.Y0, p.Y);
        w.X1 = std::max(w.X1, p.X);
        w.Y1 = std::max(w.Y1, p.Y);
    }
    // The margin is cut at the map's edges: points at x 2 and x 40 on a map 100 wide give columns
    // 0 to 43.
    return {std::max(0, w.X0 - 3), std::max(0, w.Y0 - 3), std::min(map.Width() - 1, w.X1 + 3),
            std::min(map.Height() - 1, w.Y1 + 3)};
}

std::string DrawMap(const TileMap& map, const std::vector<Mark>& marks, const Window& win) {
    const int cols = win.X1 - win.X0 + 1;
    // At checks no bounds, so the window must lie on the map. Each row gets one character per
    // tile, which lets the marks below be placed by column.
    std::vector<std::string> rows(static_cast<size_t>(win.Y1 - win.Y0 + 1));
    for (int y = win.Y0; y <= win.Y1; ++y)
        for (int x = win.X0; x <= win.X1; ++x)
            rows[static_cast<size_t>(y - win.Y0)] += TileChar(map.At(x, y), map.format);
    for (const Mark& m : marks)
        if (m.X >= win.X0 && m.X <= win.X1 && m.Y >= win.Y0 && m.Y <= win.Y1)
            rows[static_cast<size_t>(m.Y - win.Y0)][static_cast<size_t>(m.X - win.X0)] = m.C;

    const int label = std::max(3, static_cast<int>(std::to_string(win.Y1).size()));
    // One ruler line per digit of the largest x, the highest first; a digit above the units shows
    // where it changes and on the first column.
    std::string out;
    // At least two digits. For a last column of 345 the loop runs once (345, then 34), which makes
    // three.
    int digits = 2;
    for (int x = win.X1; x >= 100; x /= 10) ++digits;
    for (int d = digits - 1; d >= 0; --d) {
        int unit = 1;
        for (int i = 0; i < d; ++i) unit *= 10;
        std::string line(static_cast<size_t>(label + 1), ' ');
        for (int i = 0; i < cols; ++i) {
            const int x = win.X0 + i;
            // With the first column at x 7, the tens line shows 0 there, 1 at x 10 and 2 at x 20,
            // with blanks between.
            line += d == 0 || x % unit == 0 || i == 0 ? static_cast<char>('0' + (x / unit) % 10) : ' ';
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        out += line + '\n';
    }
    char buf[16];
    for (size_t i = 0; i < rows.size(); ++i) {
        // The width comes from the last row's number, so all rows line up with the ruler, which is
        // indented by label + 1.
        std::snprintf(buf, sizeof buf, "%*d ", label, win.Y0 + static_cast<int>(i));
        out += buf + rows[i] + '\n';
    }
    return out;
}

}  // namespace maphost
