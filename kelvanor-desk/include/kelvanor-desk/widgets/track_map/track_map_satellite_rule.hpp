#pragma once
// When a track map may turn its satellite background on: imagery needs the map service (a
// usable maps proxy, not switched off) to draw it from and a loaded track to place it. A settings
// change that turns it on without them is refused with nothing changed; turning it off, or
// keeping it on, is never refused.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk {

inline constexpr const char* satellite_needs_track_message =
    "Satellite imagery requires a loaded track and enabled map service.";

// `saved_widget` is the track map's saved record, `settings` the settings it changes to (only
// their `satellite_visible` member is read).
std::expected<void, application::ApplicationError> check_satellite_turned_on(
    const application::Json& saved_widget, const application::Json& settings, const kui::App& app);

}  // namespace kelvanor::desk
