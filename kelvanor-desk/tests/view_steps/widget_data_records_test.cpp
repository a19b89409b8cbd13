/*
 * Checks the JSON records written for histogram laps and for value widget entries. JSON has no NaN
 * or infinity, so such numbers are written as null, both in single fields and inside arrays. The
 * dumped text is compared whole where key order and absent keys matter.
 */
#include "kelvanor-desk/widgets/widget_data_records.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kelvanor::desk {
namespace {

using application::Json;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(WidgetDataRecords, HistogramLapsWriteNullsForNumbersThatAreNotFinite) {
    const HistogramLapSeries series[] = {
        {.lap = Json{{"id", "a"}},
         .range_low = 0,
         .range_high = inf,
         .edges = {0, 1, 2},
         .bins = {1, nan, 2}},
        {.lap = Json{{"id", "b"}}, .range_low = 0, .range_high = 1, .edges = {}, .bins = {}},
        {.lap = Json{{"id", "c"}},
         .range_low = 0,
         .range_high = 1,
         .edges = {},
         .bins = {1e308, 1e308}},
    };
    const auto records = histogram_lap_records(series);
    ASSERT_EQ(records.size(), 3U);
    // The NaN bin is null in the array but is left out of the total: 1 + 2 = 3.
    EXPECT_EQ(
        records[0].dump(),
        R"({"lap":{"id":"a"},"range":[0.0,null],"edges":[0.0,1.0,2.0],"bins":[1.0,null,2.0],"total":3.0})");
    EXPECT_EQ(records[1]["bins"], Json::array());
    // The total of no bins is -0.0, which compares equal to 0.0, so the sign bit is checked
    // instead.
    EXPECT_TRUE(std::signbit(records[1]["total"].get<double>()));
    // Both bins are finite, but 1e308 + 1e308 overflows a double to infinity, so the total is null
    // as well.
    EXPECT_TRUE(records[2]["total"].is_null());
}

TEST(WidgetDataRecords, ValueWidgetEntriesWriteTheOffsetOnlyWhenTheyHaveOne) {
    const ValueWidgetLapEntry entries[] = {
        {.lap = Json{{"id", "a"}},
         .primary = true,
         .value = inf,
         .text = "-",
         .offset = std::nullopt},
        {.lap = Json{{"id", "b"}}, .primary = false, .value = 1.5, .text = "1.50", .offset = nan},
        {.lap = Json{{"id", "c"}},
         .primary = false,
         .value = std::nullopt,
         .text = "-",
         .offset = 2.0},
    };
    const auto records = value_widget_lap_entries(entries);
    // A value that is missing is left out for the offset, while an infinite value keeps its key
    // and becomes null.
    EXPECT_EQ(records[0].dump(), R"({"lap":{"id":"a"},"primary":true,"value":null,"text":"-"})");
    // An offset that is present but NaN keeps its key with null, which sets it apart from having
    // no offset.
    EXPECT_EQ(records[1].dump(),
              R"({"lap":{"id":"b"},"primary":false,"value":1.5,"text":"1.50","offset":null})");
    EXPECT_EQ(records[2]["offset"], 2.0);
}

}  // namespace
}  // namespace kelvanor::desk
