#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "kelvanor-desk-model/state/axis_sections.hpp"
#include "kelvanor-desk-model/state/scatter_axis_rows.hpp"
#include "kelvanor-desk-model/state/trace_reload_forward.hpp"

namespace kelvanor::desk {
namespace {

struct PlotTrace {
    bool shown = true;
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

    const std::vector<double> no_value_first[] = {{}, {7.0}};
    const std::vector<int> traces{0, 1};
    const std::function<bool(const int&)> all = [](const int&) { return true; };
    const std::function<std::optional<std::vector<double>>(const int&, ValuesPosition)> at =
        [&](const int& trace, ValuesPosition position) -> std::optional<std::vector<double>> {
        if (no_value_first[trace].empty())
            return std::nullopt;
        return std::vector<double>{no_value_first[trace][0] + position.x};
    };
    EXPECT_FALSE(axis_values_section("Speed", traces, all, *cursor, at))
        << "later traces' values do not show without the first trace's";
    const std::vector<int> second_only{1};
    const auto section = axis_values_section("Speed", second_only, all, *cursor, at);
    ASSERT_TRUE(section);
    EXPECT_EQ(section->entries, (std::vector<double>{16.0}));
}

TEST(TraceReloadForward, TheCurrentResultGoesAlongOnlyWhenKept) {
    const TraceReloadKey key{.lap = 3, .second_lap = 8, .values = {1, 2}};
    const auto current = std::make_shared<const int>(42);
    std::optional<TraceReloadKey> seen;
    const std::function<long(TraceReloadKey, std::shared_ptr<const int>)> reload =
        [&](TraceReloadKey k, std::shared_ptr<const int> kept) {
            seen = k;
            return kept ? current.use_count() : 0L;
        };
    EXPECT_EQ(forward_trace_reload(key, true, current, reload), 2L)
        << "a new handle of the shared result";
    EXPECT_EQ(seen, key);
    EXPECT_EQ(forward_trace_reload(key, false, current, reload), 0L);
}

TEST(ScatterAxisRows, AxesPastTheCurrentTracesGetNewTraces) {
    const std::vector<std::string> axes{"Speed", "Throttle", "Brake"};
    std::vector<NewScatterTrace> made;
    const std::function<std::string(const NewScatterTrace&)> make = [&](const NewScatterTrace& c) {
        made.push_back(c);
        return std::string("new");
    };
    const auto rows = build_scatter_axis_rows<std::string, std::string, std::vector<int>>(
        axes, {"first", "second"}, make);
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[0].trace, "first");
    EXPECT_EQ(rows[1].trace, "second");
    EXPECT_EQ(rows[2].trace, "new");
    EXPECT_EQ(rows[2].setting, "Brake");
    EXPECT_TRUE(rows[2].caches[0].empty() && rows[2].caches[1].empty());
    ASSERT_EQ(made.size(), 1U);
    EXPECT_EQ(made[0].point_radius, 1.5F);
    EXPECT_FALSE(made[0].id.is_nil());
    EXPECT_EQ((made[0].id.bytes[6] >> 4), 4) << "a version 4 identity";
    using Rows = std::vector<ScatterAxisRow<std::string, std::string, std::vector<int>>>;
    const Rows none =
        build_scatter_axis_rows<std::string, std::string, std::vector<int>>({}, {"kept"}, make);
    EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace kelvanor::desk
