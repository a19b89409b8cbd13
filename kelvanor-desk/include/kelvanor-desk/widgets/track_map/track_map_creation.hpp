#pragma once
// A new track map as the add-track-map dialog makes it from the user's choices: named after its
// channel ("Speed Track Map", or "Track Map" without one), with its legend shown, its colour
// scale automatic over 0 to 1, a channel line width of 6 and every switch off, so that it passes
// the track map's settings checks from the start.

#include <optional>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk::widgets {

// A new map as the add dialog chose it; without a channel it holds the empty channel (no
// channel, the default style), which its saved form writes like any other.
application::records::widgets::PersistedTrackMapWidget track_map_from_dialog_choices(
    application::records::widgets::TrackMapColorMode color_mode,
    application::records::widgets::TrackMapChannelLayout layout,
    application::records::widgets::TrackMapPalette palette, bool palette_inverted,
    std::optional<application::records::plot::PersistedTelemetryPlotChannel> channel);

// A saved track map as a page opens it, with its saved values brought within what a map draws
// and its settings checks accept, so that a document written elsewhere neither draws what it
// cannot nor keeps every later settings change refused: a channel line width that is no number
// becomes 6, any other is kept within 0.2 to 16; a band opacity that is no number is dropped
// (the drawing's default applies), any other is kept within 0 to 1; on a logarithmic scale a
// lower bound that is not a positive number becomes 0.1 and an upper bound that is not a finite
// number above it becomes ten times the lower bound.
application::records::widgets::PersistedTrackMapWidget restored_track_map(
    application::records::widgets::PersistedTrackMapWidget saved);

}  // namespace kelvanor::desk::widgets
