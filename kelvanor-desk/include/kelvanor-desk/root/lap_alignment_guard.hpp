#pragma once
// What a change of how selected laps are presented passes before it may realign them in time or
// distance: the player must be paused, so the videos drawn against the laps do not jump under a
// running playback. A change of colour alone always passes. UI thread only; changes nothing.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

// busy (250 ms) "Pause playback before changing lap alignment." while playback runs.
std::expected<void, application::ApplicationError> check_lap_alignment_guard(
    const application::records::lap_presentation::Patch& patch, const kui::App& app);

}  // namespace kelvanor::desk::root
