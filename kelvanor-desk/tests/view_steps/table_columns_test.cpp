/*
 * Checks that a table's list of aggregations loses its repeats while the first of each keeps its
 * place. Built-in kinds and scripts go through the same list.
 */
#include "kelvanor-desk/widgets/table_columns.hpp"

#include <gtest/gtest.h>

#include "support/saved_script.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
using application::records::widgets::AggregationKind;

ss::SavedAggregation script(const char* name, const char* source) {
    return {testing::saved_script({.name = name, .source = source})};
}

TEST(TableColumns, RepeatedAggregationsAreDropped) {
    // Six entries become four: the second mean and the second "return 1" script go. The last
    // script shares the name Grip but has another source, so it counts as a different aggregation
    // and stays.
    const std::vector<ss::SavedAggregation> aggregations{
        {AggregationKind::mean},    {AggregationKind::max},     {AggregationKind::mean},
        script("Grip", "return 1"), script("Grip", "return 1"), script("Grip", "return 2")};
    const auto kept = dedupe_aggregations(aggregations);
    ASSERT_EQ(kept.size(), 4U);
    EXPECT_EQ(std::get<AggregationKind>(kept[0].value), AggregationKind::mean);
    EXPECT_EQ(std::get<AggregationKind>(kept[1].value), AggregationKind::max);
    // The name is the same for both scripts that remain, so the source is what tells them apart.
    EXPECT_EQ(*std::get<telemetry::scripting::SharedScriptedAggregation>(kept[2].value)->source,
              "return 1");
    EXPECT_EQ(*std::get<telemetry::scripting::SharedScriptedAggregation>(kept[3].value)->source,
              "return 2");
}

}  // namespace
}  // namespace kelvanor::desk
