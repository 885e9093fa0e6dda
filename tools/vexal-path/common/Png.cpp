// The PNG pictures: path and route pictures, steps heat maps, their layout and legends.
#include "common/Png.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <stdexcept>

#include "common/Canvas.h"
#include "common/Tool.h"

namespace vexalpath {

using maphost::Point;
using maphost::Tile;
using maphost::TileMap;

namespace {

// Draws a window of the map with a path or with step counts on an RGB canvas and writes it as a
// PNG. Both writers follow the same course: LayoutFor turns tile counts and a scale into pixel
// sizes, MakeView ties tiles to pixels, the map part is drawn inside a clip, and the legend
// follows below it before Save encodes the canvas. Later drawing covers earlier drawing, so the
// order of the calls decides what stays visible. The size checks use LayoutFor too and so agree
// with the picture written.
constexpr Rgb kBackground{248, 248, 244}, kBand{232, 232, 224}, kInk{40, 40, 40}, kWall{88, 88, 94},
    kNoData{20, 20, 20}, kNoDataHatch{120, 120, 120}, kPath{214, 39, 40}, kPathUnder{120, 20, 20},
    kDeckEdge{255, 255, 255}, kStart{220, 0, 220}, kGoal{40, 90, 220}, kUnreachable{120, 40, 60}, kBlocked{255, 140, 0},
    kWindow{0, 190, 230}, kTouched{80, 150, 255}, kEnd{255, 215, 0}, kReplan{0, 150, 60};

// Floors: low green to high sand. Steps: near blue through green to far yellow.
constexpr Rgb kHeightStops[] = {{70, 130, 80}, {150, 190, 110}, {225, 200, 130}, {180, 125, 80}};
// The number of stops is passed by hand, 5 for this array and 4 for kHeightStops, so a change in
// length must be carried to the callers of Ramp and Bar.
constexpr Rgb kHeatStops[] = {{48, 18, 120}, {40, 110, 190}, {30, 170, 140}, {120, 200, 70}, {250, 220, 40}};

// Spreads t over the gaps between the stops: with 5 stops, t 0.6 becomes 2.4 and mixes stops 2 and
// 3 at 0.4. The index is capped at count - 2 so that t 1 gives the last stop without reading past
// the array. Needs at least two stops.
Rgb Ramp(const Rgb* stops, int count, double t) {
    t = std::clamp(t, 0.0, 1.0) * (count - 1);
    const int i = std::min(static_cast<int>(t), count - 2);
    return Mix(stops[i], stops[i + 1], t - i);
}

Rgb FloorColour(int z, std::pair<int, int> range) {
    // A map with a single height would divide by zero, so it takes the lowest colour. In a range
    // of 0 to 6, z 3 gives 0.5, halfway between the second and third stops.
    const double t = range.second > range.first ? double(z - range.first) / (range.second - range.first) : 0.0;
    return Ramp(kHeightStops, 4, t);
}

// Where tiles of the drawn part land in the picture.
struct View {
    maphost::Window Crop;
    int S, Top, W, H;  // W, H: the map part's pixels
    // With Crop.X0 10 and S 8, tile 12 starts at pixel 16 and has its centre at 20. Tiles left of
    // the crop give negative pixels, which the clip set by the writers cuts off.
    int Px(int x) const { return (x - Crop.X0) * S; }
    int Py(int y) const { return Top + (y - Crop.Y0) * S; }
    int Cx(int x) const { return Px(x) + S / 2; }
    int Cy(int y) const { return Py(y) + S / 2; }
};

View MakeView(const maphost::Window& crop, const PngLayout& l) {
    // The values are matched to View's members by position, so the two orders must stay alike.
    return {crop, l.Scale, l.CaptionHeight, l.MapWidth, l.MapHeight};
}

void NoDataTile(Canvas& c, int x, int y, int w, int h) { c.Pattern(x, y, w, h, kNoData, kNoDataHatch, false); }

// Tiles; a tile with several floors shows its top floor hatched with its lowest.
void DrawTiles(Canvas& c, const TileMap& map, const View& v, bool faded) {
    // The range is that of the whole map and not of the crop, so a height has the same colour in
    // every crop and fits the legend's bar.
    const auto range = map.HeightRange();
    const int s = v.S;
    for (int y = v.Crop.Y0; y <= v.Crop.Y1; ++y)
        for (int x = v.Crop.X0; x <= v.Crop.X1; ++x) {
            const Tile& t = map.At(x, y);
            if (!t.HasData) {
                NoDataTile(c, v.Px(x), v.Py(y), s, s);
                continue;
            }
            // A tile with data but no floor is drawn as a wall. The last floor is taken as the top
            // and the first as the lowest, so the floors must be in rising order.
            Rgb top = t.FloorCount == 0 ? kWall : FloorColour(t.Floors[t.FloorCount - 1], range);
            Rgb low = t.FloorCount > 1 ? FloorColour(t.Floors[0], range) : top;
            // The fade lets the step colours stand out. The NOT COUNTED swatch in the heat legend
            // repeats the 0.6 and has to change with it.
            if (faded) top = Mix(top, kBackground, 0.6), low = Mix(low, kBackground, 0.6);
            if (t.FloorCount > 1)
                c.Pattern(v.Px(x), v.Py(y), s, s, top, low, true);
            else
                c.Fill(v.Px(x), v.Py(y), s, s, top);
            if (s >= 8) {  // a faint grid makes single tiles countable
                const Rgb edge = Mix(top, kInk, 0.15);
                c.Fill(v.Px(x), v.Py(y), s, 1, edge);
                c.Fill(v.Px(x), v.Py(y), 1, s, edge);
            }
        }
}

// A little larger than a tile and at least 10 pixels wide, so start and goal stay visible; moved
// inside the drawn part at its edge, so a point on the first or last tile is not cut off.
void Marker(Canvas& c, const View& v, const Point& p, Rgb colour) {
    const int size = std::max(10, v.S + 4);
    // The outer max wins when the drawn part is narrower than the marker, which then starts at
    // pixel 0 and runs over on the right.
    const int x = std::max(0, std::min(v.Cx(p.X) - size / 2, v.W - size));
    const int y = std::max(v.Top, std::min(v.Cy(p.Y) - size / 2, v.Top + v.H - size));
    c.Fill(x, y, size, size, colour);
    c.Frame(x, y, size, size, kInk);
    c.Frame(x + 1, y + 1, size - 2, size - 2, kDeckEdge);
}

// A hollow square around a tile, kept inside the drawn part like Marker.
void Ring(Canvas& c, const View& v, const Point& p, Rgb colour) {
    // At scale 16 the ring is 22 pixels wide and 3 thick. The thickness comes from nested frames,
    // each one pixel further in on every side.
    const int size = std::max(10, v.S + 6), th = std::max(2, size / 6);
    const int x = std::max(0, std::min(v.Cx(p.X) - size / 2, v.W - size));
    const int y = std::max(v.Top, std::min(v.Cy(p.Y) - size / 2, v.Top + v.H - size));
    for (int i = 0; i < th; ++i) c.Frame(x + i, y + i, size - 2 * i, size - 2 * i, colour);
}

// What the drawn part holds, so the legend names only that.
struct Present {
    bool Wall = false, NoData = false, Floors2 = false;
};
Present Survey(const TileMap& map, const maphost::Window& crop) {
    Present p;
    for (int y = crop.Y0; y <= crop.Y1; ++y)
        for (int x = crop.X0; x <= crop.X1; ++x) {
            const Tile& t = map.At(x, y);
            p.Wall = p.Wall || t.IsWall();
            p.NoData = p.NoData || !t.HasData;
            p.Floors2 = p.Floors2 || t.FloorCount > 1;
        }
    return p;
}

enum class Layer { Single, Deck, Under };

// Which floor of its tile a point stands on: the only one, the top of several, or a lower one.
Layer LayerOf(const TileMap& map, const Point& p) {
    // Must come before the lookup of the tile, since a point may lie off the map.
    if (!map.Contains(p.X, p.Y)) return Layer::Single;
    const Tile& t = map.At(p.X, p.Y);
    if (t.FloorCount < 2) return Layer::Single;
    // On floors 0 and 6, z 6 is on the deck and z 0 under it. A height above the top floor also
    // counts as the deck.
    return p.Z >= t.Floors[t.FloorCount - 1] ? Layer::Deck : Layer::Under;
}

void DrawRoute(Canvas& c, const TileMap& map, const View& v, const Point& start, const std::vector<Point>& route) {
    const int s = v.S;
    // One pixel at scale 1, two from scale 2 on, and a quarter of the tile from scale 12, so 4
    // pixels at scale 16.
    const int thick = std::max(std::min(s, 2), s / 4);
    const int dash = std::max(3, s / 2);
    struct Segment {
        Point A, B;
        Layer L;
    };
    std::vector<Segment> segments;
    Point prev = start;
    for (const Point& p : route) {
        const Layer a = LayerOf(map, prev), b = LayerOf(map, p);
        // One end under a deck is enough to make the whole segment run under it, and this wins
        // over an end on a deck.
        const Layer l = a == Layer::Under || b == Layer::Under ? Layer::Under
                        : a == Layer::Deck || b == Layer::Deck ? Layer::Deck
                                                               : Layer::Single;
        segments.push_back({prev, p, l});
        prev = p;
    }
    // A deck's stretch is edged in white, a stretch under a deck is dashed and dark.
    for (const Segment& g : segments)
        if (g.L == Layer::Deck) c.Line(v.Cx(g.A.X), v.Cy(g.A.Y), v.Cx(g.B.X), v.Cy(g.B.Y), thick + 2, kDeckEdge);
    // A second pass over the segments, because the white edges are wider than the line and would
    // otherwise cover parts of segments drawn before them.
    for (const Segment& g : segments)
        c.Line(v.Cx(g.A.X), v.Cy(g.A.Y), v.Cx(g.B.X), v.Cy(g.B.Y), thick, g.L == Layer::Under ? kPathUnder : kPath,
               g.L == Layer::Under ? dash : 0);
    // Squares twice as wide as the line mark the single points. On smaller tiles they would run
    // together.
    if (s >= 6)
        for (const Point& p : route)
            c.Fill(v.Cx(p.X) - thick, v.Cy(p.Y) - thick, 2 * thick, 2 * thick,
                   LayerOf(map, p) == Layer::Under ? kPathUnder : kPath);
}

// The outline lies just outside the window's tiles. With S 10 and the crop at 0, a window from
// tile 5 with side 4 covers pixels 50 to 89, and its bars take 48 to 49 and 90 to 91. The extra th
// in the lengths fills the corners.
void DrawSearchWindow(Canvas& c, const View& v, const maphost::SearchWindow& w) {
    const int th = std::max(2, v.S / 5);
    const int x0 = v.Px(w.X0) - th, y0 = v.Py(w.Y0) - th;
    const int x1 = v.Px(w.X0 + w.Side), y1 = v.Py(w.Y0 + w.Side);
    c.Fill(x0, y0, x1 - x0 + th, th, kWindow);
    c.Fill(x0, y1, x1 - x0 + th, th, kWindow);
    c.Fill(x0, y0, th, y1 - y0 + th, kWindow);
    c.Fill(x1, y0, th, y1 - y0 + th, kWindow);
}

void DrawBlocked(Canvas& c, const View& v, const Point& p) {
    c.Fill(v.Px(p.X), v.Py(p.Y), v.S, v.S, kBlocked);
    // The lines end at S - 1 so that the cross stays within its own tile.
    if (v.S >= 4) {
        c.Line(v.Px(p.X), v.Py(p.Y), v.Px(p.X) + v.S - 1, v.Py(p.Y) + v.S - 1, std::max(1, v.S / 8), kInk);
        c.Line(v.Px(p.X) + v.S - 1, v.Py(p.Y), v.Px(p.X), v.Py(p.Y) + v.S - 1, std::max(1, v.S / 8), kInk);
    }
}

// The caption, wrapped at spaces into at most two lines.
void DrawCaption(Canvas& c, const PngLayout& l, const std::string& text) {
    const int t = l.TextScale;
    c.Fill(0, 0, l.Width, l.CaptionHeight, kBand);
    // Characters per line, at 6 pixels each with a margin of 6 on both sides, all times the text
    // scale: a width of 360 at scale 1 gives 58. LayoutFor makes the picture at least 360 times
    // the text scale wide, which keeps this from going negative before the cast.
    const size_t width = static_cast<size_t>((l.Width - 12 * t) / (6 * t));
    std::vector<std::string> lines(1);
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        // A word longer than a line is not split here; it gets a line of its own and is cut when
        // drawn.
        if (!lines.back().empty() && lines.back().size() + 1 + w.size() > width) lines.emplace_back();
        lines.back() += (lines.back().empty() ? "" : " ") + w;
    }
    if (lines.size() > 2) {
        // The dots are added before the lines are cut to width, so a line that is now too long
        // loses its end and still closes with dots.
        lines.resize(2);
        lines[1] += " ...";
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string& s = lines[i];
        if (s.size() > width) s = s.substr(0, width > 3 ? width - 3 : 0) + "...";
        c.Text(6 * t, 4 * t + static_cast<int>(i) * 10 * t, s, t, kInk);
    }
}

// Returns the x where the next legend entry starts, 10 units past the label. The other two swatch
// functions do the same, so entries can be chained in a row and one left out leaves no gap.
int Swatch(Canvas& c, int x, int y, Rgb colour, const std::string& label, int t) {
    c.Fill(x, y, 7 * t, 7 * t, colour);
    c.Frame(x, y, 7 * t, 7 * t, kInk);
    return c.Text(x + 10 * t, y, label, t, kInk) + 10 * t;
}

int PatternSwatch(Canvas& c, int x, int y, Rgb base, Rgb hatch, bool rising, const std::string& label, int t) {
    c.Pattern(x, y, 7 * t, 7 * t, base, hatch, rising);
    c.Frame(x, y, 7 * t, 7 * t, kInk);
    return c.Text(x + 10 * t, y, label, t, kInk) + 10 * t;
}

// A dash of 0 draws a solid line, and a null edge leaves out the wider line beneath it.
int LineSwatch(Canvas& c, int x, int y, Rgb colour, int dash, const Rgb* edge, const std::string& label, int t) {
    const int w = 14 * t;
    c.Fill(x - t, y - t, w + 2 * t, 9 * t, kHeightStops[2]);  // on a floor, as on the map
    if (edge) c.Line(x, y + 3 * t, x + w, y + 3 * t, 2 * t + 2, *edge);
    c.Line(x, y + 3 * t, x + w, y + 3 * t, 2 * t, colour, dash);
    return c.Text(x + w + 4 * t, y, label, t, kInk) + 10 * t;
}

// A colour bar between two labels, or one swatch when the range is a single value.
void Bar(Canvas& c, int x, int y, int t, const std::string& title, int lo, int hi, const Rgb* stops, int count,
         const std::string& unit) {
    // With equal ends a bar would show colours for values that do not occur, so the first stop
    // stands for the one value.
    if (lo == hi) {
        Swatch(c, x, y, stops[0], title + " " + std::to_string(lo) + unit, t);
        return;
    }
    x = c.Text(x, y, title, t, kInk) + 4 * t;
    x = c.Text(x, y, std::to_string(lo), t, kInk) + 2 * t;
    const int w = 100 * t;
    // Dividing by w - 1 lets the last column reach exactly 1 and so the last stop's colour.
    for (int i = 0; i < w; ++i) c.Fill(x + i, y, 1, 7 * t, Ramp(stops, count, double(i) / (w - 1)));
    c.Frame(x - 1, y - 1, w + 2, 7 * t + 2, kInk);
    c.Text(x + w + 3 * t, y, std::to_string(hi) + unit, t, kInk);
}

// Only plain locals here: libpng reports errors by longjmp.
bool EncodePng(FILE* f, int w, int h, png_bytep* rows) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    // With no handlers of its own given, libpng jumps back here on a later error and the condition
    // is then true. Both structures are freed on this way out. The pointers are set before setjmp
    // and not changed after it, so they still hold their values after a jump.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, f);
    // Eight bits per channel in RGB means three bytes per pixel, which the rows handed in must
    // match.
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
    // libpng takes pointers to rows it could change, though writing only reads them, hence the
    // cast. The canvas must stay alive until the encoding is done.
    for (int y = 0; y < c.H; ++y) rows[static_cast<size_t>(y)] = const_cast<png_bytep>(c.Row(y));
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) throw std::runtime_error("cannot write '" + file + "': " + std::strerror(errno));
    const bool ok = EncodePng(f, c.W, c.H, rows.data());
    // Closing comes before the test of the result, so the file is closed after a failed encoding
    // as well. Buffered bytes may reach the disk only now, so a full disk can show up here first.
    const bool closed = std::fclose(f) == 0;
    if (!ok || !closed) throw std::runtime_error("cannot write '" + file + "': PNG encoding or disk write failed");
}

// Both ends count, so 3 to 5 is three tiles.
int Tiles(int a, int b) { return b - a + 1; }

}  // namespace

// Without a scale, the longer side aims at 1024 pixels, with 1 to 16 pixels per tile. A map of 40
// x 20 tiles gets scale 16, a map part of 640 x 320 and text scale 2. The width then rises to 720
// to hold the text, and the height is 52 + 320 + 96 = 468.
PngLayout LayoutFor(int tilesWide, int tilesHigh, int scale) {
    PngLayout l{};
    l.Scale = scale > 0 ? scale : std::max(1, std::min(16, 1024 / std::max(tilesWide, tilesHigh)));
    l.MapWidth = tilesWide * l.Scale;
    l.MapHeight = tilesHigh * l.Scale;
    l.TextScale = l.MapWidth >= 640 ? 2 : 1;
    l.Width = std::max(l.MapWidth, 360 * l.TextScale);
    l.CaptionHeight = 26 * l.TextScale;
    l.Height = l.CaptionHeight + l.MapHeight + 48 * l.TextScale;
    return l;
}

// Tries the scales from 64 down and returns the first that fits. The result 0 means that not even
// scale 1 does, and callers test for it.
int LargestScale(int tilesWide, int tilesHigh) {
    for (int s = 64; s >= 1; --s) {
        const PngLayout l = LayoutFor(tilesWide, tilesHigh, s);
        if (l.Width <= kMaxPictureSide && l.Height <= kMaxPictureSide) return s;
    }
    return 0;
}

void CheckPictureSize(int tilesWide, int tilesHigh, int scale) {
    // The message names l.Scale and not the argument, because a scale of 0 or less has been
    // replaced by a chosen one.
    const PngLayout l = LayoutFor(tilesWide, tilesHigh, scale);
    if (l.Width <= kMaxPictureSide && l.Height <= kMaxPictureSide) return;
    const std::string size = std::to_string(l.Width) + " x " + std::to_string(l.Height) + " pixels";
    const std::string part = std::to_string(tilesWide) + " x " + std::to_string(tilesHigh) + " tiles";
    const int largest = LargestScale(tilesWide, tilesHigh);
    const std::string limit = "pictures are at most " + std::to_string(kMaxPictureSide) + " pixels a side";
    if (largest == 0) throw UsageError("--png: " + part + " do not fit at any scale; " + limit);
    throw UsageError("--scale " + std::to_string(l.Scale) + " makes a picture of " + size + " for " + part + "; " +
                     limit + ": the largest scale that fits is " + std::to_string(largest));
}

PngLayout WritePathPng(const std::string& file, const TileMap& map, const PathPicture& pic, int scale) {
    const maphost::Window& crop = pic.Crop;
    const PngLayout l = LayoutFor(Tiles(crop.X0, crop.X1), Tiles(crop.Y0, crop.Y1), scale);
    const int t = l.TextScale;
    const View v = MakeView(crop, l);
    // The outline is in view unless the window holds every tile drawn.
    const bool window =
        pic.Window && !(pic.Window->Contains(crop.X0, crop.Y0) && pic.Window->Contains(crop.X1, crop.Y1));
    const Present present = Survey(map, crop);
    bool deck = false, under = false;
    for (const Point& p : pic.Route) {
        // Only tiles with several floors get past this line, so LayerOf can answer just Deck or
        // Under below and a choice of two is enough.
        if (!map.Contains(p.X, p.Y) || map.At(p.X, p.Y).FloorCount < 2) continue;
        (LayerOf(map, p) == Layer::Under ? under : deck) = true;
    }
    Canvas c(l.Width, l.Height, kBackground);
    DrawCaption(c, l, pic.Caption);
    // Route points, blocked tiles and the window outline may lie outside the crop; the clip keeps
    // them off the caption and the legend.
    c.Clip(0, l.CaptionHeight, l.MapWidth, l.MapHeight);
    DrawTiles(c, map, v, false);
    for (const Point& p : pic.Touched)
        if (p.X >= crop.X0 && p.X <= crop.X1 && p.Y >= crop.Y0 && p.Y <= crop.Y1)
            c.Blend(v.Px(p.X), v.Py(p.Y), v.S, v.S, kTouched, 0.55);
    for (const Point& b : pic.Blocked) DrawBlocked(c, v, b);
    if (window) DrawSearchWindow(c, v, *pic.Window);
    if (pic.ShowStart) DrawRoute(c, map, v, pic.Start, pic.Route);
    for (const Point& p : pic.Replans) Ring(c, v, p, kReplan);
    // The markers come last so that the route does not hide them. Where points coincide, the goal
    // covers the start and the end covers both.
    if (pic.ShowStart) Marker(c, v, pic.Start, kStart);
    if (pic.Goal) Marker(c, v, *pic.Goal, kGoal);
    if (pic.End) Marker(c, v, *pic.End, kEnd);
    c.Unclip();

    const auto range = map.HeightRange();
    // Three legend rows, 14 units apart and starting 6 below the map. They begin at 6, 20 and 34
    // units and fit the 48 that LayoutFor reserves.
    const int y0 = l.CaptionHeight + l.MapHeight + 6 * t, y1 = y0 + 14 * t, y2 = y1 + 14 * t;
    Bar(c, 6 * t, y0, t, range.first == range.second ? "FLOOR Z" : "HEIGHT", range.first, range.second, kHeightStops, 4,
        "");
    int x = 6 * t;
    if (present.Wall) x = Swatch(c, x, y1, kWall, "WALL", t);
    if (present.NoData) x = PatternSwatch(c, x, y1, kNoData, kNoDataHatch, false, "NO DATA", t);
    if (present.Floors2) x = PatternSwatch(c, x, y1, kHeightStops[3], kHeightStops[0], true, "2+ FLOORS", t);
    if (!pic.Blocked.empty()) x = Swatch(c, x, y1, kBlocked, "BLOCKED", t);
    // The mix repeats the 0.55 used for the touched tiles above, so the swatch shows the tint they
    // have on a middling floor.
    if (!pic.Touched.empty()) x = Swatch(c, x, y1, Mix(kHeightStops[1], kTouched, 0.55), "ASKED", t);
    if (window) Swatch(c, x, y1, kWindow, "SEARCH WINDOW", t);
    x = 6 * t;
    if (!pic.Route.empty()) x = LineSwatch(c, x, y2, kPath, 0, nullptr, "PATH", t);
    if (deck) x = LineSwatch(c, x, y2, kPath, 0, &kDeckEdge, "ON A DECK", t);
    if (under) x = LineSwatch(c, x, y2, kPathUnder, 3 * t, nullptr, "UNDER A DECK", t);
    if (pic.ShowStart) x = Swatch(c, x, y2, kStart, "START", t);
    if (pic.Goal) x = Swatch(c, x, y2, kGoal, "GOAL", t);
    if (pic.End) x = Swatch(c, x, y2, kEnd, "END", t);
    if (!pic.Replans.empty()) Swatch(c, x, y2, kReplan, "REPLAN", t);
    // Throws when the file cannot be written, so a returned layout belongs to a finished picture.
    Save(c, file);
    return l;
}

PngLayout WriteHeatPng(const std::string& file, const TileMap& map, const HeatPicture& pic, int scale) {
    const maphost::Window& crop = pic.Crop;
    const PngLayout l = LayoutFor(Tiles(crop.X0, crop.X1), Tiles(crop.Y0, crop.Y1), scale);
    const int s = l.Scale, t = l.TextScale;
    const View v = MakeView(crop, l);
    Canvas c(l.Width, l.Height, kBackground);
    DrawCaption(c, l, pic.Caption);
    c.Clip(0, l.CaptionHeight, l.MapWidth, l.MapHeight);
    DrawTiles(c, map, v, true);
    const StepsGrid& grid = pic.Grid;
    int most = 0;
    // Starting from 0 keeps the negative entries, which stand for unreachable tiles, out of the
    // maximum.
    for (const int32_t steps : grid.Steps) most = std::max(most, int(steps));
    for (int y = grid.Box.Y0; y <= grid.Box.Y1; ++y)
        for (int x = grid.Box.X0; x <= grid.Box.X1; ++x) {
            const int32_t steps = grid.At(x, y);
            // A tile that was not counted keeps its faded floor colour. The grid may reach past
            // the map, so the position is tested before the tile is read.
            if (steps == kNotCounted || !map.Contains(x, y)) continue;
            const Tile& tile = map.At(x, y);
            if (steps < 0 && !tile.IsPassable()) {  // nothing to stand on: show what is there instead
                if (tile.HasData)
                    c.Fill(v.Px(x), v.Py(y), s, s, kWall);
                else
                    NoDataTile(c, v.Px(x), v.Py(y), s, s);
                continue;
            }
            // With a maximum of 40, a tile at 10 steps gives 0.25, which is exactly the second
            // stop. A maximum of 0 would divide by zero, so the first stop is used.
            const Rgb colour = steps < 0 ? kUnreachable : Ramp(kHeatStops, 5, most ? double(steps) / most : 0.0);
            c.Fill(v.Px(x), v.Py(y), s, s, colour);
            if (steps < 0 && s >= 4) c.Line(v.Px(x), v.Py(y), v.Px(x) + s - 1, v.Py(y) + s - 1, 1, kInk);
        }
    // Drawn after the grid, whose fill would otherwise cover the walker's tile.
    Marker(c, v, pic.Walker, kStart);
    c.Unclip();

    const int y0 = l.CaptionHeight + l.MapHeight + 6 * t, y1 = y0 + 14 * t;
    Bar(c, 6 * t, y0, t, "STEPS", 0, most, kHeatStops, 5, "");
    int x = 6 * t;
    x = Swatch(c, x, y1, kStart, "WALKER", t);
    x = Swatch(c, x, y1, kUnreachable, "UNREACHABLE", t);
    const Present present = Survey(map, crop);
    if (present.Wall) x = Swatch(c, x, y1, kWall, "WALL", t);
    if (present.NoData) x = PatternSwatch(c, x, y1, kNoData, kNoDataHatch, false, "NO DATA", t);
    Swatch(c, x, y1, Mix(kHeightStops[1], kBackground, 0.6), "NOT COUNTED", t);
    Save(c, file);
    return l;
}

}  // namespace vexalpath
