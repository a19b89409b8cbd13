/*
 * Reads a metric's channel on one lap into timed samples, in the unit the metric is displayed in.
 * Two helpers work on the metrics themselves: one swaps saved channel definitions for the current
 * ones, the other tells whether a channel runs a script.
 */
#include "kelvanor-desk/lap_details/lap_details_metric_samples.hpp"

#include "kelvanor-desk-model/traces/current_channel_definition.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"

#include <algorithm>

namespace kelvanor::desk {

namespace {

// Below this a metric's smoothing leaves its channel as it is, as a trace's does.
constexpr double smoothing_threshold = 0.001;

// The metric's channel as its values are read: smoothed by its smoothing when there is any.
telemetry::scripting::Channel read_channel(
    const application::records::widgets::PersistedLapDetailsMetric& metric) {
    const double smoothness = metric.channel.smoothness;
    // A smoothness of 0.0005 reads the raw channel, and 1.5 is smoothed as 1.0.
    if (smoothness > smoothing_threshold)
        return telemetry::scripting::MathChannel::smoothed(*metric.channel.channel,
                                                           std::clamp(smoothness, 0.0, 1.0));
    return *metric.channel.channel;
}

}  // namespace

// Returns nothing when the metric has no channel or the channel cannot be computed on this lap.
std::optional<LapDetailsMetricSamples> lap_details_metric_samples(
    const application::records::widgets::PersistedLapDetailsMetric& metric,
    const telemetry::LapView& lap, traces::UnitSet units) {
    if (!metric.channel.channel)
        return std::nullopt;
    const auto column = telemetry::scripting::compute_channel_input(read_channel(metric), lap, {});
    if (!column)
        return std::nullopt;
    LapDetailsMetricSamples result;
    // Without a known quantity the unit stays empty and the values are kept as computed.
    if (auto quantity = traces::channel_quantity(*metric.channel.channel, lap))
        result.unit =
            traces::resolve_display_unit(*quantity, metric.channel.display_unit_override, units);
    const telemetry::SamplePositions positions = lap.all_sample_positions();
    auto samples = std::make_shared<std::vector<telemetry::TimedSample>>();
    samples->reserve(column->size());
    for (std::size_t i = 0; i < column->size() && i < positions.size(); ++i) {
        // A missing value still yields a sample, so sample i keeps matching position i.
        std::optional<double> value = (*column)[i];
        if (value && result.unit)
            value = result.unit->from_canonical(*value);
        // A position without a time is placed at 0.0.
        samples->push_back({.time = lap.time_at(positions.at(i)).value_or(0.0), .value = value});
    }
    result.samples = std::move(samples);
    return result;
}

// Works on its own copy of the list. A channel with no current definition keeps the saved one.
std::vector<application::records::widgets::PersistedLapDetailsMetric> lap_details_metrics_in_force(
    std::vector<application::records::widgets::PersistedLapDetailsMetric> metrics,
    const kui::App& app) {
    for (auto& metric : metrics)
        if (metric.channel.channel)
            if (auto current = traces::current_channel_definition(*metric.channel.channel, app))
                metric.channel.channel = std::move(*current);
    return metrics;
}

bool metric_runs_a_script(const application::records::widgets::PersistedLapDetailsMetric& metric) {
    if (!metric.channel.channel)
        return false;
    // Looks beneath any smoothing, so a smoothed script channel still counts as scripted.
    const auto* math = metric.channel.channel->unsmoothed().math();
    return math && math->scripted_channel() != nullptr;
}

}  // namespace kelvanor::desk
