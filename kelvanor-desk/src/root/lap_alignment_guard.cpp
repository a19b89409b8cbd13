/*
 * Decides whether a prepared lap presentation patch may still be applied, testing for a changed
 * workspace, then running playback, then too many video clips. The first test that fails gives the
 * error, and nothing is modified here.
 */
#include "kelvanor-desk/root/lap_alignment_guard.hpp"

#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/video/video_panel.hpp"

namespace kelvanor::desk::root {

using application::ApplicationError;
using application::ErrorCode;

std::expected<void, ApplicationError> check_lap_alignment_guard(
    std::uint64_t prepared_layout_revision,
    const application::records::lap_presentation::Patch& patch, const kui::App& app) {
    // Comes before the look at the offsets, so a patch without them is also refused once the
    // revision differs.
    if (workspace_revision_now(app) != prepared_layout_revision)
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "The workspace changed during presentation preparation."));
    // Only a patch that carries an offset has to pass the playback and clip tests.
    if (!patch.time_offset_seconds && !patch.distance_offset_meters)
        return {};
    if (playback_running(app))
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, "Pause playback before changing lap alignment.",
            application::ipc_retry_after_ms));
    // Without a video panel global the clip test is passed over.
    if (const auto* panel = app.try_global<VideoPanelEntity>();
        panel && !panel->entity.read(app).within_clip_limit())
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded,
            "Lap alignment currently supports up to four loaded video clips."));
    return {};
}

}  // namespace kelvanor::desk::root
