#include "kelvanor-desk/widgets/table_metric_records.hpp"

#include "kelvanor-application/records/record_codec.hpp"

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

std::string metric_name_placeholder(
    const application::records::plot::PersistedTelemetryPlotChannel& channel) {
    return channel.channel ? channel.channel->label() : "Channel";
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
