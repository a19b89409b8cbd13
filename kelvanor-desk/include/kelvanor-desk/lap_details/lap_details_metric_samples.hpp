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

}  // namespace kelvanor::desk
