#include "kelvanor-desk/widgets/table_metric_records.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"

namespace kelvanor::desk {

namespace ss = application::records::script_settings;
using application::Json;

namespace {

std::vector<ss::AggregationSetting> aggregations_of(const Json& metric) {
    if (!metric.is_object())
        return {};
    const auto member = metric.find("aggregations");
    if (member == metric.end() || !member->is_array())
        return {};
    std::vector<ss::AggregationSetting> aggregations;
    for (const Json& element : *member) {
        auto read = application::read_value<ss::AggregationSettingKind>(element);
        if (!read)
            return {};
        aggregations.push_back(std::move(*read));
    }
    return aggregations;
}

}  // namespace

std::vector<table_records::PersistedTableMetric> persist_table_metrics(
    std::span<const TableMetric> metrics) {
    std::vector<table_records::PersistedTableMetric> persisted;
    persisted.reserve(metrics.size());
    for (const TableMetric& metric : metrics) {
        table_records::PersistedTableMetric saved{.channel = metric.channel,
                                                  .name = metric.name,
                                                  .aggregations = metric.aggregations,
                                                  .better = metric.better};
        saved.channel.point_radius = traces::clamp_point_radius(saved.channel.point_radius);
        persisted.push_back(std::move(saved));
    }
    return persisted;
}

std::vector<MetricNameRow> metric_name_rows(std::span<const TableMetric> metrics) {
    std::vector<MetricNameRow> rows;
    rows.reserve(metrics.size());
    for (const TableMetric& metric : metrics)
        rows.push_back(
            {.name = metric.name,
             .metric_id = metric.metric_id,
             .placeholder = metric.channel.channel ? metric.channel.channel->label() : "Channel"});
    return rows;
}

std::vector<std::vector<ss::AggregationSetting>> read_metric_aggregations(
    std::span<const Json> metric_objects) {
    std::vector<std::vector<ss::AggregationSetting>> lists;
    lists.reserve(metric_objects.size());
    for (const Json& metric : metric_objects)
        lists.push_back(aggregations_of(metric));
    return lists;
}

std::vector<application::records::plot::PersistedTelemetryPlotChannel> persisted_metric_channels(
    std::span<const table_records::PersistedTableMetric> metrics) {
    std::vector<application::records::plot::PersistedTelemetryPlotChannel> channels;
    channels.reserve(metrics.size());
    for (const auto& metric : metrics)
        channels.push_back(metric.channel);
    return channels;
}

}  // namespace kelvanor::desk
