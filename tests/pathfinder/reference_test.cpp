// The search against the plain reference: same results and the very same sequence of host
// calls and releases, on random maps with walls, holes, bridges, stairs and odd heights.
#include <random>

#include "Fixture.h"
#include "Reference.h"

using namespace VexalPathfinderDll;

namespace vexaltest {
namespace {

// Draws each tile uniformly from the alphabet, so repeating a character raises its share:
// "......#" makes one tile in seven a wall. The alphabet must not be empty, because the upper
// bound is size() - 1. Tiles are drawn row by row from the caller's generator, so each map also
// depends on what was drawn before it.
std::vector<std::string> RandomMap(std::mt19937& rng, int w, int h, const std::string& alphabet) {
    std::vector<std::string> rows(static_cast<size_t>(h), std::string(static_cast<size_t>(w), '.'));
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (auto& row : rows)
        for (auto& ch : row) ch = alphabet[pick(rng)];
    return rows;
}

// Holds the pathfinder and the plain reference to the same inputs. The override sets here mirror
// what was given to pf, and the reference receives copies of them, so overrides must go through
// Block and Open and be cleared on both sides together.
class ReferenceTest : public PathfinderTest {
   protected:
    // Runs the same query through both and compares everything the host sees.
    void Compare(int sx, int sy, int sz, int tx, int ty, int tz, int distance, int zTolerance, uint8_t stepFlag,
                 uint8_t turnFlag) {
        SCOPED_TRACE("from (" + std::to_string(sx) + "," + std::to_string(sy) + "," + std::to_string(sz) + ") to (" +
                     std::to_string(tx) + "," + std::to_string(ty) + "," + std::to_string(tz) + ")");
        host->ClearCalls();
        const Path mine = Find(sx, sy, sz, tx, ty, tz, distance, zTolerance, stepFlag, turnFlag);
        // A copy is needed because the same host logs the reference's calls next, after being
        // cleared.
        const std::vector<Call> mineCalls = host->calls;
        host->ClearCalls();
        ReferenceSearch ref;
        // The reference asks through the probe's own callbacks, so both searches get their answers
        // from one host and land in one log.
        ref.tileData = Inside().Probe().GetTileDataCallback();
        ref.sourceZ = Inside().Probe().GetSourceZCallback();
        ref.targetZ = Inside().Probe().GetTargetZCallback();
        ref.blocked = blocked;
        ref.walkable = walkable;
        const auto expected = ref.FindPath(sx, sy, sz, tx, ty, tz, distance, zTolerance, stepFlag, turnFlag);
        ASSERT_EQ(mine.status, expected.status);
        ASSERT_EQ(Describe(mine.points), Describe(expected.points));
        // The common prefix is compared before the lengths, so a failure names the first call that
        // differs instead of just two sizes.
        for (size_t i = 0; i < std::min(mineCalls.size(), host->calls.size()); ++i) {
            ASSERT_EQ(mineCalls[i], host->calls[i])
                << "call " << i << ": " << mineCalls[i].ToString() << " vs " << host->calls[i].ToString();
        }
        ASSERT_EQ(mineCalls.size(), host->calls.size());
        ++compared;
        if (mine.status > 0) ++found;
    }
    // The mirror keeps a tile in one set at most, with the latest call winning: a tile that is
    // blocked and later opened ends up walkable only.
    void Block(int x, int y) {
        pf->AddBlockedTile(x, y, 1 << 30);
        blocked.insert({x, y});
        walkable.erase({x, y});
    }
    void Open(int x, int y) {
        pf->AddWalkableTile(x, y, 1 << 30);
        walkable.insert({x, y});
        blocked.erase({x, y});
    }
    std::set<std::pair<int, int>> blocked, walkable;
    int compared = 0, found = 0;
};

TEST_F(ReferenceTest, RandomMapsWithFloorsHolesAndOverridesMatchCallForCall) {
    std::mt19937 rng(20261222);
    const std::string alphabets[] = {"......#", "....##= U", "..1234##  ==UU", ".#"};
    // The alphabet repeats every 4 rounds and outsideHasData every 3, so 24 rounds cover each
    // pairing twice. Overrides are added on odd rounds, which means with the second and fourth
    // alphabets.
    for (int round = 0; round < 24; ++round) {
        const std::string& alphabet = alphabets[round % 4];
        const int ox = 200, oy = 300;
        UseMap(RandomMap(rng, 30, 24, alphabet), ox, oy);
        host->outsideHasData = round % 3 != 0;
        blocked.clear();
        walkable.clear();
        pf->ClearBlockedTiles();
        pf->ClearWalkableTiles();
        std::uniform_int_distribution<int> px(ox, ox + 29), py(oy, oy + 23), pz(0, 2), flag(0, 1), dist(0, 2);
        if (round % 2) {
            for (int i = 0; i < 15; ++i) Block(px(rng), py(rng));
            for (int i = 0; i < 15; ++i) Open(px(rng), py(rng));
        }
        for (int q = 0; q < 4; ++q) {
            const int sx = px(rng), sy = py(rng), tx = px(rng), ty = py(rng);
            const int zs = pz(rng) * 5, zt = pz(rng) * 5;
            Compare(sx, sy, zs, tx, ty, zt, dist(rng), zt == 0 ? 0 : 10, static_cast<uint8_t>(flag(rng)),
                    static_cast<uint8_t>(flag(rng)));
            // An ASSERT inside Compare leaves only Compare, so the test has to stop itself.
            if (HasFatalFailure()) return;
        }
    }
    // Two searches that both fail agree too easily. With 96 comparisons, at least 25 must have
    // found a path.
    EXPECT_GT(found, compared / 4) << "the maps should not be all walls";
}

TEST_F(ReferenceTest, HeightsFromAWildHostMatchCallForCall) {
    // Heights that depend on the way in, values past 8 bits, and -128 spread around: the node
    // layers, the blocked marks at the walker's height and the pre-test all get exercised.
    std::mt19937 rng(7);
    for (int round = 0; round < 12; ++round) {
        UseMap({});
        // One salt is drawn per round, before Compare, so both searches face the same override; a
        // new draw between them would make the logs differ for no real reason.
        const uint32_t salt = rng();
        host->targetOverride = vexaltest::WildHeights(salt, true);
        Compare(1000, 1000, 0, 1000 + round - 6, 1008, 0, round % 3, 2, 0, static_cast<uint8_t>(round & 1));
        if (HasFatalFailure()) return;
    }
}

TEST_F(ReferenceTest, FarSearchesOnTheLargeGridMatch) {
    std::mt19937 rng(99);
    UseMap(RandomMap(rng, 60, 40, "......##"), 1500, 1500);
    // The endpoints lie 400 tiles apart and outside the random field, which covers x 1500 to 1559.
    // The second search runs the other way with both cost flags on.
    Compare(1490, 1510, 0, 1890, 1520, 0, 1, 0, 0, 0);
    Compare(1890, 1520, 0, 1490, 1510, 0, 0, 0, 1, 1);
}

TEST_F(ReferenceTest, SearchesAtTheEdgesOfTheMapMatch) {
    UseMap({".#..", "..#.", "...."}, 0, 0);
    Compare(0, 0, 0, 3, 0, 0, 0, 0, 0, 0);
    Compare(3, 2, 0, 0, 1, 0, 0, 0, 0, 0);
    // The map's last column and row are 65535, the largest 16-bit coordinate, so a neighbour
    // beyond them has no valid position. The map at (0,0) does the same for the low end.
    UseMap({"....", ".#..", "...."}, 65532, 65533);
    Compare(65535, 65535, 0, 65532, 65533, 0, 0, 0, 0, 0);
}

TEST_F(ReferenceTest, RepeatedAndAlternatingSearchesStayIdentical) {
    // Near, far, near again: what one search leaves behind must not show in the next.
    std::mt19937 rng(5);
    UseMap(RandomMap(rng, 40, 40, ".....#=U1 "), 100, 100);
    // The second pass starts its first near search from the state left by a far one and another
    // near one, which the first pass cannot show.
    for (int i = 0; i < 2; ++i) {
        Compare(100, 100, 0, 139, 139, 0, 0, 0, 0, 0);
        Compare(100, 100, 0, 700, 139, 0, 0, 0, 0, 0);
        Compare(101, 139, 0, 139, 101, 10, 0, 0, 0, 0);
    }
}

}  // namespace
}  // namespace vexaltest
