/*
 * Decides whether a file prepared earlier may still be attached, by comparing what was recorded at
 * preparation with the current state of the application. The checks run in a fixed order and the
 * first failure is returned, so the order decides which message the person sees. Nothing is
 * modified along the way.
 */
#include "kelvanor-desk/page/script_reload/file_attachment_check.hpp"

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using Checked = std::expected<void, ApplicationError>;

std::unexpected<ApplicationError> refuse(ErrorCode code, const char* message) {
    return std::unexpected(ApplicationError::make(code, message));
}

// The parts in the order they are compared.
bool context_moved(const ContextFingerprint& stored, const kui::App& app) {
    // Without a captured fingerprint there is nothing to compare, so this test passes and the
    // later checks decide.
    if (stored.unit_system == 2)
        return false;  // not captured yet
    const ContextFingerprint now = ContextFingerprint::capture(app);
    return stored.unit_system != now.unit_system ||
           stored.selection_generation != now.selection_generation ||
           stored.track_revision != now.track_revision || stored.x_axis != now.x_axis;
}

Checked check_revisions(const FileAttachmentCheck& check, const kui::App& app) {
    const std::optional<std::uint64_t> layout =
        check.layout_revision ? check.layout_revision(app) : std::nullopt;
    // A missing callback and a callback without a result are treated alike: there is no layout to
    // attach to.
    if (!layout)
        return refuse(ErrorCode::unavailable, workspace_closed_message);
    if (*layout != check.prepared_layout_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(check.prepared_layout_revision, *layout));
    const auto* track = app.try_global<GlobalTrack>();
    // No track counts as revision 0, so a file prepared without a track still matches while there
    // is none.
    const std::uint64_t track_revision = track ? track->generation : 0;
    if (track_revision != check.prepared_track_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(check.prepared_track_revision, track_revision));
    // Compared when both the recorded revision and the means to read the current one are present;
    // otherwise this test is skipped.
    if (check.extra_channels_revision && check.current_extra_channels_revision &&
        check.current_extra_channels_revision(app) != *check.extra_channels_revision)
        return refuse(ErrorCode::unavailable, available_channels_changed_message);
    return {};
}

Checked check_selection(const kui::App& app) {
    const auto* selection = app.try_global<SelectedLapsEntity>();
    if (!selection)
        return refuse(ErrorCode::unavailable, attachment_selection_message);
    const SelectedLaps& laps = selection->entity.read(app);
    // Too many laps and running playback share one message with a missing selection. An empty
    // selection passes this function, since the loop has nothing to reject.
    if (laps.entries.size() > context_lap_source_limit || playback_running(app))
        return refuse(ErrorCode::unavailable, attachment_selection_message);
    for (const SelectedLapEntry& entry : laps.entries) {
        // A lap that has no outing is refused before the handle is used.
        if (!entry.lap.outing)
            return refuse(ErrorCode::unavailable, attachment_optimal_lap_message);
        const auto outing = entry.lap.outing->upgrade();
        // The outing is held weakly, so it may have gone since the lap was selected; that is
        // refused just like a disabled one.
        if (!outing || !outing->read(app).enabled)
            return refuse(ErrorCode::unavailable, attachment_enabled_outings_message);
        // The lap's own error is passed on unchanged, so the caller learns the specific reason.
        if (auto ready = prepare_context_lap(entry.lap, app); !ready)
            return std::unexpected(ready.error());
    }
    return {};
}

}  // namespace

Checked validate_file_attachment(const FileAttachmentCheck& check, kui::App& app) {
    // Comes first, so a changed context is reported as a conflict even if a revision differs too.
    if (context_moved(check.fingerprint, app))
        return refuse(ErrorCode::conflict, file_context_changed_message);
    if (auto revisions = check_revisions(check, app); !revisions)
        return revisions;
    // Optional: without a callback, the file makes no demands on channels.
    if (check.channel_requirement)
        if (auto met = check.channel_requirement(app); !met)
            return met;
    if (assistant_context_blocked(app))
        return refuse(ErrorCode::unavailable, file_attachment_blocked_message);
    return check_selection(app);
}

}  // namespace kelvanor::desk
