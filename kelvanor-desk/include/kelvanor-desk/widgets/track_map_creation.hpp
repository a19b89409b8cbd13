#pragma once
// A new track map as the add-track-map dialog makes it from the user's choices: named after its
// channel ("Speed Track Map", or "Track Map" without one), with its legend shown, its colour
// scale automatic over 0 to 1, a channel line width of 6 and every switch off, so that it passes
// the track map's settings checks from the start.

#include <optional>

#include "kelvanor-application/records/widgets/persisted_widget_records.hpp"

namespace kelvanor::desk::widgets {

application::records::widgets::PersistedTrackMapWidget track_map_from_dialog_choices(
    application::records::widgets::TrackMapColorMode color_mode,
    application::records::widgets::TrackMapChannelLayout layout,
    application::records::widgets::TrackMapPalette palette, bool palette_inverted,
    std::optional<application::records::plot::PersistedTelemetryPlotChannel> channel);

}  // namespace kelvanor::desk::widgets
