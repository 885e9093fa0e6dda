#include "MapFiles.h"
#include "MapText.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace maphost {

namespace {

std::string Where(const std::string& source, int line) {
    return line > 0 ? source + ":" + std::to_string(line) + ": " : source + ": ";
}

void StripRight(std::string& s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == ' ' || s.back() == '\t')) s.pop_back();
}

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ToLong(const std::string& s, long& value) {
    const char* end = s.data() + s.size();
    auto [ptr, ec] = std::from_chars(s.data(), end, value);
    return ec == std::errc() && ptr == end && !s.empty();
}

// Reads lines and keeps count, so every error can name its line.
class LineReader {
   public:
    LineReader(std::istream& in, const std::string& source) : m_In(in), m_Source(source) {}
    bool Next(std::string& line) {
        if (!std::getline(m_In, line)) return false;
        ++m_Line;
        StripRight(line);
        return true;
    }
    int Line() const { return m_Line; }
    [[noreturn]] void Fail(const std::string& message, int line = -1) const {
        throw ParseError(m_Source, line < 0 ? m_Line : line, message);
    }
    long Number(const std::string& word, long lo, long hi, const char* what) const {
        long v = 0;
        if (!ToLong(word, v)) Fail(std::string("expected a number for ") + what + ", got '" + word + "'");
        if (v < lo || v > hi)
            Fail(std::string(what) + " " + word + " is outside " + std::to_string(lo) + ".." + std::to_string(hi));
        return v;
    }

   private:
    std::istream& m_In;
    const std::string& m_Source;
    int m_Line = 0;
};

// --- octile ---------------------------------------------------------------------------------

TileMap ParseOctile(LineReader& r) {
    long width = -1, height = -1;
    std::string line;
    for (;;) {
        if (!r.Next(line)) r.Fail("missing 'map' line");
        const auto w = Words(line);
        if (w.empty()) continue;
        if (w[0] == "map" && w.size() == 1) break;
        if ((w[0] == "height" || w[0] == "width") && w.size() == 2) {
            (w[0] == "height" ? height : width) = r.Number(w[1], 1, 32767, w[0].c_str());
            continue;
        }
        r.Fail("unexpected line '" + line + "' in the header (expected height, width or map)");
    }
    if (width < 0 || height < 0) r.Fail("the header needs both 'height' and 'width' before 'map'");
    TileMap map(static_cast<int>(width), static_cast<int>(height));
    map.format = MapFormat::Octile;
    for (int y = 0; y < height; ++y) {
        if (!r.Next(line))
            r.Fail("the map ends after " + std::to_string(y) + " of " + std::to_string(height) + " rows");
        if (line.size() != static_cast<size_t>(width))
            r.Fail("row has " + std::to_string(line.size()) + " tiles, expected " + std::to_string(width));
        for (int x = 0; x < width; ++x) {
            switch (line[static_cast<size_t>(x)]) {
                case '.': case 'G': case 'S': break;  // already floor at z 0
                case '@': case 'O': case 'T': case 'W': map.SetWall(x, y); break;
                default:
                    r.Fail("column " + std::to_string(x + 1) + ": unknown tile '" +
                           std::string(1, line[static_cast<size_t>(x)]) + "'");
            }
        }
    }
    while (r.Next(line))
        if (!line.empty()) r.Fail("text after the last row");
    return map;
}

// --- vexal-map ------------------------------------------------------------------------------

struct Rect {
    long X1, Y1, X2, Y2;
};

Rect ParseRect(const LineReader& r, const std::string& word, const TileMap& map) {
    const size_t dots = word.find("..");
    std::vector<long> a, b;
    const bool ok = dots == std::string::npos
                        ? ParseCoords(word, a)
                        : ParseCoords(word.substr(0, dots), a) && ParseCoords(word.substr(dots + 2), b);
    if (!ok || a.size() != 2 || (dots != std::string::npos && b.size() != 2))
        r.Fail("expected X,Y or X,Y..X2,Y2, got '" + word + "'");
    if (b.empty()) b = a;
    Rect rc{std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
    if (!map.Contains(static_cast<int>(rc.X1), static_cast<int>(rc.Y1)) ||
        !map.Contains(static_cast<int>(rc.X2), static_cast<int>(rc.Y2)))
        r.Fail("'" + word + "' is off the " + std::to_string(map.Width()) + " x " + std::to_string(map.Height()) +
               " map");
    return rc;
}

struct MarkedPoint {
    std::vector<long> Values;
    int Line = 0;
};

TileMap ParseVexal(LineReader& r) {
    std::string line, name;
    long width = -1, height = -1, climb = 2;
    MarkedPoint start, goal;
    std::optional<TileMap> map;
    std::vector<std::pair<int, Point>> placeholders;  // '=' tiles: line, tile
    while (r.Next(line)) {
        const std::string text = line.substr(0, line.find('#'));
        auto w = Words(text);
        if (w.empty()) continue;
        const std::string& key = w[0];
        if (key == "name") {
            name = text.substr(text.find("name") + 4);
            name.erase(0, name.find_first_not_of(" \t"));
            StripRight(name);
        } else if (key == "size" && w.size() == 3) {
            if (map) r.Fail("'size' after the rows");
            width = r.Number(w[1], 1, 32767, "width");
            height = r.Number(w[2], 1, 32767, "height");
        } else if (key == "climb" && w.size() == 2) {
            climb = r.Number(w[1], 0, 254, "climb");
        } else if ((key == "start" || key == "goal") && w.size() == 2) {
            MarkedPoint& p = key == "start" ? start : goal;
            if (!ParseCoords(w[1], p.Values) || p.Values.size() < 2 || p.Values.size() > 3)
                r.Fail("expected " + key + " X,Y or X,Y,Z, got '" + w[1] + "'");
            p.Line = r.Line();
        } else if (key == "rows" && w.size() == 1) {
            if (map) r.Fail("a second 'rows' block");
            if (width < 0) r.Fail("'rows' before 'size W H'");
            map.emplace(static_cast<int>(width), static_cast<int>(height));
            for (int y = 0; y < height; ++y) {
                if (!r.Next(line))
                    r.Fail("the rows end after " + std::to_string(y) + " of " + std::to_string(height) + " rows");
                if (line == "end") r.Fail("'end' after " + std::to_string(y) + " of " + std::to_string(height) + " rows");
                if (line.size() != static_cast<size_t>(width))
                    r.Fail("row has " + std::to_string(line.size()) + " tiles, expected " + std::to_string(width));
                for (int x = 0; x < width; ++x) {
                    const char c = line[static_cast<size_t>(x)];
                    if (c == '.') continue;
                    if (c >= '0' && c <= '9') map->SetFloor(x, y, c - '0');
                    else if (c >= 'a' && c <= 'z') map->SetFloor(x, y, 10 + (c - 'a'));
                    else if (c == '#') map->SetWall(x, y);
                    else if (c == '~') map->SetMissing(x, y);
                    else if (c == '=') placeholders.push_back({r.Line(), Point{x, y, 0}});
                    else r.Fail("column " + std::to_string(x + 1) + ": unknown tile '" + std::string(1, c) + "'");
                }
            }
            if (!r.Next(line) || line != "end") r.Fail("expected 'end' after " + std::to_string(height) + " rows");
        } else if (key == "floors" && w.size() >= 3) {
            if (!map) r.Fail("'floors' before the rows");
            const Rect rc = ParseRect(r, w[1], *map);
            std::vector<int> zs;
            for (size_t i = 2; i < w.size(); ++i) zs.push_back(static_cast<int>(r.Number(w[i], -127, 127, "height")));
            if (zs.size() > static_cast<size_t>(kMaxFloors)) r.Fail("a tile has at most 7 floors");
            for (long y = rc.Y1; y <= rc.Y2; ++y)
                for (long x = rc.X1; x <= rc.X2; ++x) {
                    map->SetFloors(static_cast<int>(x), static_cast<int>(y), zs);
                    for (auto& p : placeholders)
                        if (p.second.X == x && p.second.Y == y) p.first = 0;
                }
        } else if (key == "missing" && w.size() == 2) {
            if (!map) r.Fail("'missing' before the rows");
            const Rect rc = ParseRect(r, w[1], *map);
            for (long y = rc.Y1; y <= rc.Y2; ++y)
                for (long x = rc.X1; x <= rc.X2; ++x) map->SetMissing(static_cast<int>(x), static_cast<int>(y));
        } else {
            r.Fail("unknown or malformed line '" + text + "'");
        }
    }
    if (!map) r.Fail("no 'rows' block", 0);
    for (const auto& p : placeholders)
        if (p.first != 0)
            r.Fail("column " + std::to_string(p.second.X + 1) + ": '=' tile " + std::to_string(p.second.X) + "," +
                       std::to_string(p.second.Y) + " has no floors line",
                   p.first);
    map->format = MapFormat::Vexal;
    map->name = name;
    map->climb = static_cast<int>(climb);
    for (auto [mp, out] : {std::pair{&start, &map->start}, std::pair{&goal, &map->goal}}) {
        if (mp->Values.empty()) continue;
        const long x = mp->Values[0], y = mp->Values[1];
        if (!map->Contains(static_cast<int>(x), static_cast<int>(y)))
            r.Fail("point " + std::to_string(x) + "," + std::to_string(y) + " is off the map", mp->Line);
        long z = mp->Values.size() == 3 ? mp->Values[2] : map->LowestFloor(static_cast<int>(x), static_cast<int>(y));
        if (z == kNoHeight) z = 0;
        if (z < -128 || z > 127) r.Fail("height " + std::to_string(z) + " is outside -128..127", mp->Line);
        *out = Point{static_cast<int>(x), static_cast<int>(y), static_cast<int>(z)};
    }
    return std::move(*map);
}

}  // namespace

ParseError::ParseError(const std::string& source, int line, const std::string& message)
    : std::runtime_error(Where(source, line) + message), m_Line(line) {}

bool ParseCoords(const std::string& text, std::vector<long>& values) {
    values.clear();
    size_t pos = 0;
    for (;;) {
        const size_t comma = text.find(',', pos);
        long v = 0;
        if (!ToLong(text.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos), v)) return false;
        if (v < -32768 || v > 65535) return false;
        values.push_back(v);
        if (comma == std::string::npos) return true;
        pos = comma + 1;
    }
}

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
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ParseError(path, 0, std::string("cannot read the map: ") + std::strerror(errno));
    TileMap map = ParseMap(in, path);
    if (map.name.empty()) map.name = path.substr(path.find_last_of('/') + 1);
    return map;
}

void WriteOctile(std::ostream& out, const TileMap& map) {
    out << "type octile\nheight " << map.Height() << "\nwidth " << map.Width() << "\nmap\n";
    for (int y = 0; y < map.Height(); ++y) {
        std::string row;
        for (int x = 0; x < map.Width(); ++x) row += map.At(x, y).IsPassable() ? '.' : '@';
        out << row << '\n';
    }
}

void WriteVexal(std::ostream& out, const TileMap& map) {
    out << "vexal-map 1\n";
    if (!map.name.empty()) out << "name " << map.name << '\n';
    out << "size " << map.Width() << ' ' << map.Height() << "\nclimb " << map.climb << '\n';
    for (auto [key, p] : {std::pair{"start", &map.start}, std::pair{"goal", &map.goal}})
        if (*p) out << key << ' ' << (*p)->X << ',' << (*p)->Y << ',' << (*p)->Z << '\n';
    out << "rows\n";
    std::ostringstream floors;
    for (int y = 0; y < map.Height(); ++y) {
        std::string row;
        for (int x = 0; x < map.Width(); ++x) {
            const Tile& t = map.At(x, y);
            row += TileChar(t, MapFormat::Vexal);
            if (row.back() == '=') {
                floors << "floors " << x << ',' << y;
                for (int i = 0; i < t.FloorCount; ++i) floors << ' ' << int(t.Floors[i]);
                floors << '\n';
            }
        }
        out << row << '\n';
    }
    out << "end\n" << floors.str();
}

std::vector<Scenario> ParseScenarios(std::istream& in, const std::string& source) {
    LineReader r(in, source);
    std::string line;
    if (!r.Next(line)) r.Fail("empty file", 0);
    const auto head = Words(line);
    if (head.size() != 2 || head[0] != "version" || (head[1] != "1" && head[1] != "1.0"))
        r.Fail("not a scenario file: the first line must be 'version 1'");
    std::vector<Scenario> out;
    while (r.Next(line)) {
        if (line.empty()) continue;
        std::vector<std::string> f;
        if (line.find('\t') != std::string::npos) {
            std::istringstream fields(line);
            for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
        } else {
            f = Words(line);
        }
        if (f.size() != 9)
            r.Fail("expected 9 fields (bucket, map, width, height, start x, start y, goal x, goal y, optimal), got " +
                   std::to_string(f.size()));
        Scenario s;
        s.Line = r.Line();
        s.Bucket = static_cast<int>(r.Number(f[0], 0, 1000000, "bucket"));
        s.MapName = f[1];
        s.MapWidth = static_cast<int>(r.Number(f[2], 1, 32767, "map width"));
        s.MapHeight = static_cast<int>(r.Number(f[3], 1, 32767, "map height"));
        s.Start.X = static_cast<int>(r.Number(f[4], 0, 65535, "start x"));
        s.Start.Y = static_cast<int>(r.Number(f[5], 0, 65535, "start y"));
        s.Goal.X = static_cast<int>(r.Number(f[6], 0, 65535, "goal x"));
        s.Goal.Y = static_cast<int>(r.Number(f[7], 0, 65535, "goal y"));
        char* end = nullptr;
        s.Optimal = std::strtod(f[8].c_str(), &end);
        if (f[8].empty() || *end != '\0' || !std::isfinite(s.Optimal))
            r.Fail("expected a number for the optimal length, got '" + f[8] + "'");
        out.push_back(s);
    }
    return out;
}

std::vector<Scenario> LoadScenarios(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ParseError(path, 0, std::string("cannot read the scenarios: ") + std::strerror(errno));
    return ParseScenarios(in, path);
}

void CheckScenarios(const std::vector<Scenario>& scenarios, const TileMap& map, const std::string& source) {
    for (const Scenario& s : scenarios) {
        if (s.MapWidth != map.Width() || s.MapHeight != map.Height())
            throw ParseError(source, s.Line,
                             "scenario is for a " + std::to_string(s.MapWidth) + " x " + std::to_string(s.MapHeight) +
                                 " map, but the map is " + std::to_string(map.Width()) + " x " +
                                 std::to_string(map.Height()));
        for (auto [what, p] : {std::pair{"start", &s.Start}, std::pair{"goal", &s.Goal}})
            if (!map.Contains(p->X, p->Y))
                throw ParseError(source, s.Line,
                                 std::string(what) + " " + std::to_string(p->X) + "," + std::to_string(p->Y) +
                                     " is off the map");
    }
}

}  // namespace maphost
