#pragma once
// The two small controls that go with the satellite imagery of the editor's maps: the button that
// shows or hides it, and the line under it that names where the imagery comes from or, while no
// tile is drawn, why there is none. A view shows the toggle only while it has a satellite layer.

#include <optional>
#include <string>

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

class SatelliteLayer;

// What the attribution line says: the copyright while tiles are drawn (the built-in text when
// the proxy names none), else the last failure; nothing while hidden or before either.
struct SatelliteAttribution {
    std::string text;
    bool failure = false;
    friend bool operator==(const SatelliteAttribution&, const SatelliteAttribution&) = default;
};
std::optional<SatelliteAttribution> satellite_attribution(const SatelliteLayer* layer,
                                                          bool visible);

// The toggle of a view: "Hide Satellite Map" while shown, "Show Satellite Map" otherwise.
kui::Div render_satellite_toggle(const char* id, bool visible, kui::ClickHandler on_click,
                                 kui::Window& window, kui::App& app);

// The attribution over the map's bottom right corner; `compass_shown` moves it 32 px clear of
// the compass badge in that corner.
std::optional<kui::Div> render_satellite_attribution(const SatelliteLayer* layer, bool visible,
                                                     bool compass_shown, kui::Window& window);

}  // namespace kelvanor::desk
