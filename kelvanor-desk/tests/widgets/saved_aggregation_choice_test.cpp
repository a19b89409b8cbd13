#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
using telemetry::scripting::SharedScriptedAggregation;

const SharedScriptedAggregation& script_of(const ss::SavedAggregation& saved) {
    return std::get<SharedScriptedAggregation>(saved.value);
}

// A saved widget's script is one definition wherever it goes: copied with the widget, offered in
// its select, saved back and run in its cells, so what is derived from it is derived once.
TEST(SavedAggregationChoice, ASavedScriptIsTheDefinitionItRunsAsAndIsNeverCopied) {
    auto read = application::read_value<ss::SavedAggregationKind>(application::Json::parse(
        R"({"script":{"name":"peak","source":"return {}","args":{"gain":4607182418800017408}}})"));
    ASSERT_TRUE(read) << read.error();
    const ss::SavedAggregation copy = *read;
    const SharedScriptedAggregation& held = script_of(*read);
    EXPECT_EQ(script_of(copy), held);

    const AggregationValue offered = aggregation_value_of(copy);
    EXPECT_EQ(std::get<SharedScriptedAggregation>(offered.value), held);
    EXPECT_EQ(script_of(saved_aggregation_of(offered)), held);

    const std::vector<TableColumnSource> columns = {
        {.aggregations = {copy}, .channel = std::nullopt, .series = {}}};
    const auto cells = table_script_cells(columns);
    ASSERT_EQ(cells.size(), 1U);
    EXPECT_EQ(cells[0].script, held);
    EXPECT_EQ(&cells[0].script->source_revision(), &held->source_revision());

    // Settings in force where the table is shown make a definition of their own.
    const telemetry::scripting::ScriptSettings in_force;
    const auto shown = table_script_cells(columns, &in_force);
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_NE(shown[0].script, held);
    EXPECT_EQ(*shown[0].script->source, *held->source);
}

}  // namespace
}  // namespace kelvanor::desk
