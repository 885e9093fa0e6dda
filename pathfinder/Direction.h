// Directions, the map's edge and the corner rule's geometry, written once for the search and the walk.
#ifndef VEXAL_PF_DIRECTION_H
#define VEXAL_PF_DIRECTION_H

#include <cstdint>
#if defined(_MSC_VER)
#  include <intrin.h>
#endif

namespace VexalPathfinderDll {

// 0 is y - 1, counting clockwise; even directions are orthogonal.
constexpr int32_t kDirectionOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
// Indexed by (sign(dx) + 1) * 3 + (sign(dy) + 1); -1: no move.
constexpr int32_t kDirectionTable[9] = {7, 6, 5, 0, -1, 4, 1, 2, 3};
// Passed to the host for a "move" onto the tile the walker stands on.
constexpr uint8_t kSameTile = 100;

inline int CountTrailingZeros(unsigned v) {
#if defined(_MSC_VER)
    unsigned long i = 0;
    _BitScanForward(&i, v);
    return static_cast<int>(i);
#else
    return __builtin_ctz(v);
#endif
}

inline int CountTrailingZeros64(uint64_t v) {
#if defined(_MSC_VER)
    unsigned long i = 0;
    _BitScanForward64(&i, v);
    return static_cast<int>(i);
#else
    return __builtin_ctzll(v);
#endif
}

constexpr int32_t Sign(int64_t v) { return (v > 0) - (v < 0); }

// The direction of a unit move, or kSameTile when there is no move.
constexpr uint8_t DirectionOf(int64_t dx, int64_t dy) {
    const int32_t d = kDirectionTable[(Sign(dx) + 1) * 3 + (Sign(dy) + 1)];
    return d < 0 ? kSameTile : static_cast<uint8_t>(d);
}

// A tile the host can be asked about: both coordinates fit 16 bits.
constexpr bool OnMap(int64_t x, int64_t y) { return x >= 0 && y >= 0 && x <= 0xffff && y <= 0xffff; }

// A diagonal move needs both orthogonal neighbours it passes, the clockwise one first.
constexpr bool IsDiagonal(uint8_t d) { return (d & 1) != 0; }
constexpr uint8_t FirstCorner(uint8_t d) { return static_cast<uint8_t>((d + 1) & 7); }
constexpr uint8_t SecondCorner(uint8_t d) { return static_cast<uint8_t>((d + 7) & 7); }

}  // namespace VexalPathfinderDll

#endif
