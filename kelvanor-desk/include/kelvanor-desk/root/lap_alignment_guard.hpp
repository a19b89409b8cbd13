#pragma once
// What a change of how selected laps are presented passes before it may realign them in time or
// distance: the pages' layout must still be the one the change was prepared against, and the
// player must be paused, so the videos drawn against the laps do not jump under a running
// playback, and the video panel may hold no more clips than alignment keeps in step. A change of
// colour alone passes once the layout check has. UI thread only; changes nothing.

#include <cstdint>
#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "ui-framework/app.hpp"

namespace kelvanor::desk::root {

// conflict "The workspace changed during presentation preparation." once the published layout
// moved past `prepared_layout_revision`; busy (250 ms) "Pause playback before changing lap
// alignment." while playback runs and the patch realigns; limit_exceeded while the video panel
// holds more clips than alignment keeps in step.
std::expected<void, application::ApplicationError> check_lap_alignment_guard(
    std::uint64_t prepared_layout_revision,
    const application::records::lap_presentation::Patch& patch, const kui::App& app);

}  // namespace kelvanor::desk::root
