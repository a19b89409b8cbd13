/*
 * Checks how runs of samples are cut into stretches: one function gives each run its count, the
 * other finds the sample where a stretch starts.
 */
#include "kelvanor-desk/widgets/track_map/coloured_stretches.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace kelvanor::desk::widgets {
namespace {

TEST(ColouredStretches, ALapsRunsShareAtMost8192StretchesInProportionToTheirLength) {
    struct Case {
        const char* name;
        std::vector<std::size_t> runs;
        std::vector<std::size_t> stretches;
    };
    // A run of n samples has n - 1 steps, so a single sample yields no stretch; shares of the
    // limit still add up, 7373 + 819 = 8192.
    const Case cases[] = {
        {"a long run is capped", {20000}, {8192}},
        {"a short run takes a stretch per step", {100}, {99}},
        {"two runs share in proportion", {9000, 1000}, {7373, 819}},
        {"runs of one sample take none", {1, 50, 1}, {0, 49, 0}},
        {"nothing to cut", {}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(coloured_stretch_counts(c.runs), c.stretches) << c.name;
}

TEST(ColouredStretches, EveryRunShowsEvenWithMoreRunsThanStretches) {
    // Two samples make one step, so each run keeps one stretch although 9000 exceeds 8192.
    const std::vector<std::size_t> runs(9000, 2);
    const auto stretches = coloured_stretch_counts(runs);
    EXPECT_EQ(std::count(stretches.begin(), stretches.end(), 1U), 9000);
}

TEST(ColouredStretches, StretchesCoverTheirRunEndToEnd) {
    // 20000 samples in 8192 stretches: the first starts at the first sample, the last ends at the
    // last, and each ends where the next starts.
    EXPECT_EQ(coloured_stretch_start(0, 8192, 20000), 0U);
    EXPECT_EQ(coloured_stretch_start(8192, 8192, 20000), 19999U);
    // 19999 steps / 8192 stretches is about 2.44, giving whole sample 2.
    EXPECT_EQ(coloured_stretch_start(1, 8192, 20000), 2U);
    EXPECT_EQ(coloured_stretch_start(3, 99, 100), 3U);
}

}  // namespace
}  // namespace kelvanor::desk::widgets
