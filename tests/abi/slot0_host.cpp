// A host's own classes on the public header, compiled as hosts compile them (every warning an
// error, optimised, with and without profile feedback; see CompileHeader.cmake). The calls below
// use slot 0's answer after the object is gone, the pattern an optimiser inlines and then warns
// about when the macro hands back a pointer it has deleted.
#include <stdio.h>

#include <new>
#include <string>

#include "VexalPathfinder.h"

namespace {

int g_Destroyed = 0;

class HostTile final : public VexalPathfinderDll::TileData {
    VEXAL_PF_IMPLEMENT_SLOT0(HostTile)
    explicit HostTile(int id) : m_Name("tile " + std::to_string(id)) {}
    ~HostTile() { ++g_Destroyed; }
    void Release() override { DeletingDestructor(1); }
    const std::string& Name() const { return m_Name; }

   private:
    std::string m_Name;
};

class HostList final : public VexalPathfinderDll::IVexalPathResultList {
    VEXAL_PF_IMPLEMENT_SLOT0(HostList)
    ~HostList() { ++g_Destroyed; }
    void Release() override { DeletingDestructor(1); }
    int GetCount() override { return 1; }
    VexalPathfinderDll::PathPoint* GetItem(uint32_t) override { return &m_Point; }

   private:
    VexalPathfinderDll::PathPoint m_Point{1, 2, 3};
};

void* g_Last = nullptr;

// Slot 0's answer kept after the delete, through a known class and through the interface.
void Free(HostTile* tile) { g_Last = tile->DeletingDestructor(1); }
bool FreeAndCompare(VexalPathfinderDll::TileData* tile) {
    const void* before = tile;
    return tile->DeletingDestructor(1) == before;
}

int Fail(const char* what) {
    printf("FAIL %s\n", what);
    return 1;
}

}  // namespace

int main(int argc, char**) {
    int failures = 0;
    for (int i = 0; i < 3; ++i) {
        HostTile* tile = new HostTile(argc + i);
        void* const address = tile;
        Free(tile);
        if (g_Last != address) failures += Fail("slot 0 answers the object's address");
        if (!FreeAndCompare(new HostTile(i))) failures += Fail("slot 0 answers the address, through the interface");
        (new HostTile(i))->Release();
        VexalPathfinderDll::IVexalPathResultList* list = new HostList;
        if (list->GetItem(0)->Y != 2) failures += Fail("a host list answers its record");
        list->Release();
    }
    // Without bit 0 the object is destroyed in place and its memory stays the caller's.
    alignas(HostTile) unsigned char storage[sizeof(HostTile)];
    HostTile* inPlace = new (storage) HostTile(7);
    const int destroyed = g_Destroyed;
    if (inPlace->DeletingDestructor(0) != storage) failures += Fail("slot 0 without bit 0 answers the address");
    if (g_Destroyed != destroyed + 1) failures += Fail("slot 0 without bit 0 destroys the object");
    if (g_Destroyed != 3 * 4 + 1) failures += Fail("every object destroyed once");
    printf("%s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
