// Runs the library's smallest real search through the installed header and library.
#include <VexalPathfinder.h>

#include <cstdio>

namespace {

class FlatTile final : public VexalPathfinderDll::TileData {
    VEXAL_PF_IMPLEMENT_SLOT0(FlatTile)  // slot 0 on every compiler
    void Release() override { ++Releases; }
    // Counts the references given back. The same tile is handed out for all fetches, so main can
    // compare this one total with g_Fetched.
    int Releases = 0;
};

FlatTile g_Tile;
int g_Fetched = 0;

VexalPathfinderDll::TileData* TileAt(int32_t, int32_t) {
    ++g_Fetched;
    return &g_Tile;
}
void KeepSource(VexalPathfinderDll::TileData*, int32_t*, int32_t*, int32_t, int32_t) {}
int32_t SameHeight(VexalPathfinderDll::TileData*, int32_t, int32_t, int32_t, int32_t, int8_t fromZ, uint8_t) {
    return fromZ;
}
uint8_t Refuse(uint8_t, int32_t, uint8_t) { return 0; }

}  // namespace

int main() {
    VexalPathfinderDll::IVexalPathfinderInterface* pf = GetPathfinder();
    pf->SetTileDataCallback(&TileAt);
    pf->SetSourceZCallback(&KeepSource);
    pf->SetTargetZCallback(&SameHeight);
    pf->SetStepCallback(&Refuse);

    int32_t status = 0;
    VexalPathfinderDll::IVexalPathResultList* path = pf->FindPath(&status, 100, 100, 0, 103, 100, 0, 0, 0, 0, 0);
    int count = path ? path->GetCount() : 0;
    // The test on count keeps count - 1 from wrapping to 4294967295 for an empty or null path; -1
    // then fails the check below.
    int lastX = count ? path->GetItem(static_cast<uint32_t>(count - 1))->X : -1;
    // The count and the last x are copied out first, because the list may be gone after this call.
    if (path) path->Release();
    std::printf("status %d, %d points, last x %d, %d fetched, %d released\n", static_cast<int>(status), count, lastX,
                g_Fetched, g_Tile.Releases);
    // Going from x 100 to x 103 must give three points, and each fetched tile must have been
    // released once.
    return status == 3 && count == 3 && lastX == 103 && g_Fetched == g_Tile.Releases ? 0 : 1;
}
