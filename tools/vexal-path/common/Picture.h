// The map drawn for a person: as text on the terminal, or as a picture around the points.
#ifndef VEXAL_PATH_PICTURE_H
#define VEXAL_PATH_PICTURE_H

#include <iosfwd>
#include <string>
#include <vector>

#include "MapText.h"
#include "TileMap.h"

namespace vexalpath {

struct PathPicture;
// The map as text with the route ('*'), blocked tiles ('X'), start and goal; cropped on large maps.
void DrawText(std::ostream& out, const maphost::TileMap& map, const std::vector<maphost::Point>& route,
              const maphost::Point& from, const maphost::Point* to, const std::vector<maphost::Point>& blocked);
// The part of the map a picture shows: along each axis, the points with a margin when they take at
// most half of the map, else the whole axis; with wholeMap (or no points), the whole map. A map too
// large to draw whole at any scale gives the points' box. Throws UsageError for a scale that makes
// the picture too large.
maphost::Window PictureCrop(const maphost::TileMap& map, int scale, const std::vector<maphost::Point>& points,
                            bool wholeMap = false);
void SavePicture(std::ostream& out, const std::string& file, const maphost::TileMap& map, const PathPicture& picture,
                 int scale);

}  // namespace vexalpath

#endif
