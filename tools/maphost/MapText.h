// The map as text, for terminals and tests.
#ifndef VEXAL_MAPHOST_MAPTEXT_H
#define VEXAL_MAPHOST_MAPTEXT_H

#include <string>
#include <vector>

#include "TileMap.h"

namespace maphost {

// A tile as its map file writes it: octile maps '.' and '@'; our format '.', '0'-'9', 'a'-'z',
// '#' wall, '~' no data, '=' several floors (or a height no single character holds).
char TileChar(const Tile& tile, MapFormat format);

struct Mark {
    int X, Y;
    char C;  // drawn over the tile; later marks win
};

struct Window {
    int X0, Y0, X1, Y1;  // inclusive
};
// The whole map when it is at most maxSide tiles a side, else the box around the points
// with a margin of 3 tiles.
Window FitWindow(const TileMap& map, const std::vector<Point>& points, int maxSide);

// Rows of tiles under a ruler of x digits, each row led by its y.
std::string DrawMap(const TileMap& map, const std::vector<Mark>& marks, const Window& window);

}  // namespace maphost

#endif
