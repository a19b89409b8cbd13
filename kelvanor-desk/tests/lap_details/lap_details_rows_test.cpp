/*
 * Checks how collected laps become a titled, sorted group, which background a row gets, and how
 * text sizes and widths are obtained. Group building and background choice are tested with plain
 * values, while the text metrics need a test app with an open window, because they depend on its
 * rem size and on real text shaping. The sort order and the outing flag are passed in as
 * functions, so the tests control both.
 */
#include "kelvanor-desk/lap_details/lap_details_rows.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

LapDetailsRow row(std::uint32_t lap, double time_s, bool excluded = false) {
    return {.lap = lap, .lap_time_s = time_s, .excluded = excluded};
}

std::vector<std::uint32_t> laps_of(const LapDetailsGroup& group) {
    std::vector<std::uint32_t> out;
    for (const auto& r : group.rows)
        out.push_back(r.lap);
    return out;
}

TEST(LapDetailsRows, GroupsAreTitledCountedAndSortedStably) {
    const OutingKey outing{.index = 3, .generation = 1};
    const auto by_time = [](const LapDetailsRow& a, const LapDetailsRow& b) {
        return a.lap_time_s < b.lap_time_s;
    };
    // Only the outing with index 3 has a flag. For other outings the lookup gives nothing, and the
    // group is then expected to carry flag 0.
    const OutingFlagLookup flags = [](OutingKey key) -> std::optional<std::uint8_t> {
        if (key.index == 3)
            return 5;
        return std::nullopt;
    };
    // Laps 2 and 4 tie at 90.5 and laps 1 and 3 at 92.0, so sorting by time must give 2, 4, 1, 3.
    // Lap 2 is excluded: it keeps its place in the list but is not counted, which leaves 3 counted
    // rows out of 4.
    const std::vector<LapDetailsRow> rows = {row(1, 92.0), row(2, 90.5, true), row(3, 92.0),
                                             row(4, 90.5)};
    struct Case {
        const char* name;
        LapDetailsEntry entry;
        RowOrder order;
        // No value here means that no group may be built at all, as for an entry without rows.
        std::optional<std::vector<std::uint32_t>> laps;
        const char* title;
        std::size_t counted;
        std::uint8_t flag;
    };
    // A null order skips sorting. An entry with a default outing key is the global optimal lap,
    // whose title replaces the name given in the entry.
    const Case cases[] = {
        {"outing without laps", {"Outing 1", outing, {}}, by_time, std::nullopt, "", 0, 0},
        {"no sort keeps the collected order",
         {"Outing 1", outing, rows},
         nullptr,
         std::vector<std::uint32_t>{1, 2, 3, 4},
         "Outing 1",
         3,
         5},
        {"equal rows keep their order",
         {"Outing 1", outing, rows},
         by_time,
         std::vector<std::uint32_t>{2, 4, 1, 3},
         "Outing 1",
         3,
         5},
        {"global optimal",
         {"ignored", OutingKey{}, {row(0, 88.0)}},
         by_time,
         std::vector<std::uint32_t>{0},
         "Global Optimal",
         1,
         0},
        {"outing without lap data",
         {"Outing 2", {.index = 4, .generation = 1}, {row(1, 1)}},
         nullptr,
         std::vector<std::uint32_t>{1},
         "Outing 2",
         1,
         0},
    };
    for (const Case& c : cases) {
        std::optional<LapDetailsGroup> group = build_lap_details_group(c.entry, c.order, flags);
        ASSERT_EQ(group.has_value(), c.laps.has_value()) << c.name;
        // The check above has already confirmed that a missing group was expected, so there is
        // nothing left to compare.
        if (!group)
            continue;
        EXPECT_EQ(laps_of(*group), *c.laps) << c.name;
        EXPECT_EQ(group->title.str(), c.title) << c.name;
        EXPECT_EQ(group->counted_rows, c.counted) << c.name;
        EXPECT_EQ(group->outing_flag, c.flag) << c.name;
        EXPECT_EQ(group->outing, c.entry.outing) << c.name;
    }
}

TEST(LapDetailsRows, RowBackgroundPrefersHoverThenSelectionThenStripes) {
    namespace design = orsolt::ui::design;
    struct Case {
        bool striped, selected, hovered;
        kui::Hsla color;
    };
    // Hover wins over selection, and both hide the stripe. The stripe color shows only when
    // neither applies.
    const Case cases[] = {
        {false, false, false, kui::rgb(0x000000)},
        {true, false, false, kui::rgb(0x0E0E0E)},
        {true, true, false, design::design_color("selected")},
        {false, true, true, design::design_color("hover")},
        {true, false, true, design::design_color("hover")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lap_row_background(c.striped, c.selected, c.hovered), c.color)
            << c.striped << c.selected << c.hovered;
    EXPECT_EQ(kui::rgb(0x0E0E0E).a, 1.f);
}

// An empty root view, needed only because a window cannot be opened without one.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

TEST(LapDetailsRows, TextMetricsScaleWithTheWindowRemAndWidthsComeFromShaping) {
    namespace design = orsolt::ui::design;
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle =
        test_app.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });
    kui::Window& window = test_app.window(handle);
    const auto& l1 = design::design_type_spec(design::TypeRole::L1);
    const auto& number = design::design_type_spec(design::TypeRole::TableNumber);
    // Type sizes are given for a rem of 14, so at 14 they come out unchanged and at 16 they grow
    // by 16/14. Both the label and the number font must follow the window.
    for (float rem : {14.f, 16.f}) {
        window.set_rem_size(rem);
        LapDetailsTextMetrics m = lap_details_text_metrics(window);
        EXPECT_FLOAT_EQ(m.label_size, l1.size_px * rem / 14) << rem;
        EXPECT_FLOAT_EQ(m.number_size, number.size_px * rem / 14) << rem;
        EXPECT_FLOAT_EQ(m.label_line_height, l1.line_height_px * rem / 14) << rem;
        EXPECT_EQ(m.label_font.family.str(), l1.font_family);
        EXPECT_EQ(m.label_font.weight.value, int(l1.weight));
        EXPECT_EQ(m.number_font.family.str(), "Noto Sans Mono");
        EXPECT_EQ(m.number_font.weight.value, 400);
    }
    window.set_rem_size(16);
    EXPECT_FLOAT_EQ(lap_details_text_metrics(window).number_size, number.size_px * 16 / 14);

    const LapDetailsTextMetrics m = lap_details_text_metrics(window);
    // The count is taken before measuring, so an unchanged value afterwards shows that the empty
    // text returned 0 without adding a shaped line to the cache.
    const std::size_t cached = app.text_system().cached_line_count();
    EXPECT_EQ(measure_text_width(app, "", m.number_font, m.number_size), 0);
    EXPECT_EQ(app.text_system().cached_line_count(), cached) << "the empty text is not shaped";
    const float one = measure_text_width(app, "1:23.456", m.number_font, m.number_size);
    // The same text written twice in a monospace font must be twice as wide, with half a pixel
    // allowed for rounding.
    const float two = measure_text_width(app, "1:23.4561:23.456", m.number_font, m.number_size);
    EXPECT_GT(one, 0);
    EXPECT_NEAR(two, 2 * one, 0.5) << "a monospace number doubles with its text";
}

}  // namespace
}  // namespace kelvanor::desk
