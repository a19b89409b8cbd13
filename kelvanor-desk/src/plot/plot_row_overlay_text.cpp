// The pure parts of the plot row overlay: the range length text and where the range readout
// and label lie on the plotting area.

#include "kelvanor-desk/plot/plot_row_overlay.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk {

// The unit system matters for distances only; a time is given in seconds under either.
std::string range_length_text(double length_canonical, bool x_is_distance, UnitSet units) {
    using telemetry::ConcreteUnit;
    using telemetry::DistanceUnit;
    using telemetry::TimeUnit;
    const ConcreteUnit unit = !x_is_distance               ? ConcreteUnit(TimeUnit::Seconds)
                              : units == UnitSet::Imperial ? ConcreteUnit(DistanceUnit::Feet)
                                                           : ConcreteUnit(DistanceUnit::Meters);
    const double value = unit.from_canonical(length_canonical);
    const std::string_view symbol = unit.symbol();
    // A one-letter symbol sits on the number; a longer one is set apart.
    const char* space = symbol.size() >= 2 ? " " : "";
    // Times get three decimals and distances two: a value of 1.5 with the symbol "s" reads
    // "1.500s".
    return fmt::format("{:.{}f}{}{}", value, x_is_distance ? 2 : 3, space, symbol);
}

// Maps linearly without clamping: for x from 0 to 100, plot_left 10 and width 200, 25 lands at 60
// and 150 at 310. NaN means there is no position, as when the visible range has no extent.
float OverlayGeometry::project(double value) const {
    const double span = x_max - x_min;
    if (!std::isfinite(value) || !std::isfinite(x_min) || !std::isfinite(x_max) ||
        !std::isfinite(span) || !(std::abs(span) > std::numeric_limits<double>::epsilon()))
        return std::numeric_limits<float>::quiet_NaN();
    return plot_left + plot_width * static_cast<float>((value - x_min) / span);
}

std::optional<ScreenSpan> visible_range_span(const OverlayGeometry& geometry, double start,
                                             double end, float least_px) {
    const float from = geometry.project(start);
    const float to = geometry.project(end);
    if (std::isnan(from) || std::isnan(to))
        return std::nullopt;
    // Clips to the plotting area: in the example of project, 25 to 150 becomes 60 to 210.
    const float a = std::max(geometry.plot_left, from);
    const float b = std::min(geometry.plot_left + geometry.plot_width, to);
    // A range wholly out of view has b below a and is dropped here too.
    if (!(b - a >= least_px))
        return std::nullopt;
    return ScreenSpan{a, b};
}

// Puts the readout on the roomier side of the range's end. With plot_left 10, width 200 and a gap
// of 4, an end at 60 gives left = 54, and one at 160, past the middle at 110, gives right = 54.
// The end must project to a number, which range_readout ensures by calling visible_range_span
// first.
ReadoutAnchor readout_anchor(const OverlayGeometry& geometry, double range_end, float gap_px) {
    const float right_edge = geometry.plot_left + geometry.plot_width;
    const float e = std::min(std::max(geometry.project(range_end), geometry.plot_left), right_edge);
    const float mid = geometry.plot_left + geometry.plot_width / 2.0F;
    if (e > mid)
        return {.right = (right_edge - e) + gap_px, .left = std::nullopt};
    return {.right = std::nullopt, .left = (e - geometry.plot_left) + gap_px};
}

}  // namespace kelvanor::desk
