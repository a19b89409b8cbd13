#include "kelvanor-desk/widgets/table_metric_records.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
using application::Json;
using table_records::AggregationKind;

TEST(TableMetricRecords, SavedMetricsBoundTheirPointRadiusAndDropTheirIds) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        float radius;
        float saved;
    };
    for (const Case c : {Case{0.2F, 0.5F}, Case{12.0F, 8.0F}, Case{3.0F, 3.0F}, Case{nan, 1.5F},
                         Case{inf, 1.5F}}) {
        TableMetric metric;
        metric.channel.point_radius = c.radius;
        EXPECT_EQ(persist_table_metrics({&metric, 1})[0].channel.point_radius, c.saved) << c.radius;
    }

    std::vector<TableMetric> metrics(2);
    metrics[0].channel.point_radius = 0.2F;
    metrics[0].name = "First";
    metrics[0].metric_id = 7;
    metrics[0].aggregations = {ss::SavedAggregation{AggregationKind::max}};
    metrics[1].better = table_records::PerformanceDirection::lower;
    const auto saved = persist_table_metrics(metrics);
    ASSERT_EQ(saved.size(), 2U);
    EXPECT_EQ(saved[0].channel.point_radius, 0.5F);
    EXPECT_EQ(saved[0].name, "First");
    EXPECT_EQ(std::get<AggregationKind>(saved[0].aggregations[0].value), AggregationKind::max);
    EXPECT_EQ(saved[1].better, table_records::PerformanceDirection::lower);
    EXPECT_EQ(persisted_metric_channels(saved)[0].id, metrics[0].channel.id);
}

TEST(TableMetricRecords, NameRowsUseTheChannelLabelAsPlaceholder) {
    std::vector<TableMetric> metrics(2);
    metrics[0].metric_id = 3;
    metrics[1].channel.channel =
        telemetry::scripting::Channel(telemetry::ChannelName("GPS", "Speed"));
    metrics[1].name = "Top";
    const auto rows = metric_name_rows(metrics);
    EXPECT_EQ(rows[0], (MetricNameRow{std::nullopt, 3, "Channel"}));
    EXPECT_EQ(rows[1].placeholder, "GPS / Speed");
    EXPECT_EQ(rows[1].name, "Top");
}

TEST(TableMetricRecords, UnreadableAggregationListsAreEmpty) {
    const Json objects[] = {
        Json{{"aggregations", Json::array({"max", "mean"})}}, Json{{"aggregations", "max"}},
        Json{{"aggregations", Json::array({"max", 7})}}, Json{{"name", "no list"}}};
    const auto lists = read_metric_aggregations(objects);
    ASSERT_EQ(lists.size(), 4U);
    ASSERT_EQ(lists[0].size(), 2U);
    EXPECT_EQ(std::get<AggregationKind>(lists[0][1].value), AggregationKind::mean);
    EXPECT_TRUE(lists[1].empty());
    EXPECT_TRUE(lists[2].empty());
    EXPECT_TRUE(lists[3].empty());
}

}  // namespace
}  // namespace kelvanor::desk
