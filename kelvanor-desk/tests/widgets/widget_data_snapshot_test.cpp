// What a read of a widget's data writes: a table's columns and a value widget name their
// aggregation in the form their settings take it.

#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;

ss::ScriptedAggregation peak_script() {
    ss::ScriptedAggregation script;
    script.name = "peak";
    script.file_name = "aggregations/peak.luau";
    script.source = "return {}";
    script.args.emplace("window", 2.0);
    return script;
}

void expect_setting_form(const application::Json& scripted) {
    ASSERT_TRUE(scripted.is_object()) << scripted.dump();
    EXPECT_EQ(scripted.value("script", application::Json()), "aggregations/peak.luau")
        << scripted.dump();
    EXPECT_EQ(scripted.value("name", application::Json()), "peak");
    EXPECT_TRUE(scripted.contains("arguments"));
    EXPECT_FALSE(scripted.contains("source")) << "not the whole saved script";
}

TEST(WidgetDataSnapshot, ATableColumnNamesItsAggregationAsTheSettingsDo) {
    const ss::ScriptedAggregation script = peak_script();
    TableDataSnapshot table;
    table.name = "Table";
    const auto column = [](std::string header, ss::SavedAggregation aggregation) {
        TableColumnInput input;
        input.metric_header = "Speed";
        input.header = std::move(header);
        input.aggregation = std::move(aggregation);
        return input;
    };
    table.columns.push_back(column("Max", ss::SavedAggregation{wr::AggregationKind::max}));
    table.columns.push_back(column("peak", ss::SavedAggregation{script}));
    const application::Json read =
        read_widget_data({.data = table}, application::Uuid::random_v4(), std::nullopt);
    const application::Json& columns = read.at("columns");
    ASSERT_EQ(columns.size(), 2U);
    EXPECT_EQ(columns[0].at("aggregation"), "max");
    expect_setting_form(columns[1].at("aggregation"));
}

// A value widget names its aggregation in the same form as a table column.
TEST(WidgetDataSnapshot, AValueWidgetNamesItsAggregationAsTheSettingsDo) {
    ValueDataSnapshot value;
    value.name = "Peak";
    value.aggregation = ss::SavedAggregation{peak_script()};
    const application::Json read =
        read_widget_data({.data = value}, application::Uuid::random_v4(), std::nullopt);
    expect_setting_form(read.at("aggregation"));
    value.aggregation = ss::SavedAggregation{wr::AggregationKind::mean};
    EXPECT_EQ(read_widget_data({.data = value}, application::Uuid::random_v4(), std::nullopt)
                  .at("aggregation"),
              "mean");
}

}  // namespace
}  // namespace kelvanor::desk
