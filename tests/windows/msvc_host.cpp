// A host built for the MSVC ABI, the one real Windows hosts use: it includes the public header and
// calls the pathfinder through its C++ interfaces. Under this ABI slot 0 is a real virtual
// destructor; a DLL whose slot 0 took two vtable entries sends every call one slot off.
// Built without a C runtime: kernel32 for output and exit, a few stand-ins the compiler expects.
#include "VexalPathfinder.h"

using namespace VexalPathfinderDll;

extern "C" {
__declspec(dllimport) void* __stdcall GetStdHandle(unsigned long which);
__declspec(dllimport) int __stdcall WriteFile(void* file, const void* data, unsigned long size, unsigned long* written,
                                              void* overlapped);
__declspec(dllimport) __declspec(noreturn) void __stdcall ExitProcess(unsigned int code);
}

namespace {

const unsigned long kStdOutput = static_cast<unsigned long>(-11);

void Write(const char* text) {
    unsigned long size = 0;
    while (text[size]) ++size;
    unsigned long written = 0;
    WriteFile(GetStdHandle(kStdOutput), text, size, &written, nullptr);
}

void WriteNumber(long long value) {
    char buffer[24];
    char* p = buffer + sizeof buffer;
    *--p = 0;
    bool negative = value < 0;
    unsigned long long magnitude =
        negative ? 0ull - static_cast<unsigned long long>(value) : static_cast<unsigned long long>(value);
    do {
        *--p = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude);
    if (negative) *--p = '-';
    Write(p);
}

int g_Failures = 0;

void CheckEq(const char* what, long long expected, long long actual) {
    if (expected == actual) return;
    ++g_Failures;
    Write("FAIL ");
    Write(what);
    Write(": expected ");
    WriteNumber(expected);
    Write(", got ");
    WriteNumber(actual);
    Write("\n");
}

void Fail(const char* what) {
    ++g_Failures;
    Write("FAIL ");
    Write(what);
    Write("\n");
}

// The host's tile object, derived from the header's TileData; the library only calls Release.
class HostTile final : public TileData {
   public:
    HostTile(int32_t x, int32_t y) : m_X(x), m_Y(y) {}
    ~HostTile() override { Fail("the library destroyed a host TileData"); }
    void Release() override {
        if (++m_Releases > 1) Fail("a TileData was released twice");
    }
    bool Usable(int32_t x, int32_t y) const { return m_Releases == 0 && m_X == x && m_Y == y; }
    int32_t Releases() const { return m_Releases; }
    int32_t X() const { return m_X; }
    int32_t Y() const { return m_Y; }

   private:
    int32_t m_X, m_Y;
    int32_t m_Releases = 0;
};

// Static storage, not the heap: there is no C runtime. One object per fetch.
const int kMaxTiles = 4096;
alignas(HostTile) unsigned char g_TileStorage[kMaxTiles][sizeof(HostTile)];
int g_TileCount = 0;
bool g_TileOverflow = false;

HostTile* TileAt(int i) { return reinterpret_cast<HostTile*>(g_TileStorage[i]); }

}  // namespace

// Placement new: the only allocation this host does.
void* operator new(size_t, void* place) noexcept { return place; }
// Named by the deleting destructors the compiler emits; nothing here is ever deleted.
void operator delete(void*) noexcept { Fail("operator delete"); }
void operator delete(void*, size_t) noexcept { Fail("operator delete"); }
extern "C" int _purecall() {
    Fail("pure virtual call");
    ExitProcess(3);
}
extern "C" int _fltused = 0;

namespace {

TileData* HostTileData(int32_t x, int32_t y) {
    if (g_TileCount == kMaxTiles) {
        g_TileOverflow = true;
        return nullptr;
    }
    return new (g_TileStorage[g_TileCount++]) HostTile(x, y);
}

void HostSourceZ(TileData* from, int32_t* sourceZA, int32_t* sourceZB, int32_t fromZ, int32_t) {
    if (*sourceZA != -128 || *sourceZB != fromZ) Fail("SourceZCallback presets");
    if (from && static_cast<HostTile*>(from)->Releases() != 0) Fail("SourceZCallback got a released TileData");
}

// A flat map: the height stays what it was.
int32_t HostTargetZ(TileData* to, int32_t, int32_t, int32_t toX, int32_t toY, int8_t fromZ, uint8_t) {
    if (!to || !static_cast<HostTile*>(to)->Usable(toX, toY)) Fail("TargetZCallback got a wrong TileData");
    return fromZ;
}

uint8_t HostStep(uint8_t, int32_t, uint8_t) { return 0; }

void CheckAllReleasedOnce(const char* what) {
    int wrong = 0;
    for (int i = 0; i < g_TileCount; ++i)
        if (TileAt(i)->Releases() != 1) ++wrong;
    CheckEq(what, 0, wrong);
    if (g_TileOverflow) Fail("more TileData fetched than the host holds");
}

void TestFindPath(IVexalPathfinderInterface* pf) {
    int32_t status = 0;
    IVexalPathResultList* list = pf->FindPath(&status, 100, 100, 0, 103, 100, 0, 0, 0, 0, 0);
    CheckEq("FindPath status", 3, status);
    if (!list) {
        Fail("FindPath returned no list");
        return;
    }
    CheckEq("GetCount", 3, list->GetCount());
    for (uint32_t i = 0; i < 3; ++i) {
        const PathPoint* point = list->GetItem(i);
        CheckEq("point x", 101 + i, point->X);
        CheckEq("point y", 100, point->Y);
        CheckEq("point z", 0, point->Z);
    }
    CheckEq("bytes between items", 5,
            reinterpret_cast<const char*>(list->GetItem(1)) - reinterpret_cast<const char*>(list->GetItem(0)));
    list->Release();
    CheckAllReleasedOnce("FindPath: TileData not released exactly once");
}

void TestRing(IVexalPathfinderInterface* pf) {
    IVexalStepsCounterResultList* list = pf->CountStepsInRing(100, 100, 0, 1, 1, 0, 0);
    if (!list) {
        Fail("CountStepsInRing returned no list");
        return;
    }
    CheckEq("ring records", 8, list->GetCount());
    int wrong = 0;
    for (int i = 0; i < list->GetCount(); ++i) {
        const StepCountEntry* e = list->GetItem(static_cast<uint32_t>(i));
        int dx = e->X - 100, dy = e->Y - 100;
        if (e->Steps != 1 || e->Z != 0 || dx < -1 || dx > 1 || dy < -1 || dy > 1 || (dx == 0 && dy == 0)) ++wrong;
    }
    CheckEq("ring records that are no neighbour 1 step away", 0, wrong);
    list->Release();
    CheckAllReleasedOnce("ring: TileData not released exactly once");
}

}  // namespace

extern "C" void __stdcall HostMain() {
    IVexalPathfinderInterface* pf = GetPathfinder();
    if (!pf || pf != GetPathfinder()) {
        Write("FAIL GetPathfinder\n");
        ExitProcess(1);
    }
    pf->SetTileDataCallback(&HostTileData);
    pf->SetSourceZCallback(&HostSourceZ);
    pf->SetTargetZCallback(&HostTargetZ);
    pf->SetStepCallback(&HostStep);

    TestFindPath(pf);
    TestRing(pf);

    Write(g_Failures ? "msvc host: FAILED\n" : "msvc host: passed\n");
    ExitProcess(g_Failures ? 1 : 0);
}
