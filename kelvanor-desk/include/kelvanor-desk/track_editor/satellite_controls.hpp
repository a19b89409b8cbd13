#pragma once
// The two small controls that go with the satellite imagery of the editor's maps: the button that
// shows or hides it, and the line under it that names where the imagery comes from or, while no
// tile is drawn, why there is none. A build without a usable maps proxy has no imagery to show:
// its toggle says so in its tooltip and asks nothing of anyone.

#include <optional>
#include <string>

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"

namespace kelvanor::desk {

class SatelliteLayer;

inline constexpr const char* satellite_not_set_up_text =
    "Satellite imagery is not set up in this build.";

// What the attribution line says: the copyright while tiles are drawn (the built-in text when
// the proxy names none), else the last failure; nothing while hidden or before either.
struct SatelliteAttribution {
    std::string text;
    bool failure = false;
    friend bool operator==(const SatelliteAttribution&, const SatelliteAttribution&) = default;
};
std::optional<SatelliteAttribution> satellite_attribution(const SatelliteLayer* layer,
                                                          bool visible);

// The toggle of a view: "Hide Satellite Map" while shown, "Show Satellite Map" otherwise. Without
// a layer (no usable proxy) it is disabled and its tooltip says imagery is not set up.
kui::Div render_satellite_toggle(const char* id, bool visible, const SatelliteLayer* layer,
                                 kui::ClickHandler on_click, kui::Window& window, kui::App& app);

// Whether a view shows the toggle: with a layer, or without one because this build has no usable
// maps proxy (not when the user switched the satellite map off).
bool shows_satellite_toggle(const SatelliteLayer* layer, const kui::App& app);

// The attribution over the map's bottom right corner; `compass_shown` moves it 32 px clear of
// the compass badge in that corner.
std::optional<kui::Div> render_satellite_attribution(const SatelliteLayer* layer, bool visible,
                                                     bool compass_shown, kui::Window& window);

}  // namespace kelvanor::desk
