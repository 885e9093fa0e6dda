// Scenario files of the grid benchmark format.
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

#include "MapFiles.h"
#include "ParseText.h"

namespace maphost {

namespace {

// Digits after the point, less a positive exponent's, more a negative one's; 0 to 17.
int DecimalsOf(const std::string& number) {
    // Examples: "12.5e-3" has one digit after the point and exponent -3, which gives 4; "1.25e1"
    // gives 2 - 1 = 1; "1.2e3" gives -2, raised to 0. Without an exponent, e is npos and the
    // mantissa is the whole text.
    const size_t e = number.find_first_of("eE");
    const std::string mantissa = number.substr(0, e);
    const size_t point = mantissa.find('.');
    long decimals = point == std::string::npos ? 0 : static_cast<long>(mantissa.size() - point - 1);
    if (e != std::string::npos) {
        long exponent = 0;
        const char* first = number.data() + e + 1;
        // from_chars accepts a minus but no plus, so "e+2" would otherwise read as exponent 0.
        if (*first == '+') ++first;
        std::from_chars(first, number.data() + number.size(), exponent);
        // Limiting the exponent first keeps the subtraction from overflowing.
        decimals -= std::clamp(exponent, -17L, 17L);
    }
    return static_cast<int>(std::clamp(decimals, 0L, 17L));
}

}  // namespace

std::vector<Scenario> ParseScenarios(std::istream& in, const std::string& source) {
    LineReader r(in, source);
    std::string line;
    if (!r.Next(line)) r.Fail("empty file", 0);
    const auto head = Words(line);
    if (head.size() != 2 || head[0] != "version" || (head[1] != "1" && head[1] != "1.0"))
        r.Fail("not a scenario file: the first line must be 'version 1'");
    std::vector<Scenario> out;
    while (r.Next(line)) {
        // The line is already stripped, so one holding only spaces or tabs is skipped as well. It
        // still counts in the line numbers.
        if (line.empty()) continue;
        std::vector<std::string> f;
        // A line with a tab is split at tabs alone, so a map name may hold spaces, and two tabs in
        // a row give an empty field that still counts. An empty last field is lost, because Next
        // strips the trailing tab, and the line then has 8 fields. Lines without tabs split at any
        // whitespace.
        if (line.find('\t') != std::string::npos) {
            std::istringstream fields(line);
            for (std::string s; std::getline(fields, s, '\t');) f.push_back(s);
        } else {
            f = Words(line);
        }
        if (f.size() != 9)
            r.Fail("expected 9 fields (bucket, map, width, height, start x, start y, goal x, goal y, optimal), got " +
                   std::to_string(f.size()));
        // The number fields would fail later anyway; the map name is taken as it stands, so this
        // is the one check on its content. Fields are numbered from 1 in the message.
        for (size_t i = 0; i < f.size(); ++i)
            if (f[i].find('\0') != std::string::npos)
                r.Fail("field " + std::to_string(i + 1) + " holds a NUL byte: '" + Escape(f[i]) + "'");
        Scenario s;
        s.Line = r.Line();
        // Number throws outside its range, so the casts to int here and below lose nothing.
        s.Bucket = static_cast<int>(r.Number(f[0], 0, 1000000, "bucket"));
        s.MapName = f[1];
        s.MapWidth = static_cast<int>(r.Number(f[2], 1, kMaxMapSide, "map width"));
        s.MapHeight = static_cast<int>(r.Number(f[3], 1, kMaxMapSide, "map height"));
        // Points are held only to the 16-bit range here. Whether they lie on the map is tested in
        // CheckScenarios, once a map is at hand.
        s.Start.X = static_cast<int>(r.Number(f[4], 0, 65535, "start x"));
        s.Start.Y = static_cast<int>(r.Number(f[5], 0, 65535, "start y"));
        s.Goal.X = static_cast<int>(r.Number(f[6], 0, 65535, "goal x"));
        s.Goal.Y = static_cast<int>(r.Number(f[7], 0, 65535, "goal y"));
        const std::string& opt = f[8];
        const auto [ptr, ec] = std::from_chars(opt.data(), opt.data() + opt.size(), s.Optimal);
        // from_chars also reads "inf" and "nan" as numbers, hence the test for a finite value.
        if (opt.empty() || ec != std::errc() || ptr != opt.data() + opt.size() || !std::isfinite(s.Optimal))
            r.Fail("expected a number for the optimal length, got '" + Escape(opt) + "'");
        if (s.Optimal < 0) r.Fail("the optimal length " + opt + " is negative");
        // DecimalsOf relies on the text having just parsed in full, so an 'e' in it is followed by
        // an exponent.
        s.Decimals = DecimalsOf(opt);
        out.push_back(s);
    }
    return out;
}

std::vector<Scenario> ParseScenariosText(const std::string& text, const std::string& source) {
    std::istringstream in(text);
    return ParseScenarios(in, source);
}

std::vector<Scenario> LoadScenarios(const std::string& path) {
    // Binary mode leaves line ends as they are in the file; LineReader strips the carriage return.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ParseError(path, 0, std::string("cannot read the scenarios: ") + std::strerror(errno));
    return ParseScenarios(in, path);
}

void CheckScenarios(const std::vector<Scenario>& scenarios, const TileMap& map, const std::string& source) {
    for (const Scenario& s : scenarios) {
        // The size comes before the points, so a scenario made for a map of another size is
        // reported as that and not as a point off the map. The first mismatch throws.
        if (s.MapWidth != map.Width() || s.MapHeight != map.Height())
            throw ParseError(source, s.Line,
                             "scenario is for a " + std::to_string(s.MapWidth) + " x " + std::to_string(s.MapHeight) +
                                 " map, but the map is " + std::to_string(map.Width()) + " x " +
                                 std::to_string(map.Height()));
        for (auto [what, p] : {std::pair{"start", &s.Start}, std::pair{"goal", &s.Goal}})
            if (!map.Contains(p->X, p->Y))
                throw ParseError(
                    source, s.Line,
                    std::string(what) + " " + std::to_string(p->X) + "," + std::to_string(p->Y) + " is off the map");
    }
}

std::string BaseName(const std::string& path) {
    // Both separators count on every platform: "maps\arena.map" and "maps/arena.map" both give
    // "arena.map". A path that ends in a separator gives an empty name.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Returns the first scenario whose map has another file name, or null if none differs. Directories
// are ignored and case counts. The pointer leads into the caller's vector and lasts only as long
// as its elements stay in place.
const Scenario* OtherMapName(const std::vector<Scenario>& scenarios, const std::string& mapPath) {
    const std::string want = BaseName(mapPath);
    for (const Scenario& s : scenarios)
        if (BaseName(s.MapName) != want) return &s;
    return nullptr;
}

}  // namespace maphost
