#include "kelvanor-desk/root/lap_alignment_guard.hpp"

#include "kelvanor-desk/state/playback_controls.hpp"

namespace kelvanor::desk::root {

std::expected<void, application::ApplicationError> check_lap_alignment_guard(
    const application::records::lap_presentation::Patch& patch, const kui::App& app) {
    if (!patch.time_offset_seconds && !patch.distance_offset_meters)
        return {};
    const auto* controls = app.try_global<PlaybackControlsEntity>();
    if (controls != nullptr && controls->entity.read(app).playing)
        return std::unexpected(application::ApplicationError::retry_later(
            application::ErrorCode::busy, "Pause playback before changing lap alignment.",
            application::ipc_retry_after_ms));
    return {};
}

}  // namespace kelvanor::desk::root
