#include "kelvanor-desk/widgets/table_columns.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
using application::records::widgets::AggregationKind;
using application::records::widgets::PerformanceDirection;

ss::SavedAggregation script(const char* name, const char* source) {
    ss::ScriptedAggregation aggregation;
    aggregation.name = name;
    aggregation.source = source;
    return {aggregation};
}

TEST(TableColumns, RepeatedAggregationsAreDropped) {
    const std::vector<ss::SavedAggregation> aggregations{
        {AggregationKind::mean},    {AggregationKind::max},     {AggregationKind::mean},
        script("Grip", "return 1"), script("Grip", "return 1"), script("Grip", "return 2")};
    const auto kept = dedupe_aggregations(aggregations);
    ASSERT_EQ(kept.size(), 4U);
    EXPECT_EQ(std::get<AggregationKind>(kept[0].value), AggregationKind::mean);
    EXPECT_EQ(std::get<AggregationKind>(kept[1].value), AggregationKind::max);
    EXPECT_EQ(std::get<ss::ScriptedAggregation>(kept[2].value).source, "return 1");
    EXPECT_EQ(std::get<ss::ScriptedAggregation>(kept[3].value).source, "return 2");
}

TEST(TableColumns, ColumnObjectsPairTheShortestOfTheirLists) {
    const application::records::plot::PersistedTelemetryPlotChannel channels[3] = {};
    const TableColumnSettings settings[] = {{std::nullopt, PerformanceDirection::higher},
                                            {"Top", std::nullopt}};
    const std::vector<ss::SavedAggregation> aggregations[] = {{{AggregationKind::max}}, {}, {}};
    const auto columns = table_column_objects(channels, settings, aggregations);
    ASSERT_EQ(columns.size(), 2U);
    std::vector<std::string> keys;
    for (const auto& [key, value] : columns[0].items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"channel", "name", "aggregations", "better"}));
    EXPECT_TRUE(columns[0]["name"].is_null());
    EXPECT_EQ(columns[0]["better"], "higher");
    EXPECT_EQ(columns[0]["aggregations"], application::Json::array({"max"}));
    EXPECT_EQ(columns[1]["name"], "Top");
    EXPECT_TRUE(columns[1]["better"].is_null());
    EXPECT_TRUE(columns[0]["channel"].is_object());
}

}  // namespace
}  // namespace kelvanor::desk
