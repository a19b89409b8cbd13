/*
 * Tests how an axis section is built from a list of traces, and which position its values are read
 * at. The callers pass in a filter for shown traces and a function giving a trace's entries; the
 * section joins those entries in trace order and is absent when the first shown trace gives none.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kelvanor-desk-model/state/axis_sections.hpp"

namespace kelvanor::desk {
namespace {

struct PlotTrace {
    bool shown = true;
    // Both nullopt and an empty list occur in the cases below; either one from the first trace
    // means no section.
    std::optional<std::vector<std::string>> entries;
};

TEST(AxisSections, SectionsGatherShownTracesUntilOneHasNothing) {
    const std::function<bool(const PlotTrace&)> shown = [](const PlotTrace& t) { return t.shown; };
    const TraceEntries<PlotTrace, std::string> legend = [](const PlotTrace& t) {
        return t.entries;
    };
    using Rows = std::vector<std::string>;
    struct Case {
        const char* what;
        std::vector<PlotTrace> traces;
        std::optional<Rows> expected;
    };
    // Hidden traces are skipped without ending the section, so "x" is left out and "b" and "c"
    // still follow "a". A shown trace without entries does end it, so the "b" after nullopt is
    // dropped.
    const Case cases[] = {
        {"every shown trace in order",
         {{true, Rows{"a"}}, {false, Rows{"x"}}, {true, Rows{"b", "c"}}},
         Rows{"a", "b", "c"}},
        {"a trace with nothing ends the section",
         {{true, Rows{"a"}}, {true, std::nullopt}, {true, Rows{"b"}}},
         Rows{"a"}},
        {"nothing from the first trace", {{true, Rows{}}, {true, Rows{"b"}}}, std::nullopt},
        {"no traces", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto section = axis_legend_section("Speed", c.traces, shown, legend);
        // Must stop the test on a mismatch, since the expected rows are dereferenced below
        // whenever a section exists.
        ASSERT_EQ(section.has_value(), c.expected.has_value()) << c.what;
        if (section) {
            EXPECT_EQ(section->entries, *c.expected) << c.what;
            EXPECT_EQ(section->name, "Speed");
        }
    }
}

TEST(AxisSections, ValuesAreReadUnderThePointerElseAtTheCursor) {
    EXPECT_FALSE(values_position(std::nullopt, std::nullopt));
    const auto hover = values_position(5.0, 9.0);
    ASSERT_TRUE(hover);
    EXPECT_TRUE(hover->hovering);
    EXPECT_EQ(hover->x, 5.0);
    const auto cursor = values_position(std::nullopt, 9.0);
    ASSERT_TRUE(cursor);
    EXPECT_FALSE(cursor->hovering);

    // Indexed by trace number: trace 0 has no value, trace 1 has 7.0.
    const std::vector<double> no_value_first[] = {{}, {7.0}};
    const std::vector<int> traces{0, 1};
    const std::function<bool(const int&)> all = [](const int&) { return true; };
    const std::function<std::optional<std::vector<double>>(const int&, ValuesPosition)> at =
        [&](const int& trace, ValuesPosition position) -> std::optional<std::vector<double>> {
        if (no_value_first[trace].empty())
            return std::nullopt;
        // Adding the position shows which one was passed in: trace 1 at the cursor gives 7.0 + 9.0
        // = 16.0.
        return std::vector<double>{no_value_first[trace][0] + position.x};
    };
    EXPECT_FALSE(axis_values_section("Speed", traces, all, *cursor, at))
        << "later traces' values do not show without the first trace's";
    const std::vector<int> second_only{1};
    const auto section = axis_values_section("Speed", second_only, all, *cursor, at);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->entries, (std::vector<double>{16.0}));
}

}  // namespace
}  // namespace kelvanor::desk
