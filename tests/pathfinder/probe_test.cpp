// The probe and the tile-data cache: overrides first, the host's answers passed on, fetch and release.
#include <optional>

#include "Fixture.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Runs single moves through the probe and compares the result with the host's call log. Each test
// draws a small map, calls Probe or the cache directly, then checks three things: the returned
// height, the possible flag, and which host calls were made in which order. The log is cumulative,
// so a test that counts calls after some setup clears it first.
class ProbeTest : public PathfinderTest {
   protected:
    // The direction is fixed at 2 and the move is probed as a main one, which is why logged calls
    // show dir=2 and main=1. Without a cache argument a default-constructed, disabled cache stands
    // in, and KeepsTileData is then held on the host until the call returns.
    int8_t Probe(int fx, int fy, int fz, int tx, int ty, bool* possible, CTileDataCache* cache = nullptr) {
        CTileDataCache disabled;
        std::optional<KeepsTileData> keeps;
        if (!cache) keeps.emplace(*host);
        return Inside().Probe().ProbeMove(fx, fy, static_cast<int8_t>(fz), static_cast<uint16_t>(tx),
                                          static_cast<uint16_t>(ty), 2, possible, true, cache ? cache : &disabled);
    }
};

TEST_F(ProbeTest, OverridesAnswerBeforeTheHostAndBlockedWins) {
    UseMap({"..."});
    bool possible = true;
    pf->AddWalkableTile(1, 0, 100);
    host->ClearCalls();
    EXPECT_EQ(Probe(0, 0, 7, 1, 0, &possible), 7);
    EXPECT_TRUE(possible);
    EXPECT_TRUE(host->calls.empty());
    // Updating the blocked set directly leaves the walkable entry in place. The result stays at
    // the walker's 7, so only the flag shows which set won.
    Inside().BlockedTiles().Update(1, 0, 100);  // in both sets now
    EXPECT_EQ(Probe(0, 0, 7, 1, 0, &possible), 7);
    EXPECT_FALSE(possible);
    EXPECT_TRUE(host->calls.empty());
}

TEST_F(ProbeTest, AsksAboutTheSourceFirstAndPassesItsHeightsOn) {
    UseMap({"4."});
    bool possible = false;
    EXPECT_EQ(Probe(0, 0, 7, 1, 0, &possible), -128);  // climb from floor 8 to 0 is too far
    EXPECT_FALSE(possible);
    ASSERT_EQ(host->calls.size(), 4u);
    EXPECT_EQ(host->calls[0].ToString(), "Tile(0,0)=1");
    EXPECT_EQ(host->calls[1].ToString(), "Source(0,0 zA=-128 zB=7 fromZ=7 dir=2)");
    EXPECT_EQ(host->calls[2].ToString(), "Tile(1,0)=1");
    EXPECT_EQ(host->calls[3].ToString(), "Target(1,0 zA=8 zB=7 fromZ=7 main=1)=-128");
}

TEST_F(ProbeTest, MissingTileDataOnEitherSide) {
    UseMap({" . "});
    bool possible = false;
    // No source data: SourceZ is skipped and the host still decides with -128 and fromZ.
    EXPECT_EQ(Probe(0, 0, 1, 1, 0, &possible), 0);
    EXPECT_TRUE(possible);
    EXPECT_EQ(host->Count(CallKind::Source), 0u);
    // A is the height passed on from the source side, here the -128 that stands for none; B is the
    // walker's own z.
    EXPECT_EQ(host->Only(CallKind::Target)[0].A, -128);
    EXPECT_EQ(host->Only(CallKind::Target)[0].B, 1);
    // No target data: impossible, and the result is the walker's z.
    host->ClearCalls();
    EXPECT_EQ(Probe(1, 0, 3, 2, 0, &possible), 3);
    EXPECT_FALSE(possible);
    EXPECT_EQ(host->Count(CallKind::Target), 0u);
}

TEST_F(ProbeTest, OnlyExactlyMinus128IsImpossible) {
    UseMap({".."});
    struct Row {
        int32_t answer;
        // The comparison with -128 happens on the full 32-bit answer, before narrowing. 384 is
        // 0x180, whose low byte 0x80 reads as -128 in int8_t, yet the move is possible; 0x1ff
        // keeps 0xff, which is -1.
        bool possible;
        int8_t height;
    } rows[] = {{-128, false, -128}, {128, true, -128}, {384, true, -128}, {5, true, 5}, {0x1ff, true, -1}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.answer);
        host->targetOverride = [&](int32_t, int32_t, int32_t, int32_t, int8_t, uint8_t) { return r.answer; };
        // Starts as the opposite of the expected value, so the row passes only if the probe writes
        // the flag.
        bool possible = !r.possible;
        EXPECT_EQ(Probe(0, 0, 0, 1, 0, &possible), r.height);
        EXPECT_EQ(possible, r.possible);
    }
}

TEST_F(ProbeTest, AnEnabledCacheFetchesEachTileOnceAndReleasesEachOnceInXThenYOrder) {
    UseMap({" ...", "....", "...."});
    CTileDataStore store;
    {
        // The inner block ends the cache's life before the releases are read. The store is
        // declared outside it and so outlives the cache that uses it.
        CTileDataCache cache(0, 0, 10, store);
        bool possible = false;
        Probe(2, 1, 0, 3, 1, &possible, &cache);
        Probe(3, 1, 0, 2, 1, &possible, &cache);
        Probe(3, 0, 0, 2, 2, &possible, &cache);
        Probe(1, 1, 0, 0, 0, &possible, &cache);  // (0,0) has no data
        Probe(1, 1, 0, 0, 0, &possible, &cache);  // asked again: nulls are not stored
        EXPECT_EQ(host->Count(CallKind::Release), 0u);
        const auto fetches = host->FetchesByTile();
        for (const auto& [tile, n] : fetches) EXPECT_EQ(n, 1) << tile.first << "," << tile.second;
        size_t asked00 = 0;
        for (const Call& c : host->Only(CallKind::Tile)) asked00 += (c.X == 0 && c.Y == 0);
        EXPECT_EQ(asked00, 2u);
    }
    std::vector<std::pair<int, int>> order;
    for (const Call& c : host->Only(CallKind::Release)) order.push_back({c.X, c.Y});
    // The tiles were fetched as (2,1), (3,1), (3,0), (2,2), (1,1), so this order comes from the
    // cache's layout and not from fetch order. (0,0) gave no handle and has nothing to release.
    const std::vector<std::pair<int, int>> expected{{1, 1}, {2, 1}, {2, 2}, {3, 0}, {3, 1}};
    EXPECT_EQ(order, expected);
}

TEST_F(ProbeTest, ADisabledCacheAsksEveryTimeAndNeverReleases) {
    UseMap({"..."});
    bool possible = false;
    for (int i = 0; i < 3; ++i) Probe(0, 0, 0, 1, 0, &possible);
    // Three probes of two tiles each, source and target, with nothing remembered between them.
    EXPECT_EQ(host->Count(CallKind::Tile), 6u);
    EXPECT_EQ(host->Count(CallKind::Release), 0u);
}

TEST_F(ProbeTest, CachePutOutsideIsIgnoredAndPutOverAHandleReleasesIt) {
    UseMap({".."});
    CTileDataStore store;
    CTileDataCache cache(0, 0, 2, store);
    TileData* a = Inside().Probe().GetTileDataCallback()(0, 0);
    TileData* b = Inside().Probe().GetTileDataCallback()(0, 0);
    // The ignored Put does not release the handle either, so a can still be stored at (0,0) below.
    cache.Put(5, 5, a);
    EXPECT_EQ(cache.Get(5, 5), nullptr);
    cache.Put(0, 0, a);
    cache.Put(0, 0, b);
    // The single release is a, pushed out by b; b itself goes in ReleaseAll.
    EXPECT_EQ(host->Count(CallKind::Release), 1u);
    EXPECT_EQ(cache.Get(0, 0), b);
    cache.ReleaseAll();
    EXPECT_EQ(host->Outstanding(), 0u);
    for (const auto& [tile, n] : host->ReleasesByTile()) EXPECT_EQ(n, 2) << "two handles of (0,0), each once";
}

}  // namespace
}  // namespace vexaltest
