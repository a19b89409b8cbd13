#pragma once
// Layout rules of the stint widget's two views: where each lap sits on the per-lap chart's
// lap-number axis (laps with the same number share a column across outings), which ticks that
// axis labels, how a lap is named in the hover read-out, and how a long trace is thinned to what
// the pixel columns can show.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "telemetry-lib/laps/lap_type.hpp"

namespace kelvanor::desk {

inline constexpr const char* stint_dash_label = "\u2013";

// One lap of an outing in lap order: its number when it is a regular lap.
using StintSlotInput = std::optional<std::uint64_t>;

// A numbered lap sits at its number, an unnumbered one after the previous slot, or before the
// next numbered lap when none came yet (0 and onwards when no lap is numbered).
std::vector<std::uint64_t> assign_lap_slots(std::span<const StintSlotInput> laps);

struct StintTick {
    double position = 0.0;
    std::string label;
    friend bool operator==(const StintTick&, const StintTick&) = default;
};

// Numbered slots at multiples of the step, then every dash-labelled slot, each ascending; none
// for a range that is not finite or a step below 1.
std::vector<StintTick> build_lap_ticks(const std::map<std::int64_t, std::string>& labels,
                                       double start, double end, double step);

// "Lap n", "Live lap", "Partial lap" or "Lap" (an optimal lap).
std::string lap_kind_label(const telemetry::LapType& type);

struct StintPoint2 {
    double x = 0.0;
    double y = 0.0;
    friend bool operator==(const StintPoint2&, const StintPoint2&) = default;
};

// The points worth drawing of a trace sorted by x over [start, end] in `columns` pixel columns:
// one point beyond each end stays in, and a window of more than four points per column keeps per
// column run its first, lowest, highest and last point, in input order.
std::vector<StintPoint2> thin_trace_points(std::span<const StintPoint2> points, double start,
                                           double end, std::size_t columns);

}  // namespace kelvanor::desk
