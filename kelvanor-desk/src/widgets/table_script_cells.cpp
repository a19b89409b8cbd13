/*
 * Deals with the table cells that script aggregations fill. table_script_cells finds their
 * positions and settles which script each one runs, script_samples turns a lap series into the
 * samples for a run, and shown_script_cell turns a run's state into text and number. For a lap
 * that is still growing, remember_version notes which trace version went with which change count,
 * and appended_samples_since uses those notes to hand over just the samples added since an earlier
 * result.
 */
#include "kelvanor-desk/widgets/table_script_cells.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

namespace kelvanor::desk {

namespace {

namespace ts = telemetry::scripting;

constexpr int seconds_decimals = 2;
constexpr int fraction_decimals = 3;

// A result without a unit loses its decimals when it is whole: 3.0 reads "3" and 0.25 reads
// "0.250". The units that fall out of the switch are written with the column channel's precision.
std::string script_value_text(double value, const std::optional<ts::Channel>& channel,
                              ts::AggregationResultUnit result_unit) {
    switch (result_unit) {
        case ts::AggregationResultUnit::Seconds:
            return fmt::format("{:.{}f}", value, seconds_decimals);
        case ts::AggregationResultUnit::None:
            return fmt::format("{:.{}f}", value,
                               std::trunc(value) == value ? 0 : fraction_decimals);
        case ts::AggregationResultUnit::Value:
        case ts::AggregationResultUnit::ValueTimesSeconds:
            break;
    }
    return table_value_text(value, channel);
}

}  // namespace

std::vector<TableScriptCell> table_script_cells(const std::vector<TableColumnSource>& columns,
                                                const ts::ScriptSettings* in_force) {
    std::vector<TableScriptCell> cells;
    std::size_t cell = 0;
    for (std::size_t c = 0; c < columns.size(); ++c) {
        for (const TableMetricAggregation& aggregation : columns[c].aggregations) {
            if (const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
                    &aggregation.value))
                cells.push_back(
                    {.cell = cell, .column = c, .script = runnable_script(*script, in_force)});
            // Built-in aggregations are counted too, so the number matches the cell order of the
            // prepared rows. With two aggregations in column 0 and one script in column 1, the
            // script has cell 2.
            ++cell;
        }
    }
    return cells;
}

ts::SharedScriptedAggregation runnable_script(const ts::SharedScriptedAggregation& saved,
                                              const ts::ScriptSettings* in_force) {
    if (in_force == nullptr)
        return saved;
    // Each call makes a new object and leaves the saved one as it was, so two results for one
    // saved script are different pointers.
    return std::make_shared<const ts::ScriptedAggregation>(
        saved->with_settings_snapshot(*in_force));
}

ShownScriptCell shown_script_cell(const AggregateCell& cell,
                                  const std::optional<ts::Channel>& channel,
                                  ts::AggregationResultUnit result_unit) {
    if (std::holds_alternative<AggregateCellFailed>(cell))
        return {.text = script_cell_error_text, .value = std::nullopt};
    std::optional<double> value;
    if (const auto* ready = std::get_if<AggregateReady>(&cell))
        value = ready->value;
    else if (const auto* pending = std::get_if<AggregatePending>(&cell);
             pending->value && std::isfinite(*pending->value))
        value = pending->value;
    else  // a run with no number so far is still running, not an answer without one
        return {.text = script_cell_running_text, .value = std::nullopt};
    // A finished run whose answer is missing or not finite ends here as a dash. So does a good
    // number when the column has no channel.
    if (!value || !std::isfinite(*value) || !channel)
        return {.text = "-", .value = std::nullopt};
    return {.text = script_value_text(*value, channel, result_unit), .value = value};
}

std::shared_ptr<const std::vector<telemetry::TimedSample>> script_samples(
    const traces::LapSeries& series) {
    // A series without a snapshot gives an empty list, not null.
    auto samples = std::make_shared<std::vector<telemetry::TimedSample>>();
    const auto readouts = series.statistic_samples_snapshot();
    if (!readouts)
        return samples;
    samples->reserve(readouts->size());
    for (const traces::ReadoutValue& readout : *readouts)
        samples->push_back({.time = readout.x, .value = readout.value});
    return samples;
}

// Keeps the four newest entries, oldest in front, so a fifth pushes out the first. A version of
// another kind is not noted, and appended_samples_since will then find nothing for that change
// count.
void remember_version(SeenLapVersions& seen, std::uint64_t change_count,
                      const traces::LapCacheVersion& version) {
    constexpr std::size_t kept_versions = 4;
    const auto* computed = std::get_if<traces::ChannelCacheVersion>(&version);
    if (!computed)
        return;
    seen.emplace_back(change_count, *computed);
    if (seen.size() > kept_versions)
        seen.erase(seen.begin());
}

// The returned function holds trace by reference and must not outlive it, while lap and seen are
// copied into it.
std::function<std::shared_ptr<const std::vector<telemetry::TimedSample>>(const AggregateSnapshot&)>
appended_samples_since(const traces::ChannelTrace& trace, const traces::TraceLap& lap,
                       const SeenLapVersions& seen) {
    // Asked at once, while the trace is at hand (the cache asks before it returns).
    return [&trace, lap, seen](const AggregateSnapshot& base)
               -> std::shared_ptr<const std::vector<telemetry::TimedSample>> {
        // Searched from the newest entry back, so a change count noted twice gives its latest
        // version.
        const auto known = std::find_if(seen.rbegin(), seen.rend(), [&](const auto& entry) {
            return entry.first == base.version;
        });
        // Null says that the earlier result cannot be carried on, because its version is no longer
        // noted or the trace cannot tell what was added. An empty list instead means that nothing
        // was added.
        if (known == seen.rend())
            return nullptr;
        const auto appended = trace.appended_statistics_since(lap, known->second);
        if (!appended)
            return nullptr;
        auto samples = std::make_shared<std::vector<telemetry::TimedSample>>();
        samples->reserve(appended->statistics->size());
        for (const traces::ReadoutValue& readout : *appended->statistics)
            samples->push_back({.time = readout.x, .value = readout.value});
        return samples;
    };
}

}  // namespace kelvanor::desk
