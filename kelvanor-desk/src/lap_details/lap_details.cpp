/*
 * Holds the metrics and sort order of the lap details and builds the label of a metric. Edits to
 * the metrics go through changed, which first hands the preferences to persist and then asks for a
 * redraw. Selecting a metric only redraws, since the pending metric is not part of the
 * preferences.
 */
#include "kelvanor-desk/lap_details/lap_details.hpp"

#include <algorithm>
#include <cctype>

namespace kelvanor::desk {

namespace {

bool is_blank(std::string_view text) {
    // Empty text counts as blank. The unsigned char parameter matters because std::isspace is
    // undefined for negative values, which bytes of non-ASCII text can be.
    return std::all_of(text.begin(), text.end(),
                       [](unsigned char c) { return std::isspace(c) != 0; });
}

std::string aggregation_name(const AggregationSetting& aggregation) {
    if (const auto* builtin = std::get_if<BuiltinAggregation>(&aggregation))
        return std::string(builtin_aggregation_name(*builtin));
    return std::get<ScriptAggregation>(aggregation).name;
}

// The unit of the aggregated value: the channel's shown unit, except for counts of samples.
std::string aggregated_unit(const LapDetailsMetric& metric) {
    const ChannelChoice& channel = metric.channel;
    if (!channel.key || !channel.unit_kind)
        return {};
    // A display unit chosen for the channel wins over the canonical unit of its kind.
    if (channel.display_unit)
        return std::string(channel.display_unit->symbol());
    return std::string(telemetry::ConcreteUnit::canonical_of(*channel.unit_kind).symbol());
}

}  // namespace

LapDetailsPreferences LapDetails::preferences() const {
    return {.metrics = metrics, .sort = sort};
}

void LapDetails::changed(kui::Context<LapDetails>& cx) {
    // The persist callback is optional; without it an edit still redraws.
    if (persist)
        persist(preferences());
    cx.notify();
}

void LapDetails::add_metric(kui::Context<LapDetails>& cx) {
    LapDetailsMetric metric;
    // Ids come from a counter and stay with their metric, while indexes shift when an earlier
    // metric is removed.
    metric.id = next_metric_id++;
    metrics.push_back(std::move(metric));
    changed(cx);
}

void LapDetails::remove_metric(std::size_t index, kui::Context<LapDetails>& cx) {
    if (index >= metrics.size())
        return;
    metrics.erase(metrics.begin() + static_cast<std::ptrdiff_t>(index));
    // The sort refers to a metric by index, so it must follow the removal. Sorting by metric 3 and
    // removing metric 1 leaves the sort on 2, the same metric; removing metric 3 itself clears the
    // sort.
    if (sort && sort->column == DetailSortColumn::metric) {
        if (sort->metric_index == index)
            sort.reset();
        else if (sort->metric_index > index)
            --sort->metric_index;
    }
    changed(cx);
}

void LapDetails::set_metric_name(std::uint64_t id, std::string_view text,
                                 kui::Context<LapDetails>& cx) {
    auto it = std::find_if(metrics.begin(), metrics.end(),
                           [id](const LapDetailsMetric& m) { return m.id == id; });
    if (it == metrics.end())
        return;
    if (is_blank(text))
        it->name.reset();
    else
        it->name = std::string(text);
    changed(cx);
}

void LapDetails::report_selected_metric(std::size_t index, kui::Context<LapDetails>& cx) {
    // The flag swallows exactly one report and resets itself, so the following report is taken
    // again.
    if (skip_next_pending) {
        skip_next_pending = false;
        return;
    }
    pending_metric = index;
    cx.notify();
}

std::string metric_label(const LapDetailsMetric& metric) {
    // A name of one's own replaces the whole label, unit included. Otherwise a channel "Speed"
    // with aggregation "mean" and unit "km/h" would read "Speed mean (km/h)".
    if (metric.name && !is_blank(*metric.name))
        return *metric.name;
    const std::string channel =
        metric.channel.key ? metric.channel.display_name : std::string("Channel");
    std::string label = channel + " " + aggregation_name(metric.aggregation);
    if (std::string unit = aggregated_unit(metric); !unit.empty())
        label += " (" + unit + ")";
    return label;
}

}  // namespace kelvanor::desk
