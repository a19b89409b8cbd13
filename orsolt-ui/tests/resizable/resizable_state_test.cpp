/*
 * Drives ResizableState without a window: a test fills its `sizes` and `panels`, either directly
 * or through sync_panels, calls one operation and compares the resulting lengths. The two larger
 * tests are tables, one for moving a single panel edge and one for sharing a container among
 * panels. The boolean results are checked too, as they tell whether a call changed something.
 * `sizes` and `panels` run in parallel, so entry i of both describes the same panel and a test
 * that fills them by hand has to keep them equally long.
 */
#include "orsolt-ui/resizable/resizable_state.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

constexpr float big = panel_size_unbounded;

// A horizontal group `container` px wide whose panels were last laid out at `lengths`.
ResizableState laid_out(float container, std::vector<float> lengths,
                        std::vector<PanelSizeRange> ranges) {
    // `ranges` must have an entry for each length, since both are indexed by i. preferred_size
    // stays unset, so a value found there later was written by the code under test.
    ResizableState s;
    s.min_panel_size = 100;
    s.bounds = {{0, 0}, {container, 50}};
    float x = 0;
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        PanelSizing p;
        p.size = lengths[i];
        p.size_range = ranges[i];
        // Panels sit edge to edge along x: lengths 300 and 500 give origins 0 and 300.
        p.bounds = {{x, 0}, {lengths[i], 50}};
        x += lengths[i];
        s.panels.push_back(p);
        s.sizes.push_back(lengths[i]);
    }
    return s;
}

TEST(ResizePanel, MovesSpaceBetweenNeighboursWithinTheirRanges) {
    struct Case {
        const char* name;
        std::vector<float> lengths;
        std::vector<PanelSizeRange> ranges;
        std::size_t panel;
        float length;
        std::vector<float> expected;
    };
    // Nearly all rows trace as a gift and a taker. For {300, 200, 300} with panel 1 asked for 50,
    // the panel stops at 100 and frees 100, panel 0 gives the missing 50, and the follower ends at
    // 300 + 150 = 450. In the {120, 110, 200, 370} row 60 is still wanted after panel 2 reaches
    // 100, but the panels in front can give just 10 and 20, so the follower gains 130 and not 160.
    const PanelSizeRange any{0, big}, min100{100, big};
    const Case cases[] = {
        {"shrinking gives the follower what it lost",
         {300, 500},
         {min100, min100},
         0,
         200,
         {200, 600}},
        {"a panel stops at its minimum", {300, 500}, {min100, min100}, 0, 50, {100, 700}},
        {"growing takes from the follower", {300, 500}, {min100, min100}, 0, 450, {450, 350}},
        {"growing stops where the follower reaches its minimum",
         {300, 500},
         {min100, min100},
         0,
         750,
         {700, 100}},
        {"shrinking below the minimum takes from the panels in front, nearest first",
         {300, 200, 300},
         {min100, min100, min100},
         1,
         50,
         {250, 100, 450}},
        {"what the panels in front cannot give is not passed on",
         {120, 110, 200, 370},
         {min100, min100, min100, min100},
         2,
         40,
         {100, 100, 100, 500}},
        {"growing takes from the followers nearest first and is cut back to the group",
         {200, 200, 200},
         {min100, min100, min100},
         0,
         450,
         {400, 100, 100}},
        {"a range without bounds lets a panel shrink to nothing",
         {300, 500},
         {any, any},
         0,
         0,
         {0, 800}},
    };
    for (const Case& c : cases) {
        ResizableState s = laid_out(800, c.lengths, c.ranges);
        float total = 0;
        for (float l : c.lengths)
            total += l;
        // The container is made to match the row's own total, because the {200, 200, 200} row adds
        // up to 600 and not to the 800 passed above. There panel 0 asks for 250 more, the
        // followers can give 100 each, and it ends at 400.
        s.bounds.size.width = total;
        EXPECT_TRUE(s.resize_panel(c.panel, c.length)) << c.name;
        EXPECT_EQ(s.sizes, c.expected) << c.name;
        // A resize also records the new lengths as preferred sizes, for the neighbours as well as
        // for the panel that was moved.
        for (std::size_t j = 0; j < c.expected.size(); ++j)
            EXPECT_EQ(s.panels[j].preferred_size, c.expected[j]) << c.name;
    }
}

// Index 1 is the last panel, which has no follower to trade with, index 5 is past the end, and 300
// is the length panel 0 already has. Each call reports false and leaves the lengths as they were.
TEST(ResizePanel, ChangesNothingForTheLastPanelOrAMoveToTheCurrentLength) {
    ResizableState s = laid_out(800, {300, 500}, {{100, big}, {100, big}});
    EXPECT_FALSE(s.resize_panel(1, 200));
    EXPECT_FALSE(s.resize_panel(5, 200));
    EXPECT_FALSE(s.resize_panel(0, 300));
    EXPECT_EQ(s.sizes, (std::vector<float>{300, 500}));
}

TEST(FitToContainer, FlexiblePanelsShareTheLengthInProportionWithinTheirRanges) {
    struct Case {
        const char* name;
        std::vector<float> sizes;
        std::vector<PanelSizeRange> ranges;
        std::vector<bool> fixed;
        std::vector<float> expected;
    };
    // The container is 1200 px long in each row. In the second row a plain doubling would give the
    // first panel 200, so it is held at 150 and the other 1050 px are split 2:3 into 420 and 630.
    // Zero and negative lengths give no proportion to go by, so three such panels get 1200 / 3
    // each.
    const PanelSizeRange any{0, big};
    const Case cases[] = {
        {"in proportion", {100, 200, 300}, {any, any, any}, {false, false, false}, {200, 400, 600}},
        {"a clamped panel leaves the sharing",
         {100, 200, 300},
         {{0, 150}, any, any},
         {false, false, false},
         {150, 420, 630}},
        {"panels of no length share equally",
         {0, 0, -5},
         {any, any, any},
         {false, false, false},
         {400, 400, 400}},
        {"a fixed panel keeps its length",
         {300, 100, 100},
         {any, any, any},
         {true, false, false},
         {300, 450, 450}},
        // 300 px too many: given back 3:1, as 600 and 200 px lie above the minimums.
        {"fixed panels give back an overflow above their minimums",
         {800, 600, 100},
         {{200, big}, {400, big}, {100, big}},
         {true, true, false},
         {575, 525, 100}},
    };
    for (const Case& c : cases) {
        ResizableState s;
        s.bounds = {{0, 0}, {1200, 40}};
        for (std::size_t i = 0; i < c.sizes.size(); ++i) {
            PanelSizing p;
            p.size_range = c.ranges[i];
            p.fixed = c.fixed[i];
            // Only fixed panels get a preferred size here; flexible ones are known to the fit by
            // their entry in `sizes` alone.
            if (p.fixed)
                p.preferred_size = c.sizes[i];
            s.panels.push_back(p);
        }
        s.sizes = c.sizes;
        EXPECT_TRUE(s.fit_to_container()) << c.name;
        // Stops the test on a wrong count, as the loop below indexes by the expected length.
        ASSERT_EQ(s.sizes.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(s.sizes[i], c.expected[i]) << c.name << " panel " << i;
            EXPECT_FLOAT_EQ(*s.panels[i].size, c.expected[i]) << c.name;
        }
        // The fit has to be stable: repeated on its own result it reports no change.
        EXPECT_FALSE(s.fit_to_container()) << c.name << ": a second fit changes nothing";
    }
}

TEST(ResizableSync, OnlyALengthChangeAlongTheAxisRefits) {
    ResizableState s;
    s.min_panel_size = 100;
    // The second panel names no length and starts at min_panel_size, hence 100 beside the
    // requested 300.
    EXPECT_TRUE(s.sync_panels(kui::Axis::horizontal, {{300.f, {100, big}, false}, {}}));
    EXPECT_EQ(s.sizes, (std::vector<float>{300, 100}));
    EXPECT_TRUE(s.set_bounds({{0, 0}, {800, 100}}));
    // The sum is checked rather than the single lengths, since how the panels share is covered by
    // the FitToContainer table.
    EXPECT_FLOAT_EQ(s.sizes[0] + s.sizes[1], 800);
    EXPECT_FALSE(s.set_bounds({{0, 0}, {800, 300}})) << "a height change of a row";
    EXPECT_TRUE(s.set_bounds({{0, 0}, {400, 300}}));
    EXPECT_FLOAT_EQ(s.sizes[0] + s.sizes[1], 400);
}

// The first rem size has no earlier one to compare with, so it is merely remembered. The step from
// 14 to 16 then multiplies by 16 / 14, turning 140 into 160 and 280 into 320. A preferred size is
// scaled along with the length, and one that is absent stays absent.
TEST(ResizableSync, ARemChangeScalesEveryLengthButTheFirstDoesNot) {
    ResizableState s;
    s.sizes = {140, 280};
    s.panels = {PanelSizing{140.f, 140.f, {0, big}, {}, false},
                PanelSizing{280.f, std::nullopt, {0, big}, {}, false}};
    EXPECT_FALSE(s.sync_rem_size(14));
    EXPECT_EQ(s.sizes, (std::vector<float>{140, 280}));
    EXPECT_TRUE(s.sync_rem_size(16));
    EXPECT_FLOAT_EQ(s.sizes[0], 160);
    EXPECT_FLOAT_EQ(s.sizes[1], 320);
    EXPECT_FLOAT_EQ(*s.panels[0].preferred_size, 160);
    EXPECT_FALSE(s.panels[1].preferred_size);
}

TEST(ResizableSync, PanelsAddedAndRemovedAtTheEndKeepTheOthersRecords) {
    ResizableState s;
    s.min_panel_size = 100;
    s.sync_panels(kui::Axis::vertical, {{200.f, {0, big}, false}});
    // Differs from the requested 200 on purpose: if a later sync rebuilt the record, the length
    // would fall back to 200 instead of staying 250.
    s.sizes[0] = 250;
    EXPECT_TRUE(s.sync_panels(kui::Axis::vertical, {{200.f, {0, big}, false}, {}, {}}));
    EXPECT_EQ(s.sizes, (std::vector<float>{250, 100, 100}));
    EXPECT_TRUE(s.sync_panels(kui::Axis::vertical, {{200.f, {0, big}, false}}));
    EXPECT_EQ(s.sizes, (std::vector<float>{250}));
    EXPECT_FALSE(s.sync_panels(kui::Axis::vertical, {{200.f, {0, big}, false}}));
}

TEST(ResizableStateDeathTest, ARangeWithItsMinimumAboveItsMaximumIsABug) {
    ResizableState s = laid_out(800, {300, 500}, {{400, 200}, {100, big}});
    // The target differs from the current 300, because a move to the current length is a no-op.
    // EXPECT_DEATH runs the call in a child process and matches "BUG" against its error output.
    EXPECT_DEATH((void)s.resize_panel(0, 250), "BUG");
}

}  // namespace
}  // namespace orsolt::ui
