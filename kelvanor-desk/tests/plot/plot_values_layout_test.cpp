/*
 * Checks the arithmetic behind a plot's values pane without opening a window: slot and axis
 * widths, row placement on device pixels, following the active row, and the shades at the list's
 * ends. The width tests build a PlotValuesSnapshot by hand, turn it into measuring entries and
 * hand those to measure_values_layout with a fixed-width text measure, so expected widths can be
 * written as plain sums. The scroll tests need no snapshot: they fill a RowFollowInput, and where
 * a decision depends on the one before, the test passes the returned state back in itself.
 */
#include "kelvanor-desk/plot/plot_values_layout.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// No rem goes in: the size is read as the design holds it, and the callers compare it with layouts
// made at rem 14.
float role_size_at_14(design::TypeRole role) {
    return design::design_type_spec(role).size_px;
}

// Every character 10 px wide at the size of role Number (and in proportion at other sizes),
// every unit and title character 10 px too; an italic text `italic_extra` px wider.
struct FixedMeasure final : ValuesTextMeasure {
    // Added once per text, not per character: with 3 here a 60 px value becomes 63 px and a 20 px
    // unit 23 px. At zero, upright and italic tie.
    float italic_extra = 0.0F;
    float value_width(std::string_view text, float size, bool italic) const override {
        // Dividing by the Number size cancels the size when a row is measured at Number, so "123"
        // is 30 px there. At another size the width grows by the ratio of the two, which is what
        // the active row's case multiplies by.
        return 10.0F * text.size() * size / role_size_at_14(design::TypeRole::Number) +
               (italic ? italic_extra : 0.0F);
    }
    // No size comes in, so a unit has the same width in the active row as in the others.
    float unit_width(const std::string& text, bool italic) const override {
        return 10.0F * text.size() + (italic ? italic_extra : 0.0F);
    }
    float title_width(const std::string& text) const override { return 10.0F * text.size(); }
};

// The outer vector is channels and the inner one laps: {{"12", "123"}} is one slot with two laps,
// {{"1"}, {"22"}} two slots with one lap.
PlotValuesSnapshot snapshot_of(std::string title, std::vector<std::vector<std::string>> lap_values,
                               const std::string& unit) {
    PlotValuesSnapshot snapshot;
    PlotAxisValues axis{.title = std::move(title), .channels = {}};
    for (const auto& values : lap_values) {
        PlotChannelSlot slot;
        // The widest text is left unset, so these entries are measured by the value they show
        // unless a test fills it in.
        for (const auto& v : values)
            slot.laps.push_back({.value = v, .unit = unit, .colour = {}});
        axis.channels.push_back(std::move(slot));
    }
    snapshot.axes.push_back(std::move(axis));
    // The lap count comes from the first slot, so give every slot as many values as the first.
    // With no slots there are no laps.
    snapshot.laps.resize(lap_values.empty() ? 0 : lap_values[0].size());
    return snapshot;
}

// At rem 14 the paddings are 8 px and the unit gap 5 px.
TEST(PlotValuesLayout, SlotsFitTheirWidestValueAndUnitAndWideTitlesAddAGap) {
    const FixedMeasure measure;
    const auto narrow = snapshot_of("Sp", {{"12", "123"}}, "km");
    const PlotValuesLayout a = measure_values_layout(measuring_entries(narrow, {}), 14, measure);
    ASSERT_EQ(a.axes.size(), 1u);
    // "123" is the wider value, 30 px, and "km" takes 20 px; with two paddings and the unit gap
    // the slot comes to 71 px.
    EXPECT_FLOAT_EQ(a.axes[0].slot_widths[0], 8 + 30 + 5 + 20 + 8);
    EXPECT_FLOAT_EQ(a.axes[0].axis_gap, 0) << "a title narrower than its slots";
    const std::string wide_title(10, 'T');  // 100 px + 16 px of padding against 71 px of slots
    const auto wide = snapshot_of(wide_title, {{"12", "123"}}, "km");
    const PlotValuesLayout b = measure_values_layout(measuring_entries(wide, {}), 14, measure);
    // The slots keep their 71 px; the 45 px the title still lacks become the axis gap, and
    // together they give the title's 116 px.
    EXPECT_FLOAT_EQ(b.axes[0].axis_gap, 116 - 71);
    EXPECT_FLOAT_EQ(b.width, 116);
}

TEST(PlotValuesLayout, TheReportedWidthIsAtMost40Rem) {
    const FixedMeasure measure;
    // 80 characters are 800 px before padding, well past 40 * 14 = 560 px.
    const auto huge = snapshot_of("x", {{std::string(80, '1')}}, "");
    const PlotValuesLayout layout = measure_values_layout(measuring_entries(huge, {}), 14, measure);
    // The layout itself keeps its full width; the limit is applied when the width is reported.
    EXPECT_GT(layout.width, 560);
    EXPECT_FLOAT_EQ(reported_values_width(layout), 560);
}

TEST(PlotValuesLayout, RowSlotsSnapToDevicePixelsAndGiveUnitlessValuesTheWholeBox) {
    const FixedMeasure measure;
    auto snapshot = snapshot_of("S", {{"1"}, {"22"}}, "");
    // One channel without a unit and one with it put both ways of placing a value into the same
    // row.
    snapshot.axes[0].channels[1].laps[0].unit = "m";
    const PlotValuesLayout layout =
        measure_values_layout(measuring_entries(snapshot, {}), 14, measure);
    const auto placed = place_row_slots(layout, snapshot, 1.0F);
    ASSERT_EQ(placed.size(), 1u);
    ASSERT_EQ(placed[0].size(), 2u);
    EXPECT_FALSE(placed[0][0].unit_left) << "no unit: the value takes the box between paddings";
    EXPECT_FLOAT_EQ(placed[0][0].value_width, placed[0][0].slot_width - 16);
    ASSERT_TRUE(placed[0][1].unit_left);
    // Slots stand edge to edge, so the second starts where the first one ends.
    EXPECT_FLOAT_EQ(placed[0][1].slot_left, placed[0][0].slot_width);
    EXPECT_FLOAT_EQ(*placed[0][1].unit_left,
                    placed[0][1].value_left + placed[0][1].value_width + 5);
    EXPECT_FLOAT_EQ(snap_device(10.0F, 1.5F), 15.0F);  // 15 - 0.5 rounds up to 15
    // 10.4 * 1.5 is 15.6; less 0.5 that is 15.1, which rounds up to 16.
    EXPECT_FLOAT_EQ(snap_device(10.4F, 1.5F), 16.0F);
    // A negative position is held at 0 and does not become -6.
    EXPECT_FLOAT_EQ(snap_device(-3.0F, 2.0F), 0.0F);
}

// A slot reserves the widest text each lap can give, measured at the size its row is drawn at
// (the active row's is larger) and the wider of upright and italic, its unit likewise.
TEST(PlotValuesLayout, SlotsReserveEachLapsWidestTextAtItsRowsSizeUprightOrItalic) {
    const float h2_factor =
        role_size_at_14(design::TypeRole::H2) / role_size_at_14(design::TypeRole::Number);
    // With equal sizes the active row's cases would pass without showing that its larger size is
    // used.
    ASSERT_GT(h2_factor, 1.0F);
    struct Case {
        const char* what;
        std::optional<std::size_t> active_row;
        float italic_extra;
        // With row 1 active, its five characters at the larger size compete with lap 0's six at
        // the normal one. The expected width takes the greater, so the case does not depend on how
        // much larger H2 is.
        float value_width;
        float unit_width;
    };
    // Lap 0 can give "-12.50" (6 characters) but shows "1.00"; lap 1 shows "123.4", its widest.
    const Case cases[] = {
        {"no active lap: the widest text", std::nullopt, 0.0F, 60.0F, 20.0F},
        {"the active row at its larger size", 0, 0.0F, 60.0F * h2_factor, 20.0F},
        {"the other row active", 1, 0.0F, std::max(60.0F, 50.0F * h2_factor), 20.0F},
        {"italic is wider", std::nullopt, 3.0F, 63.0F, 23.0F},
    };
    for (const Case& c : cases) {
        FixedMeasure measure;
        measure.italic_extra = c.italic_extra;
        auto snapshot = snapshot_of("S", {{"1.00", "123.4"}}, "km");
        // Six characters against the four shown: measuring the shown values would give lap 1's 50
        // px where 60 px are expected.
        snapshot.axes[0].channels[0].laps[0].widest = "-12.50";
        snapshot.axes[0].channels[0].laps[1].widest = "123.4";
        const PlotValuesLayout layout =
            measure_values_layout(measuring_entries(snapshot, c.active_row), 14, measure);
        ASSERT_EQ(layout.axes.size(), 1u);
        EXPECT_FLOAT_EQ(layout.axes[0].unit_widths[0], c.unit_width) << c.what;
        EXPECT_FLOAT_EQ(layout.axes[0].slot_widths[0], 8 + c.value_width + 5 + c.unit_width + 8)
            << c.what;
    }
}

TEST(PlotValuesLayout, TheLayoutHoldsUntilWhatItMeasuredChanges) {
    const auto snapshot = snapshot_of("S", {{"1", "2"}}, "m");
    // Entries are compared by content, so two built from the same snapshot and active row must be
    // equal; that equality is what lets a layout be kept.
    EXPECT_EQ(measuring_entries(snapshot, 0), measuring_entries(snapshot, 0));
    EXPECT_NE(measuring_entries(snapshot, 0), measuring_entries(snapshot, 1)) << "active lap";
    auto wider = snapshot;
    wider.axes[0].channels[0].laps[0].value = "100000000";
    EXPECT_NE(measuring_entries(snapshot, 0), measuring_entries(wider, 0))
        << "a lap without a series is measured by its current value";
    auto ranged = snapshot;
    ranged.axes[0].channels[0].laps[0].widest = "-12.50";
    auto moved = ranged;
    moved.axes[0].channels[0].laps[0].value = "-3.25";
    EXPECT_EQ(measuring_entries(ranged, 0), measuring_entries(moved, 0))
        << "a lap with a series is measured by its widest text, whatever it shows now";
}

TEST(PlotValuesLayout, TheActiveRowIsScrolledIntoViewOnlyWhenSomethingChanged) {
    RowFollowInput in;
    // Ten rows of 20 px make 200 px of content in a 60 px viewport, so the list can scroll by up
    // to 140 px.
    in.laps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    in.row_height = 20;
    in.viewport = 60;
    in.rem = 14;
    in.active = 8;  // row 7: top 140
    const RowFollowDecision first = follow_active_row(in, std::nullopt);
    EXPECT_TRUE(first.overflows);
    ASSERT_TRUE(first.scroll_to);
    EXPECT_FLOAT_EQ(*first.scroll_to, 140 + 20 + 8 - 60) << "the row and its margin just shown";
    // The state remembers what the decision was made for; the calls below pass it back to tell a
    // change from a repeat.
    ASSERT_TRUE(first.state);

    in.offset = 0;  // the user scrolled back up
    const RowFollowDecision same = follow_active_row(in, first.state);
    EXPECT_FALSE(same.scroll_to) << "nothing changed: the user's scrolling stays";
    in.viewport = 61;
    EXPECT_FALSE(follow_active_row(in, first.state).scroll_to) << "1 px is no change";
    in.viewport = 60;
    in.active = 1;
    const RowFollowDecision other = follow_active_row(in, first.state);
    ASSERT_TRUE(other.scroll_to);
    // Row 0 starts at 0, where a margin above it would ask for a negative offset; the target stops
    // at 0.
    EXPECT_FLOAT_EQ(*other.scroll_to, 0);

    // Two rows take 40 px of the 60 px viewport. A target may be given or left out here, but if
    // there is one it has to be 0.
    RowFollowInput short_list = in;
    short_list.laps = {1, 2};
    const RowFollowDecision fits = follow_active_row(short_list, std::nullopt);
    EXPECT_FALSE(fits.overflows);
    EXPECT_FLOAT_EQ(fits.scroll_to.value_or(0), 0);
    RowFollowInput none = in;
    none.laps.clear();
    EXPECT_FALSE(follow_active_row(none, first.state).state) << "no rows clear the state";
}

// The shades lie over the list's ends only while rows are scrolled out there, each at most the
// follow margin high; half a pixel, or no more than the rows' text inset, draws none.
TEST(PlotValuesLayout, ShadesCoverTheEndsWhereRowsAreScrolledOut) {
    RowFollowInput in;
    in.laps = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    in.row_height = 20;
    in.viewport = 60;
    in.rem = 14;  // margin min(8, (60 - 20) / 2) = 8
    in.text_inset = 2;
    const float content = 200;
    // Each expected shade is the height scrolled out at that end, capped at the margin of 8: at
    // offset 135 there remain 200 - 60 - 135 = 5 px below, while the 135 px above are cut to 8.
    const struct {
        const char* name;
        float offset;
        float top;
        float bottom;
    } cases[] = {
        {"at the top", 0, 0, 8},
        {"scrolled less than the margin", 5, 5, 8},
        {"in the middle", 70, 8, 8},
        {"less than the margin from the end", 135, 8, 5},
        {"at the end", 140, 8, 0},
        {"within the text inset", 1.5F, 0, 8},
        {"by half a pixel less", 0.4F, 0, 8},
    };
    for (const auto& c : cases) {
        in.offset = c.offset;
        const ScrollShades shades = scroll_shades(in, content);
        EXPECT_FLOAT_EQ(shades.top, c.top) << c.name;
        EXPECT_FLOAT_EQ(shades.bottom, c.bottom) << c.name;
    }
    in.viewport = 30;  // margin min(8, (30 - 20) / 2) = 5
    // Far more than the margin is scrolled out at the top, so the margin alone decides the shade's
    // height.
    in.offset = 50;
    EXPECT_FLOAT_EQ(scroll_shades(in, content).top, 5) << "a short viewport narrows the margin";
}

}  // namespace
}  // namespace kelvanor::desk
