// Map files in both formats: the octile and vexal-map parsers, their writers, coordinate lists.
#include "MapFiles.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "MapText.h"
#include "ParseText.h"

namespace maphost {

namespace {

// The prefix of every ParseError message. A line of 0 or less stands for the file as a whole and
// leaves the number out: "a.map", 12 gives "a.map:12: ", while "a.map", 0 gives "a.map: ".
std::string Where(const std::string& source, int line) {
    return line > 0 ? source + ":" + std::to_string(line) + ": " : source + ": ";
}

// Takes the zero-based x and reports a one-based column, so x 0 reads "column 1". The tile goes
// through Escape because it may be any byte of the input.
std::string UnknownTile(int x, char c) {
    return "column " + std::to_string(x + 1) + ": unknown tile '" + Escape(std::string(1, c)) + "'";
}

// Reads the rows block into text first, so a header claiming a huge size costs nothing until
// the file really holds that many rows. A line "end" ends the block early when endLine is set.
template <class Known>
std::vector<std::string> ReadRows(LineReader& r, long width, long height, bool endLine, Known known) {
    // Returns exactly height rows of width known tiles, or leaves through Fail. Callers rely on
    // this and index the rows without checking again.
    std::vector<std::string> rows;
    std::string line;
    for (long y = 0; y < height; ++y) {
        if (!r.Next(line))
            r.Fail(std::string(endLine ? "the rows end" : "the map ends") + " after " + std::to_string(y) + " of " +
                   std::to_string(height) + " rows");
        // Tested before the width, so a block that stops too soon is reported by its missing rows
        // and not as a row of 3 tiles.
        if (endLine && line == "end")
            r.Fail("'end' after " + std::to_string(y) + " of " + std::to_string(height) + " rows");
        if (line.size() != static_cast<size_t>(width))
            r.Fail("row has " + std::to_string(line.size()) + " tiles, expected " + std::to_string(width));
        for (size_t x = 0; x < line.size(); ++x)
            if (!known(line[x])) r.Fail(UnknownTile(static_cast<int>(x), line[x]));
        rows.push_back(std::move(line));
    }
    return rows;
}

// --- octile ---------------------------------------------------------------------------------

TileMap ParseOctile(LineReader& r) {
    // -1 means not given yet; accepted values start at 1, so the two can't be confused. Height and
    // width may come in either order, and a repeated line replaces the earlier value.
    long width = -1, height = -1;
    std::string line;
    for (;;) {
        if (!r.Next(line)) r.Fail("missing 'map' line");
        const auto w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "map" && w.size() == 1) break;
        if ((w[0] == "height" || w[0] == "width") && w.size() == 2) {
            (w[0] == "height" ? height : width) = r.Number(w[1], 1, kMaxMapSide, w[0].c_str());
            continue;
        }
        // Also reached by a known key with the wrong number of words, such as "height 5 6" or "map
        // x".
        r.Fail("unexpected line '" + Escape(line) + "' in the header (expected height, width or map)");
    }
    if (width < 0 || height < 0) r.Fail("the header needs both 'height' and 'width' before 'map'");
    const std::vector<std::string> rows = ReadRows(r, width, height, false, [](char c) {
        return c == '.' || c == 'G' || c == 'S' || c == '@' || c == 'O' || c == 'T' || c == 'W';
    });
    // Empty lines after the last row are accepted, anything else is an error. This also catches a
    // file with more rows than its header states.
    while (r.Next(line))
        if (!line.empty()) r.Fail("text after the last row");
    TileMap map(static_cast<int>(width), static_cast<int>(height));
    map.format = MapFormat::Octile;
    for (int y = 0; y < height; ++y) {
        const std::string& row = rows[static_cast<size_t>(y)];
        for (int x = 0; x < width; ++x) {
            const char c = row[static_cast<size_t>(x)];
            if (c != '.' && c != 'G' && c != 'S') map.SetWall(x, y);  // the rest is floor at z 0 already
        }
    }
    return map;
}

// --- vexal-map ------------------------------------------------------------------------------

struct Rect {
    // Both corners are inclusive and ordered, X1 <= X2 and Y1 <= Y2, so a single tile has equal
    // corners.
    long X1, Y1, X2, Y2;
};

// Uses ParseInts and not ParseCoords, so a well-formed but huge coordinate gets the "is off the
// map" message below instead of a syntax error.
Rect ParseRect(const LineReader& r, const std::string& word, const TileMap& map) {
    const size_t dots = word.find("..");
    std::vector<long> a, b;
    const bool ok = dots == std::string::npos
                        ? ParseInts(word, a)
                        : ParseInts(word.substr(0, dots), a) && ParseInts(word.substr(dots + 2), b);
    if (!ok || a.size() != 2 || (dots != std::string::npos && b.size() != 2))
        r.Fail("expected X,Y or X,Y..X2,Y2, got '" + Escape(word) + "'");
    // b is empty only when the word had no "..": a single tile is a rectangle with both corners
    // the same.
    if (b.empty()) b = a;
    // The corners may be given in any order: "3,4..1,2" becomes X1 1, Y1 2, X2 3, Y2 4.
    const Rect rc{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    // Compared as long, before callers cast to int; past this check every coordinate of the
    // rectangle is a valid tile index and fits.
    if (rc.X1 < 0 || rc.Y1 < 0 || rc.X2 >= map.Width() || rc.Y2 >= map.Height())
        r.Fail("'" + Escape(word) + "' is off the " + std::to_string(map.Width()) + " x " +
               std::to_string(map.Height()) + " map");
    return rc;
}

// A start or goal as written. Empty Values means it was not given; Line is kept because the point
// is checked only after the whole file is read, when the reader has moved on.
struct MarkedPoint {
    std::vector<long> Values;
    int Line = 0;
};

// One pass over the lines, then checks that need the finished map. The optional map doubles as the
// state: empty until the rows block is read, which is how size, rows, floors and missing lines
// find out whether they are in the right place.
TileMap ParseVexal(LineReader& r) {
    std::string line, name;
    long width = -1, height = -1, climb = 2;
    MarkedPoint start, goal;
    std::optional<TileMap> map;
    // Per tile: the line of its '=' while no floors line has covered it yet, else 0.
    std::vector<int> pending;
    // Tiles written by floors and missing lines so far; capped so that parsing stays linear.
    unsigned long long written = 0;
    // Called before a rectangle is written, so the line that breaks the limit does no work. A 10 x
    // 10 map allows 64 * 100 + 1048576 = 1054976 tiles in all. ParseRect has bounded the sides, so
    // the product can't overflow. It needs the map to exist.
    auto spend = [&](const Rect& rc) {
        written +=
            static_cast<unsigned long long>(rc.X2 - rc.X1 + 1) * static_cast<unsigned long long>(rc.Y2 - rc.Y1 + 1);
        if (written > kMaxRectTilesPerTile * map->Tiles().size() + (1u << 20))
            r.Fail("floors and missing lines cover more than " + std::to_string(kMaxRectTilesPerTile) +
                   " times the map's tiles in all");
    };
    while (r.Next(line)) {
        // Cuts a comment off. Rows never pass through here, since ReadRows takes them straight
        // from the reader, so a '#' there stays a wall.
        const std::string text = line.substr(0, line.find('#'));
        auto w = Words(text);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "name") {
            // Taken from the text and not from the words, so spacing inside the name survives. The
            // first "name" in the line is the key itself. When only blanks follow, the erase
            // removes them all and the name is empty.
            name = text.substr(text.find("name") + 4);
            name.erase(0, name.find_first_not_of(" \t"));
            StripRight(name);
        } else if (key == "size" && w.size() == 3) {
            // The rows were read with the earlier size, so a later one would contradict the map.
            // Before the rows, a repeated size replaces the first.
            if (map) r.Fail("'size' after the rows");
            width = r.Number(w[1], 1, kMaxMapSide, "width");
            height = r.Number(w[2], 1, kMaxMapSide, "height");
        } else if (key == "climb" && w.size() == 2) {
            climb = r.Number(w[1], 0, 254, "climb");
        } else if ((key == "start" || key == "goal") && w.size() == 2) {
            MarkedPoint& p = key == "start" ? start : goal;
            // ParseCoords bounds the values, which is what makes the casts to int at the end of
            // this function harmless.
            if (!ParseCoords(w[1], p.Values) || p.Values.size() < 2 || p.Values.size() > 3)
                r.Fail("expected " + key + " X,Y or X,Y,Z, got '" + Escape(w[1]) + "'");
            p.Line = r.Line();
        } else if (key == "rows" && w.size() == 1) {
            if (map) r.Fail("a second 'rows' block");
            if (width < 0) r.Fail("'rows' before 'size W H'");
            const int firstRow = r.Line() + 1;
            const std::vector<std::string> rows = ReadRows(r, width, height, true, [](char c) {
                return c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '#' || c == '~' || c == '=';
            });
            // ReadRows has consumed exactly height lines, so a surplus row shows up here in place
            // of "end".
            if (!r.Next(line) || line != "end") r.Fail("expected 'end' after " + std::to_string(height) + " rows");
            map.emplace(static_cast<int>(width), static_cast<int>(height));
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    const char c = rows[static_cast<size_t>(y)][static_cast<size_t>(x)];
                    // A new map is floor at z 0 already.
                    if (c == '.') continue;
                    if (c >= '0' && c <= '9')
                        map->SetFloor(x, y, c - '0');
                    else if (c >= 'a' && c <= 'z')
                        map->SetFloor(x, y, 10 + (c - 'a'));
                    else if (c == '#')
                        map->SetWall(x, y);
                    else if (c == '~')
                        map->SetMissing(x, y);
                    else {  // '='
                        // Allocated at the first '=' only. A map without one keeps pending empty,
                        // and the later uses skip it or loop zero times.
                        if (pending.empty()) pending.assign(map->Tiles().size(), 0);
                        pending[map->Index(x, y)] = firstRow + y;
                    }
                }
        } else if (key == "floors" && w.size() >= 3) {
            if (!map) r.Fail("'floors' before the rows");
            const Rect rc = ParseRect(r, w[1], *map);
            std::vector<int> zs;
            for (size_t i = 2; i < w.size(); ++i) zs.push_back(static_cast<int>(r.Number(w[i], -127, 127, "height")));
            // Counts the heights as written, before MakeTile sees them, so a repeated height
            // counts too.
            if (zs.size() > static_cast<size_t>(kMaxFloors)) r.Fail("a tile has at most 7 floors");
            spend(rc);
            const Tile tile = TileMap::MakeTile(zs);
            for (long y = rc.Y1; y <= rc.Y2; ++y)
                for (long x = rc.X1; x <= rc.X2; ++x) {
                    map->SetTile(static_cast<int>(x), static_cast<int>(y), tile);
                    if (!pending.empty()) pending[map->Index(static_cast<int>(x), static_cast<int>(y))] = 0;
                }
        } else if (key == "missing" && w.size() == 2) {
            // Leaves pending alone: an '=' tile covered only by a missing line is still reported
            // as having no floors line.
            if (!map) r.Fail("'missing' before the rows");
            const Rect rc = ParseRect(r, w[1], *map);
            spend(rc);
            for (long y = rc.Y1; y <= rc.Y2; ++y)
                for (long x = rc.X1; x <= rc.X2; ++x) map->SetMissing(static_cast<int>(x), static_cast<int>(y));
        } else {
            r.Fail("unknown or malformed line '" + Escape(text) + "'");
        }
    }
    if (!map) r.Fail("no 'rows' block", 0);
    // Reports the first uncovered '=' in row order, at the line of its row. The index is taken
    // apart again by the width: on a map 10 wide, 23 is x 3, y 2.
    for (size_t i = 0; i < pending.size(); ++i)
        if (pending[i] != 0) {
            const int x = static_cast<int>(i % static_cast<size_t>(map->Width()));
            const int y = static_cast<int>(i / static_cast<size_t>(map->Width()));
            r.Fail("column " + std::to_string(x + 1) + ": '=' tile " + std::to_string(x) + "," + std::to_string(y) +
                       " has no floors line",
                   pending[i]);
        }
    map->format = MapFormat::Vexal;
    map->name = name;
    map->climb = static_cast<int>(climb);
    // Points wait until here because a start or goal line may precede the rows, and because the
    // default height depends on the floors lines.
    for (auto [mp, out] : {std::pair{&start, &map->start}, std::pair{&goal, &map->goal}}) {
        if (mp->Values.empty()) continue;
        const long x = mp->Values[0], y = mp->Values[1];
        if (!map->Contains(static_cast<int>(x), static_cast<int>(y)))
            r.Fail("point " + std::to_string(x) + "," + std::to_string(y) + " is off the map", mp->Line);
        long z = mp->Values.size() == 3 ? mp->Values[2] : map->LowestFloor(static_cast<int>(x), static_cast<int>(y));
        // A tile without any floor has no lowest one; the point then gets z 0.
        if (z == kNoHeight) z = 0;
        // ParseCoords lets Z go up to 65535, so "start 3,4,200" gets this far and is refused here.
        if (z < -128 || z > 127) r.Fail("height " + std::to_string(z) + " is outside -128..127", mp->Line);
        *out = Point{static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)};
    }
    // The explicit move is needed: returning *map would copy the tiles, as it names the optional's
    // content and not a local variable.
    return std::move(*map);
}

}  // namespace

ParseError::ParseError(const std::string& source, int line, const std::string& message)
    : std::runtime_error(Where(source, line) + message), m_Line(line) {}

// Cuts the text at each comma and converts every piece, the last one running to the end: "3,4"
// gives 3, then 4. On false, values holds the pieces converted before the bad one, so callers must
// not use it.
bool ParseInts(const std::string& text, std::vector<long>& values) {
    values.clear();
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(',', pos);
        long v = 0;
        if (!ToLong(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), v)) return false;
        values.push_back(v);
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

bool ParseCoords(const std::string& text, std::vector<long>& values) {
    if (!ParseInts(text, values)) return false;
    // Negative values pass on purpose of the range, which leaves it to the caller to say that a
    // point is off the map.
    for (long v : values)
        if (v < -32768 || v > 65535) return false;
    return true;
}

// The first line alone picks the parser, so no comment or blank line may precede it. It is
// compared word by word, and the chosen parser continues with the same reader, which keeps the
// line numbers right. Fail doesn't return, hence no return at the end.
TileMap ParseMap(std::istream& in, const std::string& source) {
    LineReader r(in, source);
    std::string line;
    if (!r.Next(line)) r.Fail("empty file", 0);
    const auto w = Words(line);
    if (w == std::vector<std::string>{"type", "octile"}) return ParseOctile(r);
    if (w == std::vector<std::string>{"vexal-map", "1"}) return ParseVexal(r);
    r.Fail("not a map: the first line must be 'type octile' or 'vexal-map 1'");
}

TileMap ParseMapText(const std::string& text, const std::string& source) {
    std::istringstream in(text);
    return ParseMap(in, source);
}

TileMap LoadMap(const std::string& path) {
    std::error_code ec;
    // On some platforms a folder can be opened as a stream and fails only on reading, which would
    // be reported as an empty file. With the error code the test doesn't throw; if it fails,
    // opening the file decides.
    if (std::filesystem::is_directory(path, ec)) throw ParseError(path, 0, "is a folder, not a map file");
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ParseError(path, 0, std::string("cannot read the map: ") + std::strerror(errno));
    TileMap map = ParseMap(in, path);
    // An octile map has no name of its own and always gets the file's; a vexal map does so when
    // its name is absent or blank.
    if (map.name.empty()) map.name = BaseName(path);
    return map;
}

// Heights, marked points, name and climb are not written, and walls and tiles without data both
// become '@', so reading the result back gives a flat map.
void WriteOctile(std::ostream& out, const TileMap& map) {
    out << "type octile\nheight " << map.Height() << "\nwidth " << map.Width() << "\nmap\n";
    for (int y = 0; y < map.Height(); ++y) {
        std::string row;
        for (int x = 0; x < map.Width(); ++x) row += map.At(x, y).IsPassable() ? '.' : '@';
        out << row << '\n';
    }
}

// Keeps the order ParseVexal demands: size before rows, floors after "end". Z is always written
// out for start and goal, so it doesn't depend on the default when read back.
void WriteVexal(std::ostream& out, const TileMap& map) {
    out << "vexal-map 1\n";
    if (!map.name.empty()) out << "name " << map.name << '\n';
    out << "size " << map.Width() << ' ' << map.Height() << "\nclimb " << map.climb << '\n';
    for (auto [key, p] : {std::pair{"start", &map.start}, std::pair{"goal", &map.goal}})
        if (*p) out << key << ' ' << (*p)->X << ',' << (*p)->Y << ',' << (*p)->Z << '\n';
    out << "rows\n";
    // Collects the floors lines while the rows are written, since they may only follow the block.
    // Each '=' tile gets a line of its own; equal neighbours are not joined into rectangles.
    std::ostringstream floors;
    for (int y = 0; y < map.Height(); ++y) {
        std::string row;
        for (int x = 0; x < map.Width(); ++x) {
            const Tile& t = map.At(x, y);
            row += TileChar(t, MapFormat::Vexal);
            if (row.back() == '=') {
                floors << "floors " << x << ',' << y;
                // The cast makes the stream print a number even where the stored height is a
                // char-sized type.
                for (int i = 0; i < t.FloorCount; ++i) floors << ' ' << int(t.Floors[i]);
                floors << '\n';
            }
        }
        out << row << '\n';
    }
    out << "end\n" << floors.str();
}

}  // namespace maphost
