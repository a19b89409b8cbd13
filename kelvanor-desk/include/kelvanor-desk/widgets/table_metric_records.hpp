#pragma once
// The lap table widget's metrics as records: what the metric name editor shows for an empty
// name, the aggregation lists of the assistant's metric objects, and the channel records of
// saved metrics. (A saved metric's point radius is bounded where its widget is saved.)

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "kelvanor-application/json.hpp"
#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

namespace table_records = application::records::widgets;

// What an empty metric name shows: the label of the metric's channel, "Channel" without one.
std::string metric_name_placeholder(
    const application::records::plot::PersistedTelemetryPlotChannel& channel);

// Per metric object, its "aggregations" read as aggregation choices; an absent member, one that
// is not an array, or an unreadable element gives an empty list.
std::vector<std::vector<application::records::script_settings::AggregationSetting>>
read_metric_aggregations(std::span<const application::Json> metric_objects);

std::vector<application::records::plot::PersistedTelemetryPlotChannel> persisted_metric_channels(
    std::span<const table_records::PersistedTableMetric> metrics);

}  // namespace kelvanor::desk
