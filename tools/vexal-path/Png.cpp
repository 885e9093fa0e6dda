/*
 * Draws a map into a buffer of RGB pixels and writes it as a PNG through libpng, either with a
 * route on it or as a heat map of step counts. LayoutFor turns the map size and the wanted scale
 * into pixel sizes; each writer makes a Canvas of that size, paints tiles, then route or heat,
 * then markers, then a legend below the map, and passes it to Save. Later paint covers earlier
 * paint, so the order of the calls decides what stays visible. A file that cannot be opened or
 * written ends in a std::runtime_error.
 */
#include "Png.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace vexalpath {

using maphost::Point;
using maphost::Tile;
using maphost::TileMap;

namespace {

struct Rgb {
    uint8_t R, G, B;
};

// kBackground fills a new canvas and is also the colour that faded tiles are mixed towards.
constexpr Rgb kBackground{248, 248, 244}, kInk{40, 40, 40}, kWall{88, 88, 94}, kNoData{24, 28, 44},
    kPath{214, 39, 40}, kStart{30, 160, 60}, kGoal{40, 90, 220}, kUnreachable{120, 40, 60};

// t = 0 gives a and t = 1 gives b; callers keep t within 0..1 so that each result fits a byte.
// Channels 70 and 150 at t = 0.25 give 90.
Rgb Mix(Rgb a, Rgb b, double t) {
    auto m = [t](uint8_t x, uint8_t y) { return static_cast<uint8_t>(std::lround(x + (y - x) * t)); };
    return {m(a.R, b.R), m(a.G, b.G), m(a.B, b.B)};
}

// Spreads t over the count - 1 gaps between the stops and mixes the two stops around it. With 4
// stops, t = 0.5 becomes 1.5: halfway between stops 1 and 2. It needs at least two stops.
Rgb Ramp(const Rgb* stops, int count, double t) {
    t = std::clamp(t, 0.0, 1.0) * (count - 1);
    // At t = 1 with 4 stops the cast gives 3, and stops[i + 1] would lie past the end; the cap
    // makes it 2, mixed fully towards stop 3.
    const int i = std::min(static_cast<int>(t), count - 2);
    return Mix(stops[i], stops[i + 1], t - i);
}

// Floors: low green to high sand. Steps: near blue through green to far yellow.
constexpr Rgb kHeightStops[] = {{70, 130, 80}, {150, 190, 110}, {225, 200, 130}, {180, 125, 80}};
constexpr Rgb kHeatStops[] = {{48, 18, 120}, {40, 110, 190}, {30, 170, 140}, {120, 200, 70}, {250, 220, 40}};

// 5 x 7 glyphs, one byte per row, bit 4 leftmost; characters not listed draw as blanks.
struct Glyph {
    char C;
    uint8_t Rows[7];
};
// There are no lower case letters and no J, Q, V, X or Y, so a new label must keep to the
// characters here or gain a glyph.
constexpr Glyph kFont[] = {
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}}, {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}}, {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}}, {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}}, {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}}, {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'A', {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11}}, {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}}, {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}}, {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}}, {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}}, {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}}, {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}}, {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}}, {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}}, {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}}, {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}}, {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
};

// Pixels are stored row by row from the top, three bytes each and without padding, which is the
// layout EncodePng announces to libpng. Rows can therefore be handed over without a copy.
class Canvas {
   public:
    // The factors are widened to size_t before multiplying, so a large picture does not overflow
    // int.
    Canvas(int w, int h) : W(w), H(h), m_Px(static_cast<size_t>(w) * static_cast<size_t>(h) * 3) {
        Fill(0, 0, w, h, kBackground);
    }
    void Set(int x, int y, Rgb c) {
        // All drawing ends in this method, so clipping here lets the other methods run over the
        // edge: a marker at the border or a long legend is just cut off.
        if (x < 0 || y < 0 || x >= W || y >= H) return;
        uint8_t* p = &m_Px[(static_cast<size_t>(y) * static_cast<size_t>(W) + static_cast<size_t>(x)) * 3];
        p[0] = c.R, p[1] = c.G, p[2] = c.B;
    }
    void Fill(int x, int y, int w, int h, Rgb c) {
        for (int j = y; j < y + h; ++j)
            for (int i = x; i < x + w; ++i) Set(i, j, c);
    }
    // The frame lies inside the rectangle, one pixel wide.
    void Frame(int x, int y, int w, int h, Rgb c) {
        Fill(x, y, w, 1, c), Fill(x, y + h - 1, w, 1, c), Fill(x, y, 1, h, c), Fill(x + w - 1, y, 1, h, c);
    }
    // A line of the given thickness between two pixel centres.
    void Line(int x0, int y0, int x1, int y1, int thick, Rgb c) {
        // One square per pixel along the longer axis leaves no gaps. From 0,0 to 8,4, n is 8 and
        // step 3 lands on 3,1. When both ends are equal n is 0, and the tests on n avoid dividing
        // by it, so a single square is drawn.
        const int n = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
        for (int i = 0; i <= n; ++i) {
            const int x = n ? x0 + (x1 - x0) * i / n : x0, y = n ? y0 + (y1 - y0) * i / n : y0;
            Fill(x - thick / 2, y - thick / 2, thick, thick, c);
        }
    }
    // Returns the x after the text.
    int Text(int x, int y, const std::string& s, int scale, Rgb c) {
        // Each character advances by 6 units, 5 for the glyph and 1 for the gap, whether or not it
        // has a glyph. At scale 2 that is 12 pixels.
        for (char ch : s) {
            for (const Glyph& g : kFont)
                if (g.C == ch)
                    for (int row = 0; row < 7; ++row)
                        for (int col = 0; col < 5; ++col)
                            if (g.Rows[row] & (0x10 >> col)) Fill(x + col * scale, y + row * scale, scale, scale, c);
            x += 6 * scale;
        }
        return x;
    }
    static int TextWidth(const std::string& s, int scale) { return static_cast<int>(s.size()) * 6 * scale; }
    // The pointer stays valid as long as the canvas lives, since the buffer is never resized.
    const uint8_t* Row(int y) const { return &m_Px[static_cast<size_t>(y) * static_cast<size_t>(W) * 3]; }

    const int W, H;

   private:
    std::vector<uint8_t> m_Px;
};

// Only plain locals here: libpng reports errors by longjmp.
bool EncodePng(FILE* f, int w, int h, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called; an error in a later libpng call jumps back here with a
    // nonzero value, and the structs are freed. It must therefore come before those calls.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

void Save(const Canvas& c, const std::string& file) {
    std::vector<png_bytep> rows(static_cast<size_t>(c.H));
    // The rows point into the canvas, which must outlive the encoding. The cast only meets
    // libpng's parameter type.
    for (int y = 0; y < c.H; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(c.Row(y));
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write '" + file + "': " + std::strerror(errno));
    const bool ok = EncodePng(f, c.W, c.H, rows.data());
    // The file is closed even when encoding failed. fclose also writes out what is still buffered,
    // so a full disk may show up only in its result.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) throw std::runtime_error("cannot write '" + file + "': PNG encoding or disk write failed");
}

Rgb FloorColour(int z, std::pair<int, int> range) {
    // A map with a single height would divide by zero, so it takes the lowest colour. In a range
    // of 0..20, z 10 gives 0.5.
    const double t = range.second > range.first ? double(z - range.first) / (range.second - range.first) : 0.0;
    return Ramp(kHeightStops, 4, t);
}

// Tiles; a tile with several floors shows its top floor hatched with its lowest.
void DrawTiles(Canvas& c, const TileMap& map, int s, bool faded = false) {
    const auto range = map.HeightRange();
    for (int y = 0; y < map.Height(); ++y)
        for (int x = 0; x < map.Width(); ++x) {
            const Tile& t = map.At(x, y);
            // Missing data is tested before the floor count, so that such a tile is not drawn as a
            // wall. The last floor in the array is taken as the top one.
            Rgb top = !t.HasData ? kNoData : t.FloorCount == 0 ? kWall : FloorColour(t.Floors[t.FloorCount - 1], range);
            Rgb low = t.FloorCount > 1 ? FloorColour(t.Floors[0], range) : top;
            // The "NOT COUNTED" swatch in WriteHeatPng uses the same 0.6; change both together, or
            // the legend no longer matches the tiles.
            if (faded) top = Mix(top, kBackground, 0.6), low = Mix(low, kBackground, 0.6);
            // Every fourth diagonal takes the lower floor's colour. Swatch repeats this pattern
            // for the legend.
            for (int j = 0; j < s; ++j)
                for (int i = 0; i < s; ++i) c.Set(x * s + i, y * s + j, t.FloorCount > 1 && (i + j) % 4 == 0 ? low : top);
            if (s >= 8) {  // a faint grid makes single tiles countable
                const Rgb edge = Mix(top, kInk, 0.15);
                // Only the top and left edges are drawn, so neighbouring tiles share one line.
                c.Fill(x * s, y * s, s, 1, edge);
                c.Fill(x * s, y * s, 1, s, edge);
            }
        }
}

// At least 10 pixels wide, so start and goal stay visible on large maps.
void Marker(Canvas& c, const Point& p, int s, Rgb colour) {
    // At 32 pixels per tile the marker is 22 wide and leaves a rim of the tile; at 8 it is raised
    // from 6 to 10 and reaches over the neighbours.
    const int size = std::max(10, s - 2 * (s / 6));
    const int x = p.X * s + s / 2 - size / 2, y = p.Y * s + s / 2 - size / 2;
    c.Fill(x, y, size, size, colour);
    c.Frame(x, y, size, size, kInk);
}

// Returns where the next swatch starts, so calls can be chained along a row. The box is as high as
// a line of text, 7 units, and the label begins 3 units after it.
int Swatch(Canvas& c, int x, int y, Rgb colour, const std::string& label, int t, const Rgb* hatch = nullptr) {
    c.Fill(x, y, 7 * t, 7 * t, colour);
    if (hatch)
        for (int j = 0; j < 7 * t; ++j)
            for (int i = 0; i < 7 * t; ++i)
                if ((i + j) % 4 == 0) c.Set(x + i, y + j, *hatch);
    c.Frame(x, y, 7 * t, 7 * t, kInk);
    return c.Text(x + 10 * t, y, label, t, kInk) + 10 * t;
}

// A colour bar between two labels; returns the x after it.
int Bar(Canvas& c, int x, int y, int t, const std::string& title, const std::string& lo, const std::string& hi,
        const Rgb* stops, int count) {
    x = c.Text(x, y, title, t, kInk) + 4 * t;
    x = c.Text(x, y, lo, t, kInk) + 2 * t;
    const int w = 100 * t;
    // Dividing by w - 1 lets the last column reach exactly 1, the colour of the last stop.
    for (int i = 0; i < w; ++i) c.Fill(x + i, y, 1, 7 * t, Ramp(stops, count, double(i) / (w - 1)));
    // The frame runs one pixel outside the bar, so it hides neither end of the ramp.
    c.Frame(x - 1, y - 1, w + 2, 7 * t + 2, kInk);
    return c.Text(x + w + 3 * t, y, hi, t, kInk) + 10 * t;
}

}  // namespace

PngLayout LayoutFor(const TileMap& map, int scale) {
    PngLayout l{};
    // Without a given scale, the longer side is fitted into 1024 pixels at 1 to 16 per tile: 200
    // tiles give 5, 30 give 16 (not 34), and 2000 give 1 (not 0).
    l.Scale = scale > 0 ? scale : std::max(1, std::min(16, 1024 / std::max(map.Width(), map.Height())));
    l.MapWidth = map.Width() * l.Scale;
    l.MapHeight = map.Height() * l.Scale;
    l.TextScale = l.MapWidth >= 640 ? 2 : 1;
    // A narrow map still gets 320 pixels for the legend, with background to its right.
    l.Width = std::max(l.MapWidth, 320);
    // The legend uses 27 of the 36 units: 6 of space, 14 from the first row to the second, and 7
    // for the second row.
    l.Height = l.MapHeight + 36 * l.TextScale;
    return l;
}

// A null goal leaves out both its marker and its legend entry. The route is joined to start by a
// line of its own, so it need not contain it.
PngLayout WritePathPng(const std::string& file, const TileMap& map, const std::vector<Point>& route,
                       const Point& start, const Point* goal, int scale) {
    const PngLayout l = LayoutFor(map, scale);
    const int s = l.Scale, t = l.TextScale;
    Canvas c(l.Width, l.Height);
    DrawTiles(c, map, s);
    // One pixel at scale 1, two from scale 2, and a quarter of the tile from scale 8 on: 4 at
    // scale 16.
    const int thick = std::max(std::min(s, 2), s / 4);
    Point prev = start;
    for (const Point& p : route) {
        c.Line(prev.X * s + s / 2, prev.Y * s + s / 2, p.X * s + s / 2, p.Y * s + s / 2, thick, kPath);
        prev = p;
    }
    // From 6 pixels per tile, each point gets a square twice as wide as the line, which makes
    // single steps visible.
    if (s >= 6)
        for (const Point& p : route) c.Fill(p.X * s + s / 2 - thick, p.Y * s + s / 2 - thick, 2 * thick, 2 * thick, kPath);
    // Markers come after the route, which would otherwise cover them.
    Marker(c, start, s, kStart);
    if (goal) Marker(c, *goal, s, kGoal);

    const auto range = map.HeightRange();
    const int y0 = l.MapHeight + 6 * t;
    Bar(c, 6 * t, y0, t, "HEIGHT", std::to_string(range.first), std::to_string(range.second), kHeightStops, 4);
    int x = 6 * t;
    const int y1 = y0 + 14 * t;
    x = Swatch(c, x, y1, kWall, "WALL", t);
    x = Swatch(c, x, y1, kNoData, "NO DATA", t);
    x = Swatch(c, x, y1, kHeightStops[3], "2 FLOORS", t, &kHeightStops[0]);
    x = Swatch(c, x, y1, kPath, "PATH", t);
    x = Swatch(c, x, y1, kStart, "START", t);
    if (goal) Swatch(c, x, y1, kGoal, "GOAL", t);
    Save(c, file);
    return l;
}

// Negative Steps mark a tile that cannot be reached. Tiles not in the list keep the faded floor
// colours.
PngLayout WriteHeatPng(const std::string& file, const TileMap& map, const std::vector<HeatTile>& tiles,
                       const Point& walker, int scale) {
    const PngLayout l = LayoutFor(map, scale);
    const int s = l.Scale, t = l.TextScale;
    Canvas c(l.Width, l.Height);
    DrawTiles(c, map, s, true);
    // Starting at 0 keeps the negative values out of the maximum, which scales the colours and
    // labels the end of the bar.
    int most = 0;
    for (const HeatTile& h : tiles) most = std::max(most, h.Steps);
    for (const HeatTile& h : tiles) {
        // Entries off the map are skipped before At is asked for their tile.
        if (!map.Contains(h.X, h.Y)) continue;
        const Tile& tile = map.At(h.X, h.Y);
        if (h.Steps < 0 && !tile.IsPassable()) {  // nothing to stand on: show what is there instead
            c.Fill(h.X * s, h.Y * s, s, s, tile.HasData ? kWall : kNoData);
            continue;
        }
        // When no tile has more than 0 steps, the test on most avoids a division by zero. With
        // most at 20, 5 steps give 0.25, exactly the second of the five stops.
        const Rgb colour = h.Steps < 0 ? kUnreachable : Ramp(kHeatStops, 5, most ? double(h.Steps) / most : 0.0);
        c.Fill(h.X * s, h.Y * s, s, s, colour);
        // The stroke tells unreachable tiles apart by more than colour, once a tile has 4 pixels.
        if (h.Steps < 0 && s >= 4) c.Line(h.X * s, h.Y * s, h.X * s + s - 1, h.Y * s + s - 1, 1, kInk);
    }
    Marker(c, walker, s, kStart);

    const int y0 = l.MapHeight + 6 * t;
    Bar(c, 6 * t, y0, t, "STEPS", "0", std::to_string(most), kHeatStops, 5);
    int x = 6 * t;
    const int y1 = y0 + 14 * t;
    x = Swatch(c, x, y1, kStart, "WALKER", t);
    x = Swatch(c, x, y1, kUnreachable, "UNREACHABLE", t);
    x = Swatch(c, x, y1, kWall, "WALL", t);
    // Faded tiles vary with their height, so one middle height colour stands for them all.
    Swatch(c, x, y1, Mix(kHeightStops[1], kBackground, 0.6), "NOT COUNTED", t);
    Save(c, file);
    return l;
}

}  // namespace vexalpath
