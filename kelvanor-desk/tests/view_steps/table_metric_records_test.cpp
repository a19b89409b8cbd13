/*
 * Checks the placeholder shown for a metric without a name: the chosen channel's group and name
 * joined by a slash, or a plain word before one is chosen.
 */
#include "kelvanor-desk/widgets/table_metric_records.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

TEST(TableMetricRecords, AnEmptyNameShowsTheChannelLabelOrChannel) {
    application::records::plot::PersistedTelemetryPlotChannel channel;
    EXPECT_EQ(metric_name_placeholder(channel), "Channel");
    channel.channel = telemetry::scripting::Channel(telemetry::ChannelName("GPS", "Speed"));
    EXPECT_EQ(metric_name_placeholder(channel), "GPS / Speed");
}

}  // namespace
}  // namespace kelvanor::desk
