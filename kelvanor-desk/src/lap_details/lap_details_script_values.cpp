/*
 * Computes the cells of metrics whose aggregation is a script, for each listed lap. Samples and
 * runnable scripts are kept between refreshes, so unchanged input reaches the aggregate cache
 * under the same identity as before. A refresh builds new maps, carries over what still matches,
 * and then swaps them in as a whole. What falls out of use is released in the background.
 */
#include "kelvanor-desk/lap_details/lap_details_script_values.hpp"

#include <tuple>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/util/desktop_helpers.hpp"
#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "kelvanor-desk/widgets/table_columns.hpp"
#include "kelvanor-desk/widgets/table_script_cells.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
namespace ts = telemetry::scripting;
using application::records::widgets::PersistedLapDetailsMetric;

// Falls back to metric units when there are no app settings.
traces::UnitSet unit_set(const kui::App& app) {
    const auto* global = app.try_global<AppSettingsEntity>();
    return global ? app.read(global->entity).unit_set : traces::UnitSet::Metric;
}

// The global script settings; none without the store (each script's saved values then).
std::shared_ptr<const ts::ScriptSettings> global_script_settings(const kui::App& app) {
    if (app.try_global<ScriptSettingsEntity>() == nullptr)
        return nullptr;
    return effective_script_settings(app, std::nullopt);
}

// The cache slot of one metric column of one table: its entries stay apart from every other
// table's and widget's runs of the same script on the same lap.
std::uint64_t metric_slot(kui::EntityId table, std::size_t metric) {
    // This is the 64-bit FNV-1a hash over the bytes of the three parts. The table id and the
    // metric index both enter it, so metric 0 and metric 1 of one table get different slots.
    std::uint64_t hash = 14695981039346656037ULL;
    for (const std::uint64_t part :
         {std::uint64_t{0x1a9de7a11}, std::uint64_t{table}, static_cast<std::uint64_t>(metric)})
        for (int i = 0; i < 8; ++i) {
            // Takes the bytes from lowest to highest, independent of the machine's byte order.
            hash ^= (part >> (8 * i)) & 0xFFU;
            hash *= 1099511628211ULL;
        }
    return hash;
}

// The shown cell, written as the lap table writes a script's result: in the script's own number
// format, else with the decimals the metric's channel prescribes.
DetailValue shown_value(const AggregateCell& cell, const PersistedLapDetailsMetric& metric,
                        const ts::ScriptedAggregation& script) {
    ShownScriptCell shown = shown_script_cell(cell, metric.channel.channel, script.unit);
    return {.value = shown.value, .text = std::move(shown.text)};
}

}  // namespace

// Returns the kept samples of one metric on one lap, computing them again when an input differs.
// The reference points into samples_, so it must not be used after replace.
const LapDetailsScriptValues::KeptSamples& LapDetailsScriptValues::samples_of(
    std::size_t metric_index, const PersistedLapDetailsMetric& metric, const LapTableEntry& entry,
    traces::UnitSet units, const kui::App& app) {
    // Fetched on each call and compared by pointer, so a lap loaded anew gets new samples even
    // under the same key.
    std::shared_ptr<const telemetry::LapView> lap = lap_data(app, entry.handle());
    KeptSamples& kept = samples_[{metric_index, entry.key()}];
    // Generation 0 marks an entry that the lookup has just created. A lap without data is kept as
    // well, with no samples.
    if (kept.generation != 0 && kept.lap == lap && kept.channel == metric.channel.channel &&
        kept.display_unit_override == metric.channel.display_unit_override &&
        kept.smoothness == metric.channel.smoothness && kept.units == units)
        return kept;
    // Each computation takes a new generation, which refresh hands to the cache as the identity of
    // the samples.
    kept = {.lap = lap,
            .channel = metric.channel.channel,
            .display_unit_override = metric.channel.display_unit_override,
            .smoothness = metric.channel.smoothness,
            .units = units,
            .samples = lap ? lap_details_metric_samples(metric, *lap, units) : std::nullopt,
            .generation = ++generations_};
    return kept;
}

// Returns whether a shown value differs from the last refresh. Results are keyed by metric index
// and lap key, and metrics with a built-in aggregation get no entry.
bool LapDetailsScriptValues::refresh(const std::vector<PersistedLapDetailsMetric>& metrics,
                                     const std::vector<LapTableEntry>& laps, kui::EntityId table,
                                     kui::App& app) {
    const traces::UnitSet units = unit_set(app);
    const auto settings = global_script_settings(app);
    ScriptMetricValues values;
    Samples still_drawn;
    Scripts scripts;
    for (std::size_t m = 0; m < metrics.size(); ++m) {
        const auto* saved = std::get_if<telemetry::scripting::SharedScriptedAggregation>(
            &metrics[m].aggregation.value);
        if (saved == nullptr)
            continue;
        // The runnable script is kept while its definition stays, so the cache knows it again.
        const auto known = scripts_.find(m);
        // Scripts are matched by metric index, so after metric 0 is removed the former metric 1 is
        // compared with the old script 0 and is built anew if they differ. Settings are compared
        // by pointer.
        Script script =
            known != scripts_.end() &&
                    same_saved_aggregation(known->second.saved, metrics[m].aggregation) &&
                    known->second.settings == settings
                ? known->second
                : Script{.saved = metrics[m].aggregation,
                         .runnable = runnable_script(*saved, settings.get()),
                         .settings = settings};
        for (const LapTableEntry& entry : laps) {
            const KeptSamples& kept = samples_of(m, metrics[m], entry, units, app);
            AggregateLapSeries series{};
            // Missing samples do not skip the lap: the lookup still runs, with the series marked
            // unavailable, and gives a cell to show.
            if (!kept.samples) {
                series.state = AggregateLapSeries::State::unavailable;
            } else {
                // The generation alone changes with the content, so the version can stay 0.
                series.snapshot = {.storage = static_cast<std::uintptr_t>(kept.generation),
                                   .version = 0,
                                   .samples = kept.samples->samples->size()};
                series.samples = kept.samples->samples;
            }
            const std::uint64_t key = entry.key();
            // The lap key is split into halves: 0x0000000200000001 gives lap_first 1 and
            // lap_second 2.
            const ScriptAggregateLookup lookup{
                .script = script.runnable,
                .lap_first = static_cast<std::uint32_t>(key),
                .lap_second = static_cast<std::uint32_t>(key >> 32),
                .channel_slot = metric_slot(table, m),
                .window = std::nullopt,
                .series = std::move(series),
                .gate = std::nullopt,
                .trace = nullptr,
                .channel_unit = kept.samples ? kept.samples->unit : std::nullopt,
                .lap_source = kept.lap};
            const AggregateCell cell = script_aggregate_value(lookup, table, app);
            values.emplace(std::pair{m, key}, shown_value(cell, metrics[m], *script.runnable));
            // Only entries copied here survive the swap. The copy shares the sample vector with
            // the old entry.
            still_drawn.emplace(std::pair{m, key}, kept);
        }
        scripts.emplace(m, std::move(script));
    }
    // Laps and metrics no longer shown take their samples with them.
    const bool changed = values != values_;
    // The comparison has to come first, because the new values are moved away here.
    replace(std::move(still_drawn), std::move(scripts), std::move(values), app);
    return changed;
}

void LapDetailsScriptValues::replace(Samples samples, Scripts scripts, ScriptMetricValues values,
                                     kui::App& app) {
    // A lap's samples may be the last holder of large columns: they are freed off the UI thread.
    // With nothing held there is nothing to free, and no task is spent on it.
    if (samples_.empty() && scripts_.empty() && values_.empty()) {
        samples_ = std::move(samples);
        scripts_ = std::move(scripts);
        values_ = std::move(values);
        return;
    }
    // Each exchange puts the new map in place and hands the old one to the background task.
    drop_in_background(std::tuple(std::exchange(samples_, std::move(samples)),
                                  std::exchange(scripts_, std::move(scripts)),
                                  std::exchange(values_, std::move(values))),
                       app);
}

// Reads only the metrics, so it can be asked before any refresh.
bool LapDetailsScriptValues::has_script_metric(
    const std::vector<PersistedLapDetailsMetric>& metrics) {
    for (const PersistedLapDetailsMetric& metric : metrics)
        if (std::holds_alternative<telemetry::scripting::SharedScriptedAggregation>(
                metric.aggregation.value))
            return true;
    return false;
}

// Goes through replace, so large samples are freed in the background here too. generations_ keeps
// counting, so samples made later do not reuse an earlier number.
void LapDetailsScriptValues::clear(kui::App& app) {
    replace({}, {}, {}, app);
}

}  // namespace kelvanor::desk
