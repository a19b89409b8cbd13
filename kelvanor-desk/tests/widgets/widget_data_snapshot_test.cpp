// What a read of a widget's data writes: a table's columns and a value widget name their
// aggregation in the form their settings take it.

#include "kelvanor-desk/widgets/widget_data_snapshot.hpp"
#include "support/saved_script.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
namespace wr = application::records::widgets;

// Carries a source text so that the tests can show it is left out of a read, and one plain
// argument so that there is something to write under arguments.
testing::SavedScriptParts peak_script() {
    testing::SavedScriptParts script;
    script.name = "peak";
    script.file_name = "aggregations/peak.luau";
    script.source = "return {}";
    script.args.emplace("window", 2.0);
    return script;
}

// A script aggregation must be an object that identifies the script by its file name and carries
// its name and arguments. A failed ASSERT leaves only this helper, so the calling test continues.
void expect_setting_form(const application::Json& scripted) {
    ASSERT_TRUE(scripted.is_object()) << scripted.dump();
    // The null default turns a missing member into a failed comparison instead of an exception. It
    // works only on an object, hence the assertion before it.
    EXPECT_EQ(scripted.value("script", application::Json()), "aggregations/peak.luau")
        << scripted.dump();
    EXPECT_EQ(scripted.value("name", application::Json()), "peak");
    EXPECT_TRUE(scripted.contains("arguments"));
    EXPECT_FALSE(scripted.contains("source")) << "not the whole saved script";
}

TEST(WidgetDataSnapshot, ATableColumnNamesItsAggregationAsTheSettingsDo) {
    // The same saved script goes into the second column and into the sort, so the two written
    // forms can be compared directly.
    const auto script = testing::saved_script(peak_script());
    TableDataSnapshot table;
    table.name = "Table";
    // Both columns share one metric and differ only in header and aggregation, so the aggregation
    // is what tells them apart.
    const auto column = [](std::string header, ss::SavedAggregation aggregation) {
        TableColumnInput input;
        input.metric_header = "Speed";
        input.header = std::move(header);
        input.aggregation = std::move(aggregation);
        return input;
    };
    table.columns.push_back(column("Max", ss::SavedAggregation{wr::AggregationKind::max}));
    table.columns.push_back(column("peak", ss::SavedAggregation{script}));
    // Sorted by the script's column: the sort names the aggregation as that column does.
    table.sort = wr::TableSort{.column = {wr::SavedMetricSortColumn{
                                   .metric_index = 0, .aggregation = ss::SavedAggregation{script}}},
                               .direction = wr::SortDirection::ascending};
    // Index of the script's column within columns. It has to agree with the aggregation named in
    // the sort above.
    table.sorted_column = 1;
    const application::Json read =
        read_widget_data({.data = table}, application::Uuid::random_v4(), std::nullopt);
    const application::Json& columns = read.at("columns");
    ASSERT_EQ(columns.size(), 2U);
    // A built-in aggregation is written as a bare string, a script as an object.
    EXPECT_EQ(columns[0].at("aggregation"), "max");
    expect_setting_form(columns[1].at("aggregation"));
    const application::Json& sort = read.at("sort");
    ASSERT_TRUE(sort.contains("column")) << sort.dump();
    EXPECT_EQ(sort["column"]["metric"]["metric_index"], 0) << sort.dump();
    // Equality with the column's own value lets a reader match the sort to its column without
    // knowing the script form.
    EXPECT_EQ(sort["column"]["metric"]["aggregation"], columns[1].at("aggregation"));
    expect_setting_form(sort["column"]["metric"]["aggregation"]);
    // Both sort fields are cleared together. The read must still write a sort member holding null,
    // since at() throws when the key is missing.
    table.sort.reset();
    table.sorted_column.reset();
    EXPECT_TRUE(read_widget_data({.data = table}, application::Uuid::random_v4(), std::nullopt)
                    .at("sort")
                    .is_null());
}

// A value widget names its aggregation in the same form as a table column.
TEST(WidgetDataSnapshot, AValueWidgetNamesItsAggregationAsTheSettingsDo) {
    ValueDataSnapshot value;
    value.name = "Peak";
    value.aggregation = ss::SavedAggregation{testing::saved_script(peak_script())};
    const application::Json read =
        read_widget_data({.data = value}, application::Uuid::random_v4(), std::nullopt);
    expect_setting_form(read.at("aggregation"));
    // Reuses the snapshot with a built-in kind, to show that a value widget also writes the bare
    // string for it.
    value.aggregation = ss::SavedAggregation{wr::AggregationKind::mean};
    EXPECT_EQ(read_widget_data({.data = value}, application::Uuid::random_v4(), std::nullopt)
                  .at("aggregation"),
              "mean");
}

// Each bound channel reads back as the argument that binds it again: a recorded channel by its
// names, others by their first predefined name; a smoothed channel has none and is left out.
TEST(WidgetDataSnapshot, AScriptsChannelBindingsReadAsTheChoicesThatBindThem) {
    namespace ts = telemetry::scripting;
    // Starts from the script that already has the window argument, so channel bindings and a plain
    // argument meet in the same arguments object.
    testing::SavedScriptParts script = peak_script();
    script.channels.emplace("a_speed", ts::Channel(ts::BaseChannel::Speed));
    script.channels.emplace("b_oil", ts::Channel(telemetry::ChannelName{"Logger", "Oil Temp"}));
    script.channels.emplace("c_lateral", ts::Channel(ts::MandatoryChannel::LateralG));
    // Shares its enumerator name with the mandatory channel above but belongs to another enum. It
    // has to read back under a separate predefined name, or binding it again would pick the
    // recorded channel.
    script.channels.emplace("d_computed_lateral", ts::Channel(ts::ComputedChannel::LateralG));
    script.channels.emplace("e_distance", ts::Channel(ts::ComputedChannel::DistanceTraveled));
    script.channels.emplace("f_smoothed",
                            ts::MathChannel::smoothed(ts::Channel(ts::BaseChannel::Speed), 0.5));
    ValueDataSnapshot value;
    value.name = "Peak";
    value.aggregation = ss::SavedAggregation{testing::saved_script(script)};
    const application::Json read =
        read_widget_data({.data = value}, application::Uuid::random_v4(), std::nullopt);
    // Six channels are bound but five appear here, next to window: the smoothed one has no
    // argument that could bind it. Comparing the whole object also proves that no f_smoothed key
    // is written, not even with a null.
    const application::Json expected = application::Json::parse(R"({
        "a_speed": {"predefined": "speed"},
        "b_oil": {"system": "Logger", "channel": "Oil Temp"},
        "c_lateral": {"predefined": "lateral_g"},
        "d_computed_lateral": {"predefined": "computed_lateral_g"},
        "e_distance": {"predefined": "distance_traveled"},
        "window": 2.0
    })");
    EXPECT_EQ(read.at("aggregation").at("arguments"), expected) << read.dump();
    // Sorted by key, channel would come before system, so this check holds only if members keep
    // the order in which they were written.
    EXPECT_EQ(read.at("aggregation").at("arguments").at("b_oil").begin().key(), "system")
        << "the system comes first";
}

}  // namespace
}  // namespace kelvanor::desk
