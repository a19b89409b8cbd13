#pragma once
// The check a track map's settings pass before anything applies them: the widget applies none of
// a failing object, building a widget from one refuses it, and the settings service returns the
// check's error unchanged.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/widgets/widget_settings_records.hpp"

namespace kelvanor::application {

// In order, the first failure wins: the widget label rule; finite colour-scale bounds, increasing
// unless one of them is automatic; positive manual bounds on a logarithmic scale; a channel line
// width of 0.2 to 16; a band opacity, when given, of 0 to 1. Errors are `invalid_arguments`.
std::expected<void, ApplicationError> validate_track_map_settings(
    const records::widgets::TrackMapSettings& settings);

}  // namespace kelvanor::application
