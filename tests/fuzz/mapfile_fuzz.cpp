// Map and scenario files through the parsers. The first byte picks what the rest is: a map (either
// format, told apart by its first line), a scenario file, or a map and a scenario file separated
// by a line "%%". An accepted map must describe what its text gives: it survives a round trip
// through the writer of its format. A refused file gets a ParseError naming the file, nothing else.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "MapFiles.h"

using namespace maphost;

namespace {

// Every parse of fuzz input gets this name as its source, and CheckMessage demands it back as the
// start of the error text.
const char* const kSource = "fuzz.map";
// The parsers' own bounds: a side of 1 to kMaxMapSide tiles, coordinates on the largest map.
constexpr long kMaxCoord = kMaxMapSide - 1;

// Fail prints through %s, which stops at the first NUL, so each NUL in the excerpt is replaced to
// keep the rest visible. Only the first 600 bytes are shown.
[[noreturn]] void Fault(const std::string& what, const std::string& text) {
    std::string shown = text.substr(0, 600);
    for (char& c : shown)
        if (c == '\0') c = '@';
    vexalfuzz::Fail("mapfile", what, "input (NUL shown as @):\n" + shown);
}

// Splits as getline does: empty text gives no lines, and a final newline adds no empty line, so
// "a\n\nb\n" gives three. Trailing blanks, tabs and CRs go, so CRLF files yield the same lines as
// LF files. The line counts and row widths checked below rest on this.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        out.push_back(line);
    }
    return out;
}

// Only the first FloorCount entries of Floors count; whatever lies behind them is ignored. The
// counts are compared first because std::equal takes its length from `a` alone.
bool SameTile(const Tile& a, const Tile& b) {
    if (a.HasData != b.HasData || a.FloorCount != b.FloorCount) return false;
    return std::equal(a.Floors, a.Floors + a.FloorCount, b.Floors);
}

void CheckMessage(const ParseError& e, const std::string& text) {
    const std::string message = e.what();
    // rfind with position 0 can match only at the very start, so the name appearing later in the
    // message does not count.
    if (message.rfind(std::string(kSource) + ":", 0) != 0)
        Fault("error message does not name the file: " + message, text);
    const auto lines = static_cast<int>(Lines(text).size());
    // One line past the end is allowed, for an error found only when the input runs out: a
    // three-line text permits 0 to 4.
    if (e.Line() < 0 || e.Line() > lines + 1)
        Fault("error names line " + std::to_string(e.Line()) + " of a " + std::to_string(lines) + "-line file", text);
    // A message cut short (at a NUL from the file) leaves a quote open.
    if (text.find('\'') == std::string::npos && std::count(message.begin(), message.end(), '\'') % 2)
        Fault("error message is cut short: " + message, text);
}

// The rows as the text draws them: each tile's character gives its kind, read apart from the parser.
// In our format the floors and missing lines may change tiles afterwards, so only files without
// them are compared.
void CheckRows(const TileMap& map, const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    const bool octile = map.format == MapFormat::Octile;
    // Looks for the line that opens the drawing; the row for y is then lines[first + 1 + y]. In
    // our format whatever follows a '#' is dropped before the words are read, while an octile line
    // is taken whole.
    size_t first = 0;
    for (; first < lines.size(); ++first) {
        std::istringstream words(lines[first].substr(0, octile ? std::string::npos : lines[first].find('#')));
        std::string a, b;
        words >> a >> b;
        if (a == (octile ? "map" : "rows") && b.empty()) break;
        if (!octile && (a == "floors" || a == "missing")) return;
    }
    // Starts below the drawing on purpose: letters are floor heights, so a row may itself read
    // "floors" or "missing" without being a directive.
    for (size_t i = first + 1 + static_cast<size_t>(map.Height()); !octile && i < lines.size(); ++i) {
        std::istringstream words(lines[i]);
        std::string a;
        words >> a;
        if (a == "floors" || a == "missing") return;
    }
    for (int y = 0; y < map.Height(); ++y) {
        // Both at() calls raise when the text has fewer rows or shorter ones than the map claims,
        // and nothing here catches that, so such a map ends the run too.
        const std::string& row = lines.at(first + 1 + static_cast<size_t>(y));
        for (int x = 0; x < map.Width(); ++x) {
            const char c = row.at(static_cast<size_t>(x));
            const Tile& t = map.At(x, y);
            // Stays at the wall value for a character that no branch below knows. Letters go on
            // where digits end: '9' is floor 9, 'a' is 10, 'c' is 12 and 'z' is 35. A '=' tile is
            // left uncompared.
            int floor = -1000;  // -1000: a wall, -2000: no data
            if (c == '.' || (octile && (c == 'G' || c == 'S')))
                floor = 0;
            else if (!octile && c >= '0' && c <= '9')
                floor = c - '0';
            else if (!octile && c >= 'a' && c <= 'z')
                floor = 10 + c - 'a';
            else if (!octile && c == '~')
                floor = -2000;
            else if (!octile && c == '=')
                continue;
            const bool same = floor == -2000   ? !t.HasData
                              : floor == -1000 ? t.IsWall()
                                               : t.HasData && t.FloorCount == 1 && t.Floors[0] == floor;
            if (!same)
                Fault("tile " + std::to_string(x) + "," + std::to_string(y) + " drawn '" + std::string(1, c) +
                          "' is not what the map holds",
                      text);
        }
    }
}

// Expects a map that the parser accepted, with the text it came from. The checks build on each
// other: size and tile count come first, because the later steps index tiles by width and height.
void CheckMap(const TileMap& map, const std::string& text) {
    if (map.Width() < 1 || map.Height() < 1 || map.Width() > kMaxMapSide || map.Height() > kMaxMapSide)
        Fault("accepted map of " + std::to_string(map.Width()) + " x " + std::to_string(map.Height()), text);
    if (map.Tiles().size() != static_cast<size_t>(map.Width()) * static_cast<size_t>(map.Height()))
        Fault("tile count differs from the map's size", text);
    // The rows block holds one line per row of exactly the map's width.
    const std::vector<std::string> lines = Lines(text);
    // Other lines may happen to have the map's width too, so the count is only a lower bound: more
    // matches than rows are fine, fewer are not.
    const auto rows = std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.size() == static_cast<size_t>(map.Width()); });
    if (rows < map.Height()) Fault("accepted a map with fewer rows than its height", text);
    for (const auto& p : {map.start, map.goal})
        if (p && (!map.Contains(p->X, p->Y) || p->Z < -128 || p->Z > 127))
            Fault("a marked point lies off the map", text);
    for (const Tile& t : map.Tiles()) {
        // Runs before the loop below, which reads Floors up to FloorCount. A tile without data
        // must have no floors at all.
        if (t.FloorCount > kMaxFloors || (!t.HasData && t.FloorCount)) Fault("a tile with impossible floors", text);
        // Strictly ascending: floors 1, 3 pass, while 3, 3 and 3, 1 are faults.
        for (int i = 1; i < t.FloorCount; ++i)
            if (t.Floors[i - 1] >= t.Floors[i]) Fault("floors not ascending and distinct", text);
    }
    CheckRows(map, text);
    // Round trip through the writer of the map's own format.
    std::ostringstream out;
    if (map.format == MapFormat::Octile) {
        WriteOctile(out, map);
    } else {
        WriteVexal(out, map);
    }
    // A 1 x 1 placeholder, replaced inside the try block, so that the result can still be used
    // after it.
    TileMap again(1, 1);
    try {
        again = ParseMapText(out.str(), "written");
    } catch (const ParseError& e) {
        Fault(std::string("the written map does not parse again: ") + e.what() + "\nwritten:\n" + out.str(), text);
    }
    // Must come before the tile loop, which reads both maps with the coordinates of the first.
    if (again.Width() != map.Width() || again.Height() != map.Height() || again.format != map.format)
        Fault("the written map has another size or format", text);
    for (int y = 0; y < map.Height(); ++y)
        for (int x = 0; x < map.Width(); ++x) {
            const Tile& a = map.At(x, y);
            const Tile& b = again.At(x, y);
            // An octile round trip has to keep only whether a tile can be passed; our own format
            // has to give back the data flag and every floor.
            const bool same = map.format == MapFormat::Octile ? a.IsPassable() == b.IsPassable() : SameTile(a, b);
            if (!same) Fault("tile " + std::to_string(x) + "," + std::to_string(y) + " changes in a round trip", text);
        }
    if (map.format == MapFormat::Vexal && (again.climb != map.climb || again.name != map.name ||
                                           !(again.start == map.start) || !(again.goal == map.goal)))
        Fault("name, climb or marked points change in a round trip:\n" + out.str(), text);
}

void CheckScenarioList(const std::vector<Scenario>& list, const std::string& text) {
    const std::vector<std::string> lines = Lines(text);
    // The first line is the header; each later line that is not empty must give one scenario. The
    // guard for empty text keeps begin() + 1 from passing the end.
    const auto filled = std::count_if(lines.begin() + (lines.empty() ? 0 : 1), lines.end(),
                                      [](const std::string& l) { return !l.empty(); });
    if (static_cast<long>(list.size()) != filled)
        Fault(std::to_string(list.size()) + " scenarios from " + std::to_string(filled) + " lines", text);
    int last = 1;
    for (const Scenario& s : list) {
        if (s.Line <= last) Fault("scenario lines out of order", text);
        last = s.Line;
        // isfinite also turns away NaN, which the negative test further down would let through,
        // since NaN < 0 is false.
        if (s.MapWidth < 1 || s.MapHeight < 1 || s.MapWidth > kMaxMapSide || s.MapHeight > kMaxMapSide ||
            s.Start.X < 0 || s.Start.Y < 0 || s.Goal.X < 0 || s.Goal.Y < 0 || s.Start.X > kMaxCoord ||
            s.Start.Y > kMaxCoord || s.Goal.X > kMaxCoord || s.Goal.Y > kMaxCoord || !std::isfinite(s.Optimal))
            Fault("a scenario with values out of range, line " + std::to_string(s.Line), text);
        if (s.Optimal < 0 || s.MapName.find('\0') != std::string::npos)
            Fault("a scenario with a negative length or a NUL in its map name, line " + std::to_string(s.Line), text);
    }
}

// True when `parse` returned normally, false when it refused with a ParseError whose message
// passed CheckMessage. Any other standard exception ends in Fault. bad_alloc derives from
// std::exception, so its handler has to stand before the general one.
template <class F>
bool Guarded(F&& parse, const std::string& text) {
    try {
        parse();
        return true;
    } catch (const ParseError& e) {
        CheckMessage(e, text);
    } catch (const std::bad_alloc&) {
        Fault("an allocation failure escaped the parser", text);
    } catch (const std::exception& e) {
        Fault(std::string("the parser raised something other than ParseError: ") + e.what(), text);
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0] % 3;
    // Built with an explicit length, so NULs in the input reach the parsers.
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode == 0) {
        TileMap map(1, 1);
        if (Guarded([&] { map = ParseMapText(text, kSource); }, text)) CheckMap(map, text);
    } else if (mode == 1) {
        std::vector<Scenario> list;
        if (Guarded(
                [&] {
                    std::istringstream in(text);
                    list = ParseScenarios(in, kSource);
                },
                text))
            CheckScenarioList(list, text);
    } else {
        // The separator is four characters including both newlines, hence cut + 4: in "M\n%%\nS"
        // the cut is at 1 and the scenarios start at 5. Without a separator the whole text is the
        // map and the scenario text is empty.
        const size_t cut = text.find("\n%%\n");
        const std::string mapText = text.substr(0, cut);
        const std::string scenText = cut == std::string::npos ? std::string() : text.substr(cut + 4);
        TileMap map(1, 1);
        std::vector<Scenario> list;
        // Each part is guarded with its own text, because CheckMessage holds the reported line
        // against that text's line count.
        if (!Guarded([&] { map = ParseMapText(mapText, kSource); }, mapText)) return 0;
        if (!Guarded(
                [&] {
                    std::istringstream in(scenText);
                    list = ParseScenarios(in, kSource);
                },
                scenText))
            return 0;
        // The expected verdict, worked out apart from CheckScenarios: equal map size, and both
        // ends inside the map. What the tiles there hold plays no part, and an empty list fits.
        bool fits = true;
        for (const Scenario& s : list)
            fits = fits && s.MapWidth == map.Width() && s.MapHeight == map.Height() &&
                   map.Contains(s.Start.X, s.Start.Y) && map.Contains(s.Goal.X, s.Goal.Y);
        // A refusal is a ParseError, which Guarded turns into false, so its message is checked
        // here as well.
        const bool accepted = Guarded([&] { CheckScenarios(list, map, kSource); }, scenText);
        if (accepted != fits)
            Fault(std::string("CheckScenarios ") + (accepted ? "accepted" : "refused") + " scenarios that " +
                      (fits ? "fit" : "do not fit") + " the map",
                  text);
    }
    return 0;
}
