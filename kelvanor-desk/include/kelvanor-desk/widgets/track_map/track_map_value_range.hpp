#pragma once
// The value range a track map's channel colouring spreads over its palette: the saved bounds,
// or for an automatic bound the laps' own extremes, repaired so that it is finite, not empty,
// positive on a logarithmic scale and symmetric about zero for the two diverging palettes.

#include <optional>
#include <utility>
#include <vector>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk::widgets {

using ValueRange = std::pair<double, double>;

// `lap_ranges` holds the (min, max) of each drawn lap's series; laps without one are left out.
ValueRange track_map_value_range(const application::records::widgets::PersistedTrackMapWidget& map,
                                 const std::vector<ValueRange>& lap_ranges);

}  // namespace kelvanor::desk::widgets
