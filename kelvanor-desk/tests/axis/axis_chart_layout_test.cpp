/*
 * Checks the pure geometry of axis labels and reference tags, with no window involved. Positions
 * go in as pixels along the axis with a measured text width, and rectangles come out to compare
 * with hand-computed ones. A tag or label that finds no room is refused rather than squeezed in.
 * Labels also depend on order: an accepted rectangle joins the occupied list and blocks later
 * ones.
 */
#include "kelvanor-desk/axis/axis_chart_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace kelvanor::desk::axis {
namespace {

// At a rem of 14: gap 2, tag padding 4 by 1, label height 14, so a tag is 16 high.
const AxisChartMetrics metrics{.rem = 14, .line_height = 14};
// The plot starts at the origin, so expected coordinates read directly as distances from its left
// and top edges.
const kui::Bounds plot{{0, 0}, {200, 100}};

// Dereferences the result unchecked, so callers must pass a position whose tag fits. The text
// width is fixed at 20, which makes the tag 20 + 2 * 4 = 28 wide.
kui::Bounds vertical_tag(float p) {
    return *reference_tag_bounds(AxisOrientation::Vertical, p, 20, plot, metrics);
}

TEST(AxisChartLayout, VerticalTagsSitAtTheRightEdgePinnedInsideThePlot) {
    // The tag is centred on the position, 50 - 16 / 2 = 42, and ends at 168 + 28 = 196, 4 short of
    // the plot's right edge.
    EXPECT_EQ(vertical_tag(50), (kui::Bounds{{168, 42}, {28, 16}}));
    EXPECT_EQ(vertical_tag(3).top(), 0) << "pinned to the top";
    EXPECT_EQ(vertical_tag(99).bottom(), 100) << "pinned to the bottom";

    // One pixel lower than the 16 a tag needs, so pinning cannot help and no tag is returned.
    const kui::Bounds low_plot{{0, 0}, {200, 15}};
    EXPECT_FALSE(reference_tag_bounds(AxisOrientation::Vertical, 5, 20, low_plot, metrics));
}

TEST(AxisChartLayout, TagsCloserThanTheGapCrowdEachOther) {
    const kui::Bounds first = vertical_tag(50);  // 42 to 58
    // The tag at 68 starts at 60, 2 below the first one's bottom at 58; at 67 it starts at 59 and
    // is too close.
    EXPECT_FALSE(crowds(vertical_tag(68), first, metrics.gap())) << "exactly the gap apart";
    EXPECT_TRUE(crowds(vertical_tag(67), first, metrics.gap()));
}

TEST(AxisChartLayout, HorizontalTagsTurnLeftAtTheRightEdge) {
    EXPECT_EQ(*reference_tag_bounds(AxisOrientation::Horizontal, 50, 20, plot, metrics),
              (kui::Bounds{{52, 4}, {28, 16}}));
    // To the right it would span 192 to 220, past the plot's edge at 200, so it flips to end one
    // gap before the tick: 190 - 2 - 28 = 160.
    EXPECT_EQ(reference_tag_bounds(AxisOrientation::Horizontal, 190, 20, plot, metrics)->left(),
              160);
    EXPECT_FALSE(reference_tag_bounds(AxisOrientation::Horizontal, 10, 200, plot, metrics))
        << "no room on either side";
}

TEST(AxisChartLayout, LabelsGoBesideTheirTickOnTheirSide) {
    const kui::Bounds outer{{-50, 0}, {250, 130}};
    struct Case {
        const char* name;
        AxisOrientation orientation;
        float p;
        AxisLabelSide side;
        kui::Bounds clip;
        kui::Bounds expected;
    };
    // The text is 30 wide and 14 high. On a vertical axis it keeps 1 pixel from the tick: at 50 it
    // ends at 49, while at 5 it would start at -10 and so goes below, at 6. The stacked label ends
    // at 200 - 38 - 4 = 158. On a horizontal axis it stands 3 pixels from the tick, so at 190 the
    // flipped label ends at 187.
    const Case cases[] = {
        {"leading inside, above the tick",
         AxisOrientation::Vertical,
         50,
         {},
         plot,
         {{4, 35}, {30, 14}}},
        {"leading inside, below the tick at the top",
         AxisOrientation::Vertical,
         5,
         {},
         plot,
         {{4, 6}, {30, 14}}},
        {"outside, right-aligned left of the plot",
         AxisOrientation::Vertical,
         50,
         {.outside = true},
         outer,
         {{-34, 35}, {30, 14}}},
        {"stacked, moved left by the columns to its right",
         AxisOrientation::Vertical,
         50,
         {.stack_offset = 38, .stacked = true},
         plot,
         {{128, 35}, {30, 14}}},
        {"horizontal, right of the tick above the bottom",
         AxisOrientation::Horizontal,
         50,
         {},
         plot,
         {{53, 85}, {30, 14}}},
        {"horizontal, left of the tick at the right edge",
         AxisOrientation::Horizontal,
         190,
         {},
         plot,
         {{157, 85}, {30, 14}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(axis_label_rect(c.orientation, c.p, 30, c.side, plot, c.clip, metrics),
                  c.expected)
            << c.name;
}

TEST(AxisChartLayout, LabelsYieldToWhatWasPlacedBeforeAndStayInsideTheClip) {
    // The list starts with one tag, spanning 0 to 20 vertically. A label at 21 leaves less than
    // the gap of 2, one at 22 exactly meets it.
    std::vector<kui::Bounds> occupied{{{0, 0}, {50, 20}}};
    EXPECT_FALSE(place_axis_label({{10, 21}, {30, 14}}, plot, occupied, 2)) << "crowds the tag";
    EXPECT_TRUE(place_axis_label({{10, 22}, {30, 14}}, plot, occupied, 2));
    // Only the accepted label was appended; the refused one left the list as it was.
    EXPECT_EQ(occupied.size(), 2U);
    EXPECT_FALSE(place_axis_label({{10, 30}, {30, 14}}, plot, occupied, 2))
        << "crowds the label just accepted";
    EXPECT_FALSE(place_axis_label({{180, 50}, {30, 14}}, plot, occupied, 2)) << "past the clip";
}

TEST(AxisChartLayout, OnlyFiniteValuesInRangeAreDrawn) {
    AxisChart chart;
    chart.scale = {.domain_start = 0, .domain_end = 100};
    // A value past the end by rounding error still counts as in range, but 100.001 is beyond that
    // slack.
    EXPECT_TRUE(reference_value_drawable(chart, 100 + 1e-8));
    EXPECT_FALSE(reference_value_drawable(chart, 100.001));
    EXPECT_FALSE(reference_value_drawable(chart, std::nan("")));
    chart.logarithmic_ticks = true;
    // The domain reaches below zero so that 0 lies inside it, which leaves the logarithmic rule as
    // the reason for the refusal.
    chart.scale = {.domain_start = -1, .domain_end = 100};
    EXPECT_FALSE(reference_value_drawable(chart, 0)) << "not above zero on a logarithmic axis";
}

}  // namespace
}  // namespace kelvanor::desk::axis
