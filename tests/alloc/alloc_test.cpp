// Heap use of the pathfinder: a search in steady state allocates the list it returns and nothing
// else, and what it keeps between calls stays bounded whatever the previous search was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "PathResult.h"
#include "Pathfinder.h"

namespace {

// Every allocation carries its size in front, so live and peak bytes can be followed.
constexpr size_t kHeader = 16;
// Sizes are those the caller asked for; the 16-byte header is left out, so a test can compare them
// with sizeof directly.
struct HeapCounts {
    size_t Allocations = 0, Frees = 0, Bytes = 0;  // Bytes: allocated, not freed
    size_t Live = 0, Peak = 0;
};
HeapCounts g_Heap;

// Returns the address 16 bytes into the block, which keeps the 16-byte alignment malloc gives on
// 64-bit platforms. The header's first bytes hold the size for CountedFree.
void* CountedAlloc(size_t size) {
    void* block = std::malloc(size + kHeader);
    if (!block) return nullptr;
    *static_cast<size_t*>(block) = size;
    ++g_Heap.Allocations;
    g_Heap.Bytes += size;
    g_Heap.Live += size;
    if (g_Heap.Live > g_Heap.Peak) g_Heap.Peak = g_Heap.Live;
    return static_cast<char*>(block) + kHeader;
}

void CountedFree(void* p) {
    // Deleting null is legal and does nothing, so it is not counted as a free.
    if (!p) return;
    void* block = static_cast<char*>(p) - kHeader;
    ++g_Heap.Frees;
    g_Heap.Live -= *static_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

// Replaces the global operator for the whole program, the test framework included, so it must
// stand outside the unnamed namespace. The forms below belong together: memory from CountedAlloc
// has to return through CountedFree, which steps back over the header.
void* operator new(size_t size) {
    if (void* p = CountedAlloc(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) { return operator new(size); }
void* operator new(size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, size_t) noexcept { CountedFree(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { CountedFree(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { CountedFree(p); }

namespace {

using VexalPathfinderDll::CPathResult;
using VexalPathfinderDll::CVexalPathfinder;
using VexalPathfinderDll::IVexalPathResultList;
using VexalPathfinderDll::PathPoint;
using VexalPathfinderDll::TileData;

// What the heap did between construction and Take.
class HeapWindow {
   public:
    // Lowers the global peak to the present level so that it measures this window alone. Starting
    // a second window therefore disturbs the peak of one still open.
    HeapWindow() : m_Start(g_Heap) { g_Heap.Peak = g_Heap.Live; }
    HeapCounts Take() const {
        HeapCounts d;
        d.Allocations = g_Heap.Allocations - m_Start.Allocations;
        d.Frees = g_Heap.Frees - m_Start.Frees;
        d.Bytes = g_Heap.Bytes - m_Start.Bytes;
        d.Live = g_Heap.Live - m_Start.Live;  // wraps when more was freed than allocated
        // Growth above the starting level: 1000 live bytes at the start and a peak of 5000 give
        // 4000.
        d.Peak = g_Heap.Peak - m_Start.Live;
        return d;
    }

   private:
    HeapCounts m_Start;
};

// A host with nothing to allocate: two shared tile objects, floor and wall, on an endless map.
class SharedTile final : public TileData {
    VEXAL_PF_IMPLEMENT_SLOT0(SharedTile)
    void Release() override { ++releases; }
    size_t releases = 0;
};
SharedTile g_Floor, g_Wall;

constexpr int32_t kStartX = 1030, kStartY = 1030;
constexpr int32_t kNearX = kStartX + 150, kNearY = kStartY + 40;
constexpr int32_t kFarX = kStartX + 800, kFarY = kStartY + 200;
constexpr int32_t kWalledNearX = kStartX - 200, kWalledNearY = kStartY - 100;
constexpr int32_t kWalledFarX = kStartX - 700, kWalledFarY = kStartY - 300;

enum class MapKind { Open, Corridor };
// Outlives each test, so SetUp puts it back to Open; a test that wants the corridor sets it
// afterwards.
MapKind g_Map = MapKind::Open;

// The border of a 5 x 5 square around (cx, cy), 16 tiles in all. The centre is open floor but
// sealed off.
bool OnRing(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    const int32_t dx = std::abs(x - cx), dy = std::abs(y - cy);
    return (dx == 2 && dy <= 2) || (dy == 2 && dx <= 2);
}

bool IsWall(int32_t x, int32_t y) {
    // The corridor is 3 tiles wide and runs from one tile before the start to x + 801. All else is
    // wall.
    if (g_Map == MapKind::Corridor) return !(x >= kStartX - 1 && x <= kStartX + 801 && std::abs(y - kStartY) <= 1);
    return OnRing(x, y, kWalledNearX, kWalledNearY) || OnRing(x, y, kWalledFarX, kWalledFarY);
}

// Never returns null: a wall has data too and is closed by OnTargetZ, which knows it by its
// address and answers -128.
TileData* OnTileData(int32_t x, int32_t y) { return IsWall(x, y) ? &g_Wall : &g_Floor; }
void OnSourceZ(TileData*, int32_t*, int32_t*, int32_t, int32_t) {}
int32_t OnTargetZ(TileData* to, int32_t, int32_t, int32_t, int32_t, int8_t, uint8_t) {
    return to == &g_Wall ? -128 : 0;
}

struct Walker {
    int32_t X = kStartX, Y = kStartY;
    // Direction 2 is x + 1 in kOffsets, so the walker begins facing the side where the near target
    // lies.
    uint8_t Facing = 2;
} g_Walker;
constexpr int32_t kOffsets[8][2] = {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}};
uint8_t OnStep(uint8_t, int32_t direction, uint8_t turnOnly) {
    if (turnOnly) {
        g_Walker.Facing = static_cast<uint8_t>(direction);
    } else {
        g_Walker.X += kOffsets[direction][0];
        g_Walker.Y += kOffsets[direction][1];
    }
    return 1;
}

class PathfinderHeap : public ::testing::Test {
   protected:
    // Each test gets a new pathfinder with no buffers built up, which is why the steady-state
    // tests first run some searches unmeasured.
    void SetUp() override {
        g_Map = MapKind::Open;
        m_Pf = std::make_unique<CVexalPathfinder>();
        m_Pf->SetTileDataCallback(OnTileData);
        m_Pf->SetSourceZCallback(OnSourceZ);
        m_Pf->SetTargetZCallback(OnTargetZ);
        m_Pf->SetStepCallback(OnStep);
    }

    IVexalPathResultList* Find(int32_t* status, int32_t tx, int32_t ty) {
        return m_Pf->FindPath(status, kStartX, kStartY, 0, static_cast<uint16_t>(tx), static_cast<uint16_t>(ty), 0, 0,
                              0, 0, 0);
    }
    int32_t FindAndRelease(int32_t tx, int32_t ty) {
        int32_t status = 0;
        // A failed search returns no list, so the status is the whole result.
        if (IVexalPathResultList* list = Find(&status, tx, ty)) list->Release();
        return status;
    }

    std::unique_ptr<CVexalPathfinder> m_Pf;
};

TEST_F(PathfinderHeap, SteadyFindPathAllocatesOnlyTheReturnedListNearAndFar) {
    struct Target {
        const char* name;
        int32_t x, y;
    };
    const Target near{"near", kNearX, kNearY}, far{"far", kFarX, kFarY};
    for (int round = 0; round < 3; ++round) {
        // These rounds let the buffers kept between calls settle for both sizes before anything is
        // measured.
        ASSERT_GT(FindAndRelease(near.x, near.y), 0);
        ASSERT_GT(FindAndRelease(far.x, far.y), 0);
    }
    // Across grid sizes in both directions.
    for (const Target& t : {near, far, near, far}) {
        SCOPED_TRACE(t.name);
        int32_t status = 0;
        const HeapWindow search;
        IVexalPathResultList* list = Find(&status, t.x, t.y);
        // Taken before the assertions, so that nothing the test framework allocates can slip into
        // the window.
        const HeapCounts during = search.Take();
        ASSERT_GT(status, 0);
        ASSERT_NE(list, nullptr);
        // The list object and its array of points, nothing else, and nothing freed.
        EXPECT_EQ(during.Allocations, 2u);
        // A positive status is the number of points: a path of 150 must cost the list object plus
        // 150 points, with no spare capacity.
        EXPECT_EQ(during.Bytes, sizeof(CPathResult) + sizeof(PathPoint) * static_cast<size_t>(status));
        EXPECT_EQ(during.Frees, 0u);

        const HeapWindow release;
        list->Release();
        const HeapCounts after = release.Take();
        EXPECT_EQ(after.Allocations, 0u);
        EXPECT_EQ(after.Frees, 2u);
    }
}

TEST_F(PathfinderHeap, SteadyFailedSearchAllocatesNothing) {
    // The target is inside the closed ring, so the search runs out of tiles and ends with -1. Two
    // rounds warm the buffers.
    for (int round = 0; round < 2; ++round) ASSERT_EQ(FindAndRelease(kWalledNearX, kWalledNearY), -1);
    int32_t status = 0;
    const HeapWindow search;
    IVexalPathResultList* list = Find(&status, kWalledNearX, kWalledNearY);
    const HeapCounts during = search.Take();
    EXPECT_EQ(status, -1);
    EXPECT_EQ(list, nullptr);
    EXPECT_EQ(during.Allocations, 0u);
}

TEST_F(PathfinderHeap, WalkStepsBetweenPlansAllocateNothing) {
    // OnStep changes this global, so it must match the start given to StartWalk.
    g_Walker = Walker{};
    ASSERT_TRUE(m_Pf->StartWalk(kStartX, kStartY, 0, kNearX, kNearY, 0, 0, 0, 0, 0));
    // The first step plans again from the reported position; the ones after it only re-test.
    ASSERT_TRUE(m_Pf->WalkStep(g_Walker.X, g_Walker.Y, 0, g_Walker.Facing, 0, 0));
    // The target is 150 tiles away and a request moves the walker by one at most, so 40 more calls
    // cannot reach it and each must still return true.
    for (int step = 0; step < 40; ++step) {
        SCOPED_TRACE(step);
        const HeapWindow window;
        const bool sent = m_Pf->WalkStep(g_Walker.X, g_Walker.Y, 0, g_Walker.Facing, 0, 0);
        const HeapCounts during = window.Take();
        ASSERT_TRUE(sent);
        EXPECT_EQ(during.Allocations, 0u);
    }
}

// 32 << 20 is 33,554,432 bytes.
constexpr size_t kKeptLimit = 32u << 20;
// The grid of side 1050 a straightforward search would build: 176-byte cells.
constexpr size_t kDenseFarGrid = size_t{1050} * 1050 * 176;

TEST_F(PathfinderHeap, WalledInFarSearchKeepsAtMost32MegabytesAfterwards) {
    const HeapWindow window;
    ASSERT_EQ(FindAndRelease(kWalledFarX, kWalledFarY), -1);
    const HeapCounts kept = window.Take();
    // Checked from two sides: the pathfinder's own account of what it holds, and the bytes really
    // left on the heap since before the search.
    EXPECT_LE(m_Pf->BytesReserved(), kKeptLimit);
    EXPECT_LE(kept.Live, kKeptLimit);
    // A near search afterwards keeps within the bound too.
    ASSERT_GT(FindAndRelease(kNearX, kNearY), 0);
    EXPECT_LE(m_Pf->BytesReserved(), kKeptLimit);
}

TEST_F(PathfinderHeap, FarSearchAlongACorridorPeaksAtAFractionOfTheDenseGrid) {
    g_Map = MapKind::Corridor;
    const HeapWindow window;
    // Straight along the corridor, the 800 tiles to the target take exactly 800 steps.
    EXPECT_EQ(FindAndRelease(kStartX + 800, kStartY), 800);
    const HeapCounts used = window.Take();
    // The dense grid comes to 1050 * 1050 * 176 = 194,040,000 bytes, so the peak may reach
    // 19,404,000.
    EXPECT_LE(used.Peak, kDenseFarGrid / 10) << "peak " << used.Peak;
}

}  // namespace
