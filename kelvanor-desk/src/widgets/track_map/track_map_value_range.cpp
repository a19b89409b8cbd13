/*
 * Settles the value range the map's colour scale spans: the saved limits, with automatic ones
 * taken from the laps, mended where they cannot form a scale and centred on zero for two palettes
 * on linear scales.
 */
#include "kelvanor-desk/widgets/track_map/track_map_value_range.hpp"

#include <algorithm>
#include <cmath>

namespace kelvanor::desk::widgets {

namespace {

using application::records::widgets::TrackMapPalette;

ValueRange automatic_range(const std::vector<ValueRange>& lap_ranges) {
    if (lap_ranges.empty())
        return {0.0, 1.0};
    ValueRange range = lap_ranges.front();
    for (const auto& [low, high] : lap_ranges) {
        // A NaN bound counts as missing: the next lap's replaces it, and std::min and std::max
        // keep their first argument when the second is NaN.
        range.first = std::isnan(range.first) ? low : std::min(range.first, low);
        range.second = std::isnan(range.second) ? high : std::max(range.second, high);
    }
    return range;
}

bool diverges(TrackMapPalette palette) {
    return palette == TrackMapPalette::diverging || palette == TrackMapPalette::green_gray_red;
}

}  // namespace

ValueRange track_map_value_range(const application::records::widgets::PersistedTrackMapWidget& map,
                                 const std::vector<ValueRange>& lap_ranges) {
    ValueRange range{map.value_min, map.value_max};
    const bool min_auto = application::records::widgets::value_min_automatic(map);
    const bool max_auto = application::records::widgets::value_max_automatic(map);
    if (min_auto || max_auto) {
        const ValueRange automatic = automatic_range(lap_ranges);
        range = {min_auto ? automatic.first : map.value_min,
                 max_auto ? automatic.second : map.value_max};
    }
    const bool log = map.logarithmic;
    // These names refer into range, so the palette step below sees the values a fallback has
    // assigned.
    auto& [low, high] = range;
    if (!std::isfinite(low) || (log && low <= 0.0)) {
        range = log ? ValueRange{0.1, 1.0} : ValueRange{0.0, 1.0};
    } else if (!(high > low) || !std::isfinite(high) || (log && high <= 0.0)) {
        // Limits of 2 and 2 become 0.2 to 20 on a logarithmic scale and 1.5 to 2.5 on a linear
        // one.
        if (log)
            return {low / 10.0, low * 10.0};
        range = {low - 0.5, low + 0.5};
    }
    if (!log && diverges(map.palette)) {
        // The smallest width keeps the range from collapsing to a point at zero.
        constexpr double least_half_width = 2.220446049250313e-16;
        // A range of -2 to 5 becomes -5 to 5, with zero in the middle.
        const double w = std::max({std::abs(low), std::abs(high), least_half_width});
        range = {-w, w};
    }
    return range;
}

}  // namespace kelvanor::desk::widgets
