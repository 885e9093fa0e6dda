// Reading and writing maps and scenario files.
//
// Two map formats, told apart by their first line:
//   "type octile"  the grid benchmark format: "height N", "width N", "map", then N rows;
//                  '.', 'G', 'S' are floor at z 0; '@', 'O', 'T', 'W' are walls.
//   "vexal-map 1"  our own format, with heights, floors, bridges and tiles without data;
//                  see ParseMap below and the README.
// Every error is a ParseError whose message starts "source:line:" (or "source:" when the
// problem belongs to the whole file); input echoed in a message is escaped (Escape). The
// parsers never end the process and allocate in proportion to the text they are given, not to
// the size a header claims: rows are read before the map is made. Apart from ParseError only
// std::bad_alloc can leave them.
#ifndef VEXAL_MAPHOST_MAPFILES_H
#define VEXAL_MAPHOST_MAPFILES_H

#include <iosfwd>
#include <stdexcept>
#include <string>
#include <vector>

#include "TileMap.h"

namespace maphost {

// The largest side a map may have: the pathfinder's coordinates are unsigned 16-bit.
constexpr long kMaxMapSide = 65536;
constexpr unsigned long long kMaxRectTilesPerTile = 64;

// Printable ASCII as it is, a backslash doubled, every other byte as \xNN.
std::string Escape(const std::string& text);

class ParseError : public std::runtime_error {
   public:
    ParseError(const std::string& source, int line, const std::string& message);
    int Line() const { return m_Line; }  // 0: the file as a whole

   private:
    int m_Line;
};

// Our format, line by line ('#' starts a comment outside the rows block):
//   vexal-map 1
//   name TEXT                      optional
//   size W H                       required before rows; 1 to kMaxMapSide each
//   climb N                        optional, default 2: the largest height difference of a step
//   start X,Y[,Z]   goal X,Y[,Z]   optional marked points; Z defaults to the tile's lowest floor
//   rows                           then H rows of W tiles, then a line "end":
//       '.' floor at z 0   '0'-'9' floor at that z   'a'-'z' floor at z 10-35
//       '#' wall (data, no floor)   '~' no tile data   '=' floors given by a floors line
//   floors X,Y[..X2,Y2] Z [Z...]   the tile's (or rectangle's) floors, 1 to 7 heights in -127..127
//   missing X,Y[..X2,Y2]           tiles without data
// floors and missing lines come after the rows block and apply in order; together they may
// cover at most kMaxRectTilesPerTile times the map's tiles (plus 2^20), so parsing stays linear.
TileMap ParseMap(std::istream& in, const std::string& source);
TileMap ParseMapText(const std::string& text, const std::string& source);
// Throws ParseError (line 0) when the file cannot be read.
TileMap LoadMap(const std::string& path);

void WriteOctile(std::ostream& out, const TileMap& map);  // floors become '.', the rest '@'
void WriteVexal(std::ostream& out, const TileMap& map);

struct Scenario {
    int Line = 0;  // in the scenario file
    int Bucket = 0;
    std::string MapName;
    int MapWidth = 0, MapHeight = 0;
    Point Start, Goal;  // Z is 0: the format has no heights
    double Optimal = 0;
    int Decimals = 0;  // of the optimal length as written: "11.82842712" has 8, "12" and "1.2e1" none
};

// "version 1", then one scenario per line: bucket, map, width, height, start x, start y,
// goal x, goal y, optimal length (tab-separated, or whitespace when a line has no tab). A NUL
// byte, a negative or non-numeric optimal length and sizes above kMaxMapSide are errors.
std::vector<Scenario> ParseScenarios(std::istream& in, const std::string& source);
std::vector<Scenario> ParseScenariosText(const std::string& text, const std::string& source);
std::vector<Scenario> LoadScenarios(const std::string& path);
// Scenarios written for another map size, or with points off the map, are errors.
void CheckScenarios(const std::vector<Scenario>& scenarios, const TileMap& map, const std::string& source);
// The first scenario whose map's file name (without folders) differs from mapPath's, or null.
const Scenario* OtherMapName(const std::vector<Scenario>& scenarios, const std::string& mapPath);
std::string BaseName(const std::string& path);

// "X,Y" or "X,Y,Z" with integers; false when malformed or when values exceed [-32768, 65535].
bool ParseCoords(const std::string& text, std::vector<long>& values);
// Comma-separated integers of any size a long holds; false only when malformed.
bool ParseInts(const std::string& text, std::vector<long>& values);

}  // namespace maphost

#endif
