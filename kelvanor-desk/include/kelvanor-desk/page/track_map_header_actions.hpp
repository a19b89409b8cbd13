#pragma once
// The header buttons of a track map widget before its settings: the satellite imagery toggle
// (only while the map has imagery to show) and the follow-car toggle. Each flips its switch in
// the widget's saved form, as the map's settings would.

#include <vector>

#include "kelvanor-desk/widgets/responsive_widget_header.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

struct TelemetryWidget;

// The text the imagery toggle refuses with while no track places the map on the earth.
inline constexpr const char* load_track_for_imagery =
    "Load a track before enabling satellite imagery";

// The map's toggles, in header order; none for a widget of another kind.
std::vector<HeaderAction> track_map_header_actions(const TelemetryWidget& widget,
                                                   const kui::WeakEntity<TelemetryWidget>& self,
                                                   const kui::App& app);

// Flips the map's imagery on or off; turning it on while no track is loaded is refused with a
// warning notification in `window`, leaving the map as it was.
void toggle_track_map_satellite(const kui::WeakEntity<TelemetryWidget>& self, kui::Window& window,
                                kui::App& app);
void toggle_track_map_following(const kui::WeakEntity<TelemetryWidget>& self, kui::App& app);

}  // namespace kelvanor::desk
