#pragma once
// The lap table widget's metrics as records: the saved form of each metric (the point radius
// bounded to [0.5, 8], 1.5 when not finite; the metric's id is never saved), the rows of its
// metric name editor, the aggregation lists of the assistant's metric objects, and the channel
// records of saved metrics.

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

struct TableMetric {
    application::records::plot::PersistedTelemetryPlotChannel channel{};
    std::vector<application::records::script_settings::SavedAggregation> aggregations{};
    std::optional<std::string> name{};
    std::uint64_t metric_id = 0;  // within the open table only
    std::optional<table_records::PerformanceDirection> better{};
};

std::vector<table_records::PersistedTableMetric> persist_table_metrics(
    std::span<const TableMetric> metrics);

struct MetricNameRow {
    std::optional<std::string> name;
    std::uint64_t metric_id = 0;
    std::string placeholder;  // the channel's label, "Channel" without one
    friend bool operator==(const MetricNameRow&, const MetricNameRow&) = default;
};
std::vector<MetricNameRow> metric_name_rows(std::span<const TableMetric> metrics);

// Per metric object, its "aggregations" read as aggregation choices; an absent member, one that
// is not an array, or an unreadable element gives an empty list.
std::vector<std::vector<application::records::script_settings::AggregationSetting>>
read_metric_aggregations(std::span<const application::Json> metric_objects);

std::vector<application::records::plot::PersistedTelemetryPlotChannel> persisted_metric_channels(
    std::span<const table_records::PersistedTableMetric> metrics);

}  // namespace kelvanor::desk
