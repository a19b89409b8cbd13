#pragma once
// The cells of the lap table's library aggregation scripts. The prepared rows leave them empty;
// each frame every one of them is asked of the app's script aggregate cache, which answers at
// once and has the table drawn again when a result arrives. A cell shows "…" while its script
// runs without a value yet, "error" when the script failed, "-" without a value or a channel,
// and else the value (at the decimals its result's unit gives), which then takes part in the
// best values.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kelvanor-application/records/script_settings/script_choice_records.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk/widgets/script_aggregate_cache.hpp"
#include "kelvanor-desk/widgets/table_prepared_rows.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"

namespace kelvanor::desk {

inline constexpr const char* script_cell_running_text = "\u2026";
inline constexpr const char* script_cell_error_text = "error";

struct TableScriptCell {
    std::size_t cell = 0;    // the flat index among the row's cells
    std::size_t column = 0;  // the metric column
    std::shared_ptr<const telemetry::scripting::ScriptedAggregation> script;
};

// The script aggregation cells of the columns, in cell order; run with `in_force` (the page's
// script settings) when given, else with the values saved with each script.
std::vector<TableScriptCell> table_script_cells(
    const std::vector<TableColumnSource>& columns,
    const telemetry::scripting::ScriptSettings* in_force = nullptr);

// The saved script run with the script settings in force where it is shown (the page's
// effective set) in place of the values saved with it; without them, the saved script itself.
telemetry::scripting::SharedScriptedAggregation runnable_script(
    const telemetry::scripting::SharedScriptedAggregation& saved,
    const telemetry::scripting::ScriptSettings* in_force);

struct ShownScriptCell {
    std::string text;
    std::optional<double> value;
};

// The cell of a script's answer. Its decimals follow what the script says its result is: 2 for
// seconds, none for a whole number of no unit and 3 for any other number of no unit, and the
// channel's own decimals for a result in the channel's unit (or that unit times seconds). A
// finished script without a finite value, or a cell without a channel, shows "-".
ShownScriptCell shown_script_cell(const AggregateCell& cell,
                                  const std::optional<telemetry::scripting::Channel>& channel,
                                  telemetry::scripting::AggregationResultUnit result_unit);

// The lap's statistic samples (x = time into the lap) as the scripts read them.
std::shared_ptr<const std::vector<telemetry::TimedSample>> script_samples(
    const traces::LapSeries& series);

// The lap cache versions at the change counts of a lap's series a widget has read, newest last.
using SeenLapVersions = std::vector<std::pair<std::uint64_t, traces::ChannelCacheVersion>>;
// Notes the version of the series' change count (a few are kept); a cache without a computed
// version notes nothing.
void remember_version(SeenLapVersions& seen, std::uint64_t change_count,
                      const traces::LapCacheVersion& version);
// For a growing lap: the statistic samples the trace's series appended since a snapshot whose
// change count was seen, so that a script aggregate continues from the state it reached there;
// none when only a new computation leads from that snapshot.
std::function<std::shared_ptr<const std::vector<telemetry::TimedSample>>(const AggregateSnapshot&)>
appended_samples_since(const traces::ChannelTrace& trace, const traces::TraceLap& lap,
                       const SeenLapVersions& seen);

}  // namespace kelvanor::desk
