#pragma once
// What the track map's settings panel shows and what its switches change, decided from the
// widget's settings alone: the band opacity with its default and the settings after one of the
// numbered switches was flipped. The panel keeps no settings of its own; every change is a copy
// of the widget's settings handed back to the widget.

#include <string>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk {

using SavedTrackMap = application::records::widgets::PersistedTrackMapWidget;

inline constexpr int track_map_legend_toggle = 2;
inline constexpr int track_map_inverted_toggle = 3;
inline constexpr int track_map_logarithmic_toggle = 4;
inline constexpr int track_map_offset_toggle = 5;
inline constexpr const char* best_sectors_description =
    "Each sector compares the best times of the two sides named in the widget's header. Click a "
    "sector to swap in the laps that set them.";

// The widget's own opacity, else 0.35 over the satellite background and 0.6 without it.
float track_map_band_opacity(const SavedTrackMap& settings);
// "60%": the opacity as a whole percentage.
std::string track_map_opacity_text(float opacity);

// The settings with switch `index` flipped; an unknown index changes nothing. Turning the
// logarithmic scale on moves a range that cannot be logarithmic: a minimum that is not a
// positive finite number becomes 0.1, a maximum that is not finite or not above it ten times
// the minimum.
SavedTrackMap toggle_track_map_setting(SavedTrackMap settings, int index);

}  // namespace kelvanor::desk
