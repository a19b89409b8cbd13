#include "kelvanor-desk/widgets/table_metric_records.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
using application::Json;
using table_records::AggregationKind;

TEST(TableMetricRecords, AnEmptyNameShowsTheChannelLabelOrChannel) {
    application::records::plot::PersistedTelemetryPlotChannel channel;
    EXPECT_EQ(metric_name_placeholder(channel), "Channel");
    channel.channel = telemetry::scripting::Channel(telemetry::ChannelName("GPS", "Speed"));
    EXPECT_EQ(metric_name_placeholder(channel), "GPS / Speed");
}

TEST(TableMetricRecords, SavedMetricsGiveTheirChannelRecords) {
    std::vector<table_records::PersistedTableMetric> saved(2);
    saved[1].channel.channel =
        telemetry::scripting::Channel(telemetry::ChannelName("GPS", "Speed"));
    const auto channels = persisted_metric_channels(saved);
    ASSERT_EQ(channels.size(), 2U);
    EXPECT_EQ(channels[0].id, saved[0].channel.id);
    EXPECT_EQ(channels[1].channel, saved[1].channel.channel);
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
