#pragma once
// Where the stint widget puts things: each lap's place on the stint's x axis (outing laps end to
// end from 0 in lap time or distance; one slot per lap number along the track distance), the
// displayed range of a value axis from its settings and its data, and the vertical scale both
// views map values through.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-desk-model/traces/series_chunk.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

using StintRange = std::pair<double, double>;

// A lap-local x value t sits at stint x t * scale + offset; the lap covers [start, end].
struct StintLapSpan {
    bool present = false;
    double offset = 0.0;
    double scale = 1.0;
    double start = 0.0;
    double end = 0.0;
    friend bool operator==(const StintLapSpan&, const StintLapSpan&) = default;
};

// The spans of one outing's laps (none for a lap without data) on the axis. Along the track
// distance, with a positive track length, every lap takes the slot of its lap number.
std::vector<StintLapSpan> stint_lap_spans(
    const std::vector<std::shared_ptr<const telemetry::LapView>>& laps, telemetry::LapAxis axis,
    std::optional<double> track_length);

// The full x range of the groups' spans; none when no lap has a length.
std::optional<StintRange> stint_full_range(const std::vector<std::vector<StintLapSpan>>& groups,
                                           bool track_slots);

// The axis's displayed range: automatic bounds padded by 5% of the data (1.0, or half a decade
// on a logarithmic axis, for flat data), manual bounds as set, ordered; none when the bounds are
// not finite, not increasing, or not positive on a logarithmic axis.
std::optional<StintRange> resolve_stint_axis_range(
    const application::records::plot::AxisSettings& axis, std::optional<StintRange> data);

struct StintAxisScale {
    double min = 0.0;
    double max = 0.0;
    float pixel_start = 0.0F;  // the plot's top
    float pixel_end = 0.0F;    // the plot's bottom
    bool inverted = true;
    std::uint8_t logarithmic = 2;  // 0 linear, 1 logarithmic, 2 no range: nothing drawn

    // The pixel of a value; NaN when it cannot be placed.
    float place(double value) const;
};

// The point of a series (ordered by x) that a hover at x `t` takes: of the last point before `t`
// and the first after it the later wins only when strictly nearer; a point whose value has no
// place on the scale is passed over for the other one. None when neither can be placed.
std::optional<std::size_t> stint_nearest_point(const std::vector<traces::SeriesPoint>& points,
                                               double t, const StintAxisScale& scale);

std::vector<StintAxisScale> stint_axis_scales(
    const std::vector<application::records::plot::AxisSettings>& axes,
    const std::vector<std::optional<StintRange>>& ranges, float top, float height);

}  // namespace kelvanor::desk
