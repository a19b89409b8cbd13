/*
 * Lets a settings change switch satellite imagery on only while the map service is enabled and a
 * track is loaded, and otherwise returns an unavailable error. Only the step from off to on is
 * checked.
 */
#include "kelvanor-desk/widgets/track_map/track_map_satellite_rule.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/track_editor/satellite_layer.hpp"

namespace kelvanor::desk {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

namespace {

bool asks_satellite(const Json& object) {
    if (!object.is_object())
        return false;
    // A missing or non-boolean value counts as not asking; the type test also keeps get from
    // throwing.
    const auto visible = object.find("satellite_visible");
    return visible != object.end() && visible->is_boolean() && visible->get<bool>();
}

bool map_service_enabled(const kui::App& app) {
    // Without a maps configuration the service counts as disabled.
    const auto* maps = app.try_global<GlobalMapsConfig>();
    return maps != nullptr && !maps->satellite_disabled;
}

bool track_loaded(const kui::App& app) {
    const auto* track = app.try_global<GlobalTrack>();
    return track != nullptr && track->track.has_value();
}

}  // namespace

std::expected<void, ApplicationError> check_satellite_turned_on(const Json& saved_widget,
                                                                const Json& settings,
                                                                const kui::App& app) {
    // A widget saved with imagery on passes even without a track, so its other settings stay
    // editable.
    if (!asks_satellite(settings) || asks_satellite(saved_widget))
        return {};
    if (map_service_enabled(app) && track_loaded(app))
        return {};
    return std::unexpected(
        ApplicationError::make(ErrorCode::unavailable, satellite_needs_track_message));
}

}  // namespace kelvanor::desk
