#include "kelvanor-desk/widgets/table_cursor_cells.hpp"
#include "kelvanor-desk/lap_details/restored_metrics.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

using application::records::widgets::AggregationKind;

TEST(TableCursorCells, OnlyAggregationsOtherThanCurrentNeedLapSeries) {
    EXPECT_FALSE(needs_per_lap_series({}));
    EXPECT_FALSE(needs_per_lap_series({{AggregationKind::current}}));
    EXPECT_TRUE(needs_per_lap_series({{AggregationKind::current}, {AggregationKind::max}}));
}

TEST(TableCursorCells, CurrentEntriesShowTheCursorValueAndOthersWait) {
    const TableCursorChannel channels[] = {
        {{{AggregationKind::max}, {AggregationKind::current}, {AggregationKind::current}},
         12.5,
         "12.50"},
        {{{AggregationKind::current}}, std::nullopt, "-"},
        {{{AggregationKind::mean}}, 3.0, "3.00"}};
    EXPECT_EQ(table_cursor_cells(channels), (std::vector<TableCell>{{"-", std::nullopt},
                                                                    {"12.50", 12.5},
                                                                    {"12.50", 12.5},
                                                                    {"-", std::nullopt},
                                                                    {"-", std::nullopt}}));
}

TEST(RestoredMetrics, CurrentBecomesMaxAndKnownScriptsTakeTheRegistryEntry) {
    const RegistryAggregation registry =
        [](const std::string& name) -> std::optional<ScriptAggregation> {
        if (name == "Grip")
            return ScriptAggregation{"grip.luau", "Grip", application::Json{{"k", 2}}};
        return std::nullopt;
    };
    using A = BuiltinAggregation;
    EXPECT_EQ(restored_metric_aggregation(A::current, registry), AggregationSetting(A::max));
    EXPECT_EQ(restored_metric_aggregation(A::mean, registry), AggregationSetting(A::mean));
    const ScriptAggregation stored{"old/grip.luau", "Grip", application::Json::object()};
    EXPECT_EQ(std::get<ScriptAggregation>(restored_metric_aggregation(stored, registry)).script,
              "grip.luau");
    const ScriptAggregation gone{"gone.luau", "Gone", application::Json::object()};
    EXPECT_EQ(restored_metric_aggregation(gone, registry), AggregationSetting(gone));
}

}  // namespace
}  // namespace kelvanor::desk
