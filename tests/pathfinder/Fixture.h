// Shared set-up: a fresh pathfinder (not the library's singleton) and a test host, whose
// TileData balance every test checks on tear-down.
#ifndef VEXAL_TEST_FIXTURE_H
#define VEXAL_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Pathfinder.h"
#include "TestAccess.h"
#include "TestHost.h"
#include "Tick.h"

namespace vexaltest {

// The override sets' clock, driven by tests.
inline uint64_t g_FakeTick = 1000;
inline uint64_t FakeTick() { return g_FakeTick; }

struct Path {
    int32_t status = 0;
    std::vector<VexalPathfinderDll::PathPoint> points;
    bool returnedList = false;
};

class PathfinderTest : public ::testing::Test {
   protected:
    void SetUp() override {
        VexalPathfinderDll::SetTickSourceForTesting(&FakeTick);
        g_FakeTick = 1000;
        pf = std::make_unique<VexalPathfinderDll::CVexalPathfinder>();
    }
    void TearDown() override {
        VexalPathfinderDll::SetTickSourceForTesting(nullptr);
        CheckTileData();
    }
    // The host's contract, in every test and for every host a test uses: each TileData released
    // once, never used after, and none left out unless handed out inside a KeepsTileData scope.
    void CheckTileData() {
        if (!host) return;
        for (const std::string& v : host->Violations()) ADD_FAILURE() << v;
        EXPECT_EQ(host->OutstandingUnexpected(), 0u) << "TileData handed out and never released";
    }
    // Inside its scope the host's TileData may stay out: the walk's own checks and a disabled
    // cache fetch tile data that nothing releases, by design.
    class KeepsTileData {
       public:
        explicit KeepsTileData(TestHost& host) : m_Host(host) { m_Host.unreleasedByDesign = true; }
        ~KeepsTileData() { m_Host.unreleasedByDesign = false; }
        KeepsTileData(const KeepsTileData&) = delete;
        KeepsTileData& operator=(const KeepsTileData&) = delete;

       private:
        TestHost& m_Host;
    };
    TestHost& UseMap(const std::vector<std::string>& rows, int32_t ox = 0, int32_t oy = 0) {
        CheckTileData();
        host = std::make_unique<TestHost>(rows, ox, oy);
        host->Attach(pf.get());
        return *host;
    }
    // One FindPath; the list is read and released as a host would.
    Path Find(int sx, int sy, int sz, int tx, int ty, int tz, int distance = 0, int zTolerance = 0,
              uint8_t stepFlag = 0, uint8_t turnFlag = 0) {
        Path p;
        p.status = 12345;
        auto* list = pf->FindPath(&p.status, static_cast<uint16_t>(sx), static_cast<uint16_t>(sy),
                                  static_cast<int8_t>(sz), static_cast<uint16_t>(tx), static_cast<uint16_t>(ty),
                                  static_cast<int8_t>(tz), distance, zTolerance, stepFlag, turnFlag);
        if (list) {
            p.returnedList = true;
            for (int i = 0; i < list->GetCount(); ++i) p.points.push_back(*list->GetItem(static_cast<uint32_t>(i)));
            list->Release();
        }
        return p;
    }
    VexalPathfinderDll::CPathfinderTestAccess Inside() { return VexalPathfinderDll::CPathfinderTestAccess(*pf); }
    std::unique_ptr<VexalPathfinderDll::CVexalPathfinder> pf;
    std::unique_ptr<TestHost> host;
};

inline std::string Describe(const std::vector<VexalPathfinderDll::PathPoint>& pts) {
    std::string s;
    for (const auto& p : pts) {
        s += "(" + std::to_string(p.X) + "," + std::to_string(p.Y) + "," + std::to_string(p.Z) + ")";
    }
    return s;
}

}  // namespace vexaltest

#endif
