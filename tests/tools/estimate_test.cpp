// The parts of vexal-path that need no map: the time-left estimate of a steps count, and the
// hints for a mistyped option or command.
#include <gtest/gtest.h>

#include <cmath>

#include "common/Progress.h"
#include "cli/Suggest.h"

using vexalpath::Closest;
using vexalpath::CostEstimate;

namespace {

// Items of two kinds: a floor costs its weight (its distance) in milliseconds, a wall 100 ms.
std::vector<CostEstimate::Item> Items(const std::string& kinds) {
    std::vector<CostEstimate::Item> items;
    int d = 0;
    for (char k : kinds)
        items.push_back(k == 'w' ? CostEstimate::Item{1, 1.0} : CostEstimate::Item{0, double(++d % 5 + 1)});
    return items;
}
double Actual(const CostEstimate::Item& i) { return i.Kind == 1 ? 0.1 : 0.001 * i.Weight; }

TEST(CostEstimate, LearnsEachKindsCostAndPricesTheRest) {
    // Cheap floors first, then the walls: the run the even spread got wrong ("3 s left" from 26 %
    // to 63 %). Once one wall has been timed, the estimate is the time really left.
    const std::vector<CostEstimate::Item> items = Items(std::string(30, 'f') + std::string(20, 'w'));
    CostEstimate e(items, {1.0, 50.0});
    EXPECT_TRUE(std::isnan(e.SecondsLeft()));
    double floorsTime = 0, left = 0;
    for (const auto& i : items) left += Actual(i);
    for (size_t k = 0; k < 30; ++k) {
        e.Finished(Actual(items[k]));
        floorsTime += Actual(items[k]);
        left -= Actual(items[k]);
    }
    // Walls not seen yet are priced from the floors by the prior: 50 ms per unit of their cost.
    double floorWeight = 0;
    for (size_t k = 0; k < 30; ++k) floorWeight += items[k].Weight;
    EXPECT_NEAR(e.SecondsLeft(), 20 * 50.0 * floorsTime / floorWeight, 1e-12);
    e.Finished(0.1);
    left -= 0.1;
    EXPECT_NEAR(e.SecondsLeft(), left, 1e-12);
    EXPECT_NEAR(e.SecondsLeft(), 19 * 0.1, 1e-12);
    for (size_t k = 31; k < items.size(); ++k) e.Finished(0.1);
    EXPECT_EQ(e.Done(), e.Total());
    EXPECT_NEAR(e.SecondsLeft(), 0.0, 1e-12);
    e.Finished(5.0);  // past the end: ignored
    EXPECT_NEAR(e.SecondsLeft(), 0.0, 1e-12);
}

TEST(CostEstimate, WeighsFloorsByTheirWeightWhenKindsAreMixed) {
    const std::vector<CostEstimate::Item> items = Items("ffwfwffwwfffwf");
    CostEstimate e(items, {1.0, 50.0});
    double left = 0;
    for (const auto& i : items) left += Actual(i);
    for (size_t k = 0; k < items.size(); ++k) {
        e.Finished(Actual(items[k]));
        left -= Actual(items[k]);
        if (k >= 2) {  // both kinds timed
            EXPECT_NEAR(e.SecondsLeft(), left, 1e-12) << "after item " << k;
        }
    }
}

TEST(Suggest, NamesTheNearestOptionOrCommandOfASlip) {
    const std::vector<std::string> options = {"--map",   "--from", "--to",      "--z-tolerance", "--distance",
                                              "--scale", "--png",  "--touched", "--whole-map"};
    const std::vector<std::string> commands = {"find", "walk", "steps", "bench", "map"};
    const struct {
        const char* Word;
        const std::vector<std::string>* From;
        const char* Hint;
    } cases[] = {
        {"--z-tolerence", &options, "--z-tolerance"},
        {"--scael", &options, "--scale"},  // two letters swapped
        {"--wholemap", &options, "--whole-map"},
        {"--form", &options, "--from"},
        {"--xyzzy", &options, ""},  // nothing near
        {"--z", &options, ""},
        {"fnd", &commands, "find"},
        {"wlak", &commands, "walk"},
        {"stpes", &commands, "steps"},
        {"view", &commands, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Closest(c.Word, *c.From), c.Hint) << c.Word;
    EXPECT_EQ(vexalpath::EditDistance("kitten", "sitting"), 3u);
    EXPECT_EQ(vexalpath::EditDistance("", "abc"), 3u);
}

}  // namespace
