// An RGB picture in memory with the few shapes the map pictures need, and a 5 x 7 font.
#ifndef VEXAL_PATH_CANVAS_H
#define VEXAL_PATH_CANVAS_H

#include <cstdint>
#include <string>
#include <vector>

namespace vexalpath {

struct Rgb {
    uint8_t R, G, B;
};
Rgb Mix(Rgb a, Rgb b, double t);

class Canvas {
   public:
    Canvas(int w, int h, Rgb background);
    // Drawing outside the clip rectangle (the whole picture unless set) is dropped.
    void Clip(int x, int y, int w, int h);
    void Unclip() { Clip(0, 0, W, H); }
    void Set(int x, int y, Rgb c);
    void Fill(int x, int y, int w, int h, Rgb c);
    // Mixes c into what is there, t of the way (0: unchanged, 1: c).
    void Blend(int x, int y, int w, int h, Rgb c, double t);
    void Frame(int x, int y, int w, int h, Rgb c);
    // base with diagonal hatch lines every 4 pixels, rising (/) or falling (\).
    void Pattern(int x, int y, int w, int h, Rgb base, Rgb hatch, bool rising);
    // A line of the given thickness between two pixel centres; dash > 0 draws dashes of that length.
    void Line(int x0, int y0, int x1, int y1, int thick, Rgb c, int dash = 0);
    // Upper-case text; returns the x after it. Characters without a glyph draw as blanks.
    int Text(int x, int y, const std::string& s, int scale, Rgb c);
    const uint8_t* Row(int y) const { return &m_Px[static_cast<size_t>(y) * static_cast<size_t>(W) * 3]; }

    const int W, H;

   private:
    int m_X0 = 0, m_Y0 = 0, m_X1, m_Y1;  // clip, exclusive ends
    std::vector<uint8_t> m_Px;
};

}  // namespace vexalpath

#endif
