#pragma once
// The values of the lap details' metrics whose aggregation is a library script. While the table
// is open every frame asks the app's script aggregate cache for each such metric on each lap,
// under a cache slot of the table's own per metric; the cache answers at once and redraws the
// table when a result arrives. A cell shows "…" while its script runs without a value yet,
// "error" when the script failed, "-" without a channel or a value, and else the result in
// the column's unit.
//
// The scripts read the global script settings (the lap details lie on no page) and run again
// with new ones.
//
// The lap's samples are computed once per lap and metric and kept until the lap's data, the
// metric's channel or the unit system change.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kelvanor-desk/lap_details/lap_details_metric_samples.hpp"
#include "kelvanor-desk/lap_details/lap_details_rows.hpp"
#include "kelvanor-desk/lap_table/lap_table.hpp"
#include "telemetry-lib/scripting/aggregation/scripted_aggregation.hpp"
#include "ui-framework/entity.hpp"

namespace kelvanor::desk {

// A script metric's shown value, by (metric index, lap key).
using ScriptMetricValues = std::map<std::pair<std::size_t, std::uint64_t>, DetailValue>;

class LapDetailsScriptValues {
  public:
    // Asks for the value of every script metric on every lap, for table `table`; true when what
    // the table shows changed. Without script metrics everything kept is dropped.
    bool refresh(
        const std::vector<application::records::widgets::PersistedLapDetailsMetric>& metrics,
        const std::vector<LapTableEntry>& laps, kui::EntityId table, kui::App& app);
    // Drops everything kept; what it held is freed on a background thread.
    void clear(kui::App& app);
    // Whether a metric takes its value from a script.
    static bool has_script_metric(
        const std::vector<application::records::widgets::PersistedLapDetailsMetric>& metrics);
    const ScriptMetricValues& values() const { return values_; }

  private:
    struct Script {
        application::records::script_settings::SavedAggregation saved;
        std::shared_ptr<const telemetry::scripting::ScriptedAggregation> runnable;
        // The global script settings it runs with; none without the store (the saved values).
        std::shared_ptr<const telemetry::scripting::ScriptSettings> settings;
    };
    struct KeptSamples {
        std::shared_ptr<const telemetry::LapView> lap;
        std::optional<telemetry::scripting::Channel> channel;
        std::optional<telemetry::ConcreteUnit> display_unit_override;
        double smoothness = 0.0;
        traces::UnitSet units = traces::UnitSet::Metric;
        std::optional<LapDetailsMetricSamples> samples;
        // Tells apart every computation of samples, so that a new one is a new snapshot.
        std::uint64_t generation = 0;
    };
    using Samples = std::map<std::pair<std::size_t, std::uint64_t>, KeptSamples>;
    using Scripts = std::map<std::size_t, Script>;
    // Puts the new maps in place; the replaced ones are freed on a background thread.
    void replace(Samples samples, Scripts scripts, ScriptMetricValues values, kui::App& app);
    const KeptSamples& samples_of(
        std::size_t metric_index,
        const application::records::widgets::PersistedLapDetailsMetric& metric,
        const LapTableEntry& entry, traces::UnitSet units, const kui::App& app);

    Scripts scripts_;
    Samples samples_;
    ScriptMetricValues values_;
    std::uint64_t generations_ = 0;
};

}  // namespace kelvanor::desk
