// What a read of a widget's data writes: a table's columns name their aggregation in the form
// the table's settings take it.

#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;

TEST(WidgetDataSnapshot, ATableColumnNamesItsAggregationAsTheSettingsDo) {
    ss::ScriptedAggregation script;
    script.name = "peak";
    script.file_name = "aggregations/peak.luau";
    script.source = "return {}";
    script.args.emplace("window", 2.0);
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
    const application::Json& scripted = columns[1].at("aggregation");
    ASSERT_TRUE(scripted.is_object()) << scripted.dump();
    EXPECT_EQ(scripted.value("script", application::Json()), "aggregations/peak.luau")
        << scripted.dump();
    EXPECT_EQ(scripted.value("name", application::Json()), "peak");
    EXPECT_TRUE(scripted.contains("arguments"));
    EXPECT_FALSE(scripted.contains("source")) << "not the whole saved script";
}

}  // namespace
}  // namespace kelvanor::desk
