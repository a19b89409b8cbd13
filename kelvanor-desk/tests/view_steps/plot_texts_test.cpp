#include "kelvanor-desk/plot/range_change_texts.hpp"
#include "kelvanor-desk/widgets/track_map/discontinuity_flags.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <limits>
#include <map>

namespace kelvanor::desk {
namespace {

TEST(RangeChangeText, SignDecimalsAndUnitSpacing) {
    struct Case {
        RangeChangeInput input;
        const char* text;
    };
    // The change is the second value minus the first, so 1.0 to 2.25 gives +1.25. A space precedes
    // the unit except for the percent sign. Going from 0.0 to -0.0 yields negative zero, which
    // must still print with a plus. A missing value, or either flag being false, gives a bare
    // dash.
    const Case cases[] = {
        {{1.0, 2.25, true, true, 2, "km/h"}, "+1.25 km/h"},
        {{1.0, 0.6, true, true, 1, "bar"}, "-0.4 bar"},
        {{3.0, 15.0, true, true, 1, "%"}, "+12.0%"},
        {{2.0, 2.0, true, true, 2, ""}, "+0.00"},
        {{0.0, -0.0, true, true, 2, ""}, "+0.00"},
        {{std::nullopt, 2.0, true, true, 2, ""}, "-"},
        {{1.0, 2.0, false, true, 2, ""}, "-"},
        {{1.0, 2.0, true, false, 2, ""}, "-"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(range_change_text(c.input), c.text);
}

TEST(RangeChangeText, TheLongestLabelIsTheLastOfTheLongest) {
    const auto format = [](double v) { return fmt::format("{:.1f}", v); };
    const double same_length[] = {1.0, 2.0, 3.0};
    // Each text is as long as the starting label, so a tie replaces the label and the last one
    // remains.
    EXPECT_EQ(longest_value_label({3, "0.0"}, same_length, format), (CountedLabel{3, "3.0"}));
    const double longer[] = {-12.5, 1.0};
    // With five characters "-12.5" beats the starting three, and the shorter "1.0" after it cannot
    // take its place.
    EXPECT_EQ(longest_value_label({3, "0.0"}, longer, format), (CountedLabel{5, "-12.5"}));
    // A range entirely above 3 clamps both probes to its minimum.
    EXPECT_EQ(value_label_candidates(5, 9), (std::vector<double>{9, 5, 5}));
    EXPECT_EQ(value_label_candidates(-10, 10),
              (std::vector<double>{10, -widest_label_probe, widest_label_probe}));
}

TEST(RangeChangeText, PaneColumnsReserveTheirWidestCellUprightOrItalic) {
    const PaneTextMeasure measure = [](std::string_view text, float size, bool italic) {
        return static_cast<float>(text.size()) * size + (italic ? 1.0F : 0.0F);
    };
    // Column 1 has no cell in the marked row, so "123" at size 2 plus 1 for italic gives 7. Its
    // own extra width is 0, which drops the gap as well, and padding on both sides adds 8.
    const ValuesPaneColumn columns[] = {{{{"12", 0}, {"1", 1}}, 10.0F}, {{{"123", 0}}, 0.0F}};
    const ValuesPaneSizes sizes{.normal_size = 2, .marked_size = 5, .unit_gap = 3, .padding = 4};
    // Column 0: row 1 is marked, so "1" at 5 (+1 italic) = 6 beats "12" at 2 (+1) = 5.
    EXPECT_EQ(values_pane_column_widths(columns, 1, sizes, measure),
              (std::vector<float>{10 + 6 + 3 + 8, 0 + 7 + 0 + 8}));
}

TEST(DiscontinuityFlags, GapsWithinAFileAndDiscontinuitiesAtThePoint) {
    // Only the addresses matter here; they serve as two distinct file identities.
    const int files[2] = {};
    const void* a = &files[0];
    const void* b = &files[1];
    const std::map<std::size_t, PathPointSample> samples{
        {0, {a, 10}},   {1, {a, 11}}, {2, {a, 15}},
        {3, {a, 10.5}}, {4, {a, -1}}, {5, {a, std::numeric_limits<double>::infinity()}},
        {6, {a, 12}},   {7, {b, 3}},  {8, {b, 4}}};
    const PathPointLookup lookup = [&](std::size_t key) -> std::optional<PathPointSample> {
        const auto found = samples.find(key);
        return found == samples.end() ? std::nullopt : std::optional(found->second);
    };
    int asked = 0;
    const FileDiscontinuities discontinuities = [&](const void* file) {
        ++asked;
        return file == a ? std::vector<std::uint64_t>{11, 12} : std::vector<std::uint64_t>{4};
    };
    DiscontinuityCache cache;
    PathGapState gap;
    // Key 1 meets the discontinuity at 11, and key 2 jumps from 11 to 15. Keys 6 and 8 meet those
    // at 12 and 4. Key 7 enters the other file, where the change of position is no gap. The points
    // at 10.5, -1 and infinity, and key 99 with no sample, give false.
    const std::size_t keys[] = {0, 1, 2, 3, 4, 5, 99, 6, 7, 8};
    EXPECT_EQ(
        discontinuity_flags(keys, lookup, discontinuities, cache, gap),
        (std::vector<bool>{false, true, true, false, false, false, false, true, false, true}));
    EXPECT_EQ(asked, 2);  // once per file
    EXPECT_EQ(gap.file, b);
    EXPECT_EQ(gap.previous, 4U);
}

}  // namespace
}  // namespace kelvanor::desk
