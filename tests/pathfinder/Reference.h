// A second, deliberately plain search written straight from the rules, for comparison: a dense
// grid of seven-slot cells built anew for every search, a dense tile-data cache released column
// by column, and the heap as described. Slow and simple on purpose.
#ifndef VEXAL_TEST_REFERENCE_H
#define VEXAL_TEST_REFERENCE_H

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <vector>

#include "VexalPathfinder.h"

namespace vexaltest {

// Runs a best-first search over a grid whose cells hold up to seven nodes, told apart by height.
// FindPath refuses or settles simple requests, places start and target in the middle of a new grid
// and hands over to Search. Search takes nodes from the heap and judges neighbours through Probe,
// which consults the override sets first and then the host callbacks, with tile data kept by
// Fetch. The three callbacks must be set before a search that has to ask about the map. Tile data
// is released when FindPath ends, or at the end of CountSteps when its searches share one cache.
class ReferenceSearch {
   public:
    VexalPathfinderDll::TileDataCallback tileData = nullptr;
    VexalPathfinderDll::SourceZCallback sourceZ = nullptr;
    VexalPathfinderDll::TargetZCallback targetZ = nullptr;
    std::set<std::pair<int, int>> blocked, walkable;

    struct Result {
        int32_t status = 0;
        std::vector<VexalPathfinderDll::PathPoint> points;
    };

    // A positive status is the number of points, start left out. Zero means the start already
    // satisfies the request, -2 a bad argument, -3 a target over 1000 tiles away, -1 an exhausted
    // search and -4 a path that could not be written out.
    Result FindPath(int sx, int sy, int sz, int tx, int ty, int tz, int distance, int zTolerance, int stepFlag,
                    int turnFlag) {
        Result r;
        // The casts turn negative values into huge ones, so one comparison refuses both ends: -1
        // fails just as 21 does.
        if (static_cast<unsigned>(distance) > 20 || static_cast<unsigned>(zTolerance) > 255) return {-2, {}};
        const int dx = std::abs(sx - tx), dy = std::abs(sy - ty), dz = std::abs(sz - tz);
        if (dx <= distance && dy <= distance && dz <= zTolerance) return {0, {}};
        const int m = std::max(dx, dy);
        if (m > 1000) return {-3, {}};
        // The side exceeds the longest distance allowed for it by at least 50, so 300 tiles apart
        // gives 350 and 301 gives 1050. That leaves 25 cells or more beyond start and target.
        S = (m <= 300 ? 300 : 1000) + 50;
        m_sx = sx;
        m_sy = sy;
        m_sz = sz;
        m_tx = tx;
        m_ty = ty;
        m_tz = tz;
        m_distance = distance;
        m_zTolerance = zTolerance;
        // These offsets turn map coordinates into grid ones. For x 100 to 110 on a side of 350,
        // offX is 340 / 2 - 100 = 70, so the two land in columns 170 and 180.
        const int offX = (S - dx) / 2 - std::min(sx, tx), offY = (S - dy) / 2 - std::min(sy, ty);
        grid.assign(static_cast<size_t>(S) * S, Cell{});
        // A full ring of blocked nodes at z 0 fences the grid: a lookup there finds a blocked node
        // or no free slot. No ring cell is therefore expanded, and neighbour indices stay inside
        // the grid without a bounds check.
        for (int i = 0; i < S; ++i) {
            for (Cell* c : {&At(i, 0), &At(i, S - 1), &At(0, i), &At(S - 1, i)}) {
                c->Count = 7;
                for (Node& n : c->Nodes) n.Pass = 1;
            }
        }
        int turn = 14;
        if (turnFlag) turn *= 2;
        if (stepFlag) turn *= 2;
        // Slot 0 is the price of changing direction, 14, 28 or 56 depending on the flags; slot 1
        // is going straight on.
        turnCost[0] = turn;
        turnCost[1] = 0;
        cache.assign(static_cast<size_t>(S) * S, nullptr);
        // With the negated offsets as origin, a tile has the same column and row in the cache as
        // in the grid.
        cacheX = -offX;
        cacheY = -offY;
        Search(r, offX, offY);
        // Under CountSteps the handles live in callTiles and must outlast this search, so nothing
        // is released here.
        if (!callCache) {
            for (int x = 0; x < S; ++x)
                for (int y = 0; y < S; ++y)
                    if (auto* h = cache[static_cast<size_t>(x) * S + y]) h->Release();
        }
        cache.clear();
        grid.clear();
        return r;
    }

    // Steps counts: one search per tile, as FindPath from the walker, sharing one cache per call.
    struct StepRecord {
        int x, y, z, steps;
    };
    std::vector<StepRecord> CountSteps(int wx, int wy, int wz, const std::vector<std::pair<int, int>>& tiles,
                                       int stepFlag, int turnFlag) {
        callCache = true;
        std::vector<StepRecord> out;
        for (const auto& [tx, ty] : tiles) {
            const int d = std::max(std::abs(wx - tx), std::abs(wy - ty));
            if (d == 0) {
                out.push_back({tx, ty, wz, 0});
            } else if (d > 1000) {
                out.push_back({tx, ty, wz, -1});
            } else {
                // Heights fit in a signed byte, so a tolerance of 255 around z 0 accepts the tile
                // at whatever height it is reached.
                const Result r = FindPath(wx, wy, wz, tx, ty, 0, 0, 255, stepFlag, turnFlag);
                if (r.status > 0) {
                    out.push_back({tx, ty, r.points.back().Z, r.status});
                } else {
                    out.push_back({tx, ty, wz, -1});
                }
            }
        }
        // Handles are released after the last search, then forgotten, so a later call cannot pick
        // up a released one.
        for (auto& [tile, h] : callTiles) h->Release();  // std::map: x, then y
        callTiles.clear();
        callCache = false;
        return out;
    }

   private:
    // Pass is 0 for undecided, 1 for blocked and 2 for passable. List is 1 while the node waits in
    // the heap and 2 once expanded. G is the cost so far and H the estimate of the rest.
    struct Node {
        int X = 0, Y = 0;
        int Z = 0;
        int Pass = 0, List = 0;
        int G = 0, H = 0;
        int Dir = 0;
        Node* Parent = nullptr;
    };
    struct Cell {
        int Count = 0;
        Node Nodes[7];
    };
    Cell& At(int gx, int gy) { return grid[static_cast<size_t>(gx) * S + gy]; }
    static Node* Lookup(Cell& c, int z) {
        for (int i = 0; i < c.Count; ++i)
            if (c.Nodes[i].Z == z) return &c.Nodes[i];
        return nullptr;
    }
    // A claimed slot keeps Z 0 until the caller writes it, so a later lookup of z 0 can match it.
    // Null means all seven slots are taken by other heights.
    static Node* LookupOrClaim(Cell& c, int z) {
        if (Node* n = Lookup(c, z)) return n;
        if (c.Count == 7) return nullptr;
        return &c.Nodes[c.Count++];
    }
    // A null answer is not stored, so the host is asked again the next time that tile comes up.
    VexalPathfinderDll::TileData* Fetch(int x, int y) {
        if (callCache) {
            auto it = callTiles.find({x, y});
            if (it != callTiles.end()) return it->second;
            auto* h = tileData(x, y);
            if (h) callTiles[{x, y}] = h;
            return h;
        }
        const int rx = x - cacheX, ry = y - cacheY;
        const bool inside = rx >= 0 && rx < S && ry >= 0 && ry < S;
        if (inside && cache[static_cast<size_t>(rx) * S + ry]) return cache[static_cast<size_t>(rx) * S + ry];
        auto* h = tileData(x, y);
        if (h && inside) cache[static_cast<size_t>(rx) * S + ry] = h;
        return h;
    }
    // Returns the height reached and sets possible. A blocked tile wins over a walkable one, and
    // both keep the walker's height without asking the host.
    int Probe(int fx, int fy, int fz, int tx, int ty, int dir, bool* possible, int main) {
        *possible = false;
        if (blocked.count({tx, ty})) return fz;
        if (walkable.count({tx, ty})) {
            *possible = true;
            return fz;
        }
        // These limits stand as they are when the source tile has no data: the lowest height up to
        // the walker's own.
        int32_t a = -128, b = fz;
        auto* src = Fetch(fx, fy);
        if (src) sourceZ(src, &a, &b, fz, dir);
        auto* dst = Fetch(tx, ty);
        if (!dst) return fz;
        // The answer -128 means no way in. Otherwise its low byte is read as signed, so 250 would
        // become -6.
        const int32_t v = targetZ(dst, a, b, tx, ty, static_cast<int8_t>(fz), static_cast<uint8_t>(main));
        *possible = v != -128;
        return static_cast<int8_t>(v & 0xff);
    }
    static bool Valid(int x, int y) { return x >= 0 && y >= 0 && x <= 65535 && y <= 65535; }

    // F is copied at push time. A node that later gets a cheaper route is pushed again, and its
    // older entry keeps the old rank.
    struct Entry {
        Node* node;
        int F;
    };
    // The heap counts from 1, so the parent of i is i / 2. The strict comparison leaves an entry
    // below a parent of equal F, and that decides which of several equal routes is followed.
    void Push(Entry e) {
        heap.push_back(e);
        size_t i = heap.size() - 1;
        while (i > 1 && heap[i].F < heap[i / 2].F) {
            std::swap(heap[i], heap[i / 2]);
            i /= 2;
        }
    }
    // Needs at least one entry beyond the dummy in slot 0. Between equal children the left one is
    // taken.
    Entry Pop() {
        Entry top = heap[1];
        heap[1] = heap.back();
        heap.pop_back();
        size_t i = 1;
        const size_t n = heap.size() - 1;
        while (2 * i <= n) {
            size_t c = 2 * i;
            if (c + 1 <= n && heap[c + 1].F < heap[c].F) ++c;
            if (heap[c].F < heap[i].F) {
                std::swap(heap[c], heap[i]);
                i = c;
            } else {
                break;
            }
        }
        return top;
    }

    void Search(Result& r, int offX, int offY) {
        // Odd directions are diagonals, and the directions before and after one are its two
        // straight sides: 1 is (1,-1), between 0 (0,-1) and 2 (1,0).
        static const int DX[8] = {0, 1, 1, 1, 0, -1, -1, -1}, DY[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
        heap.assign(1, Entry{nullptr, 0});
        Cell& sc = At(m_sx + offX, m_sy + offY);
        Node* s = LookupOrClaim(sc, m_sz);
        if (!s) {
            r.status = -10;
            return;
        }
        *s = Node{m_sx, m_sy, m_sz, 2, 1, 0, (std::abs(m_sx - m_tx) + std::abs(m_sy - m_ty)) * 93, 255, nullptr};
        Push({s, s->H});
        bool found = false;
        Node* best = nullptr;
        int bestF = 2147483647;
        for (;;) {
            if (heap.size() == 1) {
                r.status = -1;
                return;
            }
            Node* cur = Pop().node;
            cur->List = 2;
            const int cx = cur->X, cy = cur->Y, cz = cur->Z;
            for (int n = 0; n < 8; ++n) {
                const int nx = cx + DX[n], ny = cy + DY[n];
                if (!Valid(nx, ny)) continue;
                Cell& cell = At(nx + offX, ny + offY);
                // A neighbour already blocked or expanded at the current height is skipped before
                // the host is asked anything.
                if (Node* p = Lookup(cell, cz); p && (p->Pass == 1 || p->List == 2)) continue;
                bool possible = false;
                const int z2 = Probe(cx, cy, cz, nx, ny, n, &possible, 1);
                bool cornerBlocked = false;
                // A diagonal needs both straight tiles beside it to be enterable, so paths do not
                // cut corners. A side tile off the map counts as closed.
                if (possible && (n & 1)) {
                    for (int k : {(n + 1) % 8, (n + 7) % 8}) {
                        bool ok = false;
                        if (Valid(cx + DX[k], cy + DY[k])) Probe(cx, cy, cz, cx + DX[k], cy + DY[k], k, &ok, 0);
                        if (!ok) {
                            possible = false;
                            cornerBlocked = true;
                            break;
                        }
                    }
                }
                Node* N = LookupOrClaim(cell, z2);
                if (!N) continue;
                if (N->Pass == 1 || N->List == 2) continue;
                N->X = nx;
                N->Y = ny;
                if (possible) {
                    N->Z = z2;
                    // The first step out of the start pays for a turn too, since direction 255
                    // matches none: 114 straight, 154 diagonal.
                    const int newG = cur->G + (n & 1 ? 140 : 100) + (n == cur->Dir ? turnCost[1] : turnCost[0]);
                    // A diagonal step costs 140 but can lower this estimate by 186, so the path
                    // found need not be the cheapest.
                    const int h = (std::abs(nx - m_tx) + std::abs(ny - m_ty)) * 93;
                    if (!(N->List == 1 && newG >= N->G)) {
                        N->Dir = n;
                        N->G = newG;
                        N->H = h;
                        N->Parent = cur;
                        const int F = newG + h;
                        Push({N, F});
                        // The goal is tested when a node is reached, not when it is popped. The
                        // remaining directions are still tried, and the lowest F among the goals
                        // wins.
                        if (std::abs(nx - m_tx) <= m_distance && std::abs(ny - m_ty) <= m_distance &&
                            std::abs(z2 - m_tz) <= m_zTolerance && F < bestF) {
                            best = N;
                            bestF = F;
                            found = true;
                        }
                    }
                    N->Pass = 2;
                    N->List = 1;
                    continue;
                }
                // A diagonal refused for its corner is not marked blocked, because the same tile
                // may be entered from another side.
                if (cornerBlocked) continue;
                // The block is recorded at the walker's height, where the check before probing
                // finds it. From z 5 into an empty cell this takes a second slot, as the first
                // claim still has Z 0.
                Node* B = LookupOrClaim(cell, cz);
                if (!B) continue;
                B->Pass = 1;
                B->X = nx;
                B->Y = ny;
                B->Z = cz;
            }
            if (found) {
                std::vector<VexalPathfinderDll::PathPoint> scratch;
                auto pt = [](Node* q) {
                    return VexalPathfinderDll::PathPoint{static_cast<uint16_t>(q->X), static_cast<uint16_t>(q->Y),
                                                         static_cast<int8_t>(q->Z)};
                };
                scratch.push_back(pt(best));
                for (Node* q = best;;) {
                    q = q->Parent;
                    if (!q) {
                        r.status = -4;
                        return;
                    }
                    if (q->X == m_sx && q->Y == m_sy && q->Z == m_sz) break;
                    scratch.push_back(pt(q));
                    // The longest path written out has 999 points; reaching 1000 fails even if the
                    // start would come next.
                    if (scratch.size() == 1000) {
                        r.status = -4;
                        return;
                    }
                }
                r.points.assign(scratch.rbegin(), scratch.rend());
                r.status = static_cast<int32_t>(r.points.size());
                return;
            }
        }
    }

    int S = 350;
    int m_sx = 0, m_sy = 0, m_sz = 0, m_tx = 0, m_ty = 0, m_tz = 0, m_distance = 0, m_zTolerance = 0;
    int turnCost[2] = {14, 0};
    int cacheX = 0, cacheY = 0;
    // Heap entries and Parent links point into this vector, so it must not be resized during a
    // search.
    std::vector<Cell> grid;
    std::vector<VexalPathfinderDll::TileData*> cache;
    std::vector<Entry> heap;
    bool callCache = false;
    std::map<std::pair<int, int>, VexalPathfinderDll::TileData*> callTiles;
};

}  // namespace vexaltest

#endif
