#pragma once
// The samples a lap details metric reduces: its channel over one lap, each at its time into the
// lap, in the unit the metric's column shows (the channel's display unit, or the metric's own).
// The built-in aggregations and the library scripts read the same samples, so a column shows
// the same number whichever of the two computes it.

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-application/records/widgets/lap_details_preference_records.hpp"
#include "kelvanor-desk-model/traces/display_unit.hpp"
#include "telemetry-lib/aggregation/timed_sample.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kui {
class App;
}

namespace kelvanor::desk {

struct LapDetailsMetricSamples {
    std::shared_ptr<const std::vector<telemetry::TimedSample>> samples;
    // The unit the samples are in; none for a channel of no known quantity, whose samples are
    // its own values.
    std::optional<telemetry::ConcreteUnit> unit;
};

// None when the metric has no channel or the lap cannot compute it.
std::optional<LapDetailsMetricSamples> lap_details_metric_samples(
    const application::records::widgets::PersistedLapDetailsMetric& metric,
    const telemetry::LapView& lap, traces::UnitSet units);

// The metrics with each script channel in its current form: the library's present definition of
// its script, its number inputs reading the global script settings (the lap details belong to no
// page). A saved metric keeps the form it was chosen with; its values are computed from this one.
std::vector<application::records::widgets::PersistedLapDetailsMetric> lap_details_metrics_in_force(
    std::vector<application::records::widgets::PersistedLapDetailsMetric> metrics,
    const kui::App& app);

// Whether a metric's channel runs a script, so that its values follow the script settings.
bool metric_runs_a_script(const application::records::widgets::PersistedLapDetailsMetric& metric);

}  // namespace kelvanor::desk
