#include "kelvanor-desk/bridge/cursor_commit.hpp"

#include "kelvanor-application/features/cursor_feature.hpp"
#include "kelvanor-application/records/cursor/cursor_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/root/channel_construction_inputs.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace rc = application::records::cursor;

// The parts of the cursor an assistant edit reads and writes.
rc::View edited_view(const CursorState& cursor) {
    return {.axis = cursor.axis,
            .value = cursor.value,
            .explicit_visible_range = cursor.visible,
            .comparison_range = cursor.comparison};
}

bool changes(const rc::Edit& edit) {
    switch (edit.field) {
        case rc::Field::value:
            return edit.before.value != edit.after.value;
        case rc::Field::viewport:
            return edit.before.explicit_visible_range != edit.after.explicit_visible_range;
        case rc::Field::comparison:
            return edit.before.comparison_range != edit.after.comparison_range;
    }
    return false;
}

// Which part of the cursor the edit writes.
CursorTargetKind target_kind(rc::Field field) {
    switch (field) {
        case rc::Field::value:
            return CursorTargetKind::value;
        case rc::Field::viewport:
            return CursorTargetKind::visible;
        case rc::Field::comparison:
            return CursorTargetKind::comparison;
    }
    return CursorTargetKind::value;
}

// The edit's new values, as the cursor takes them.
CursorTarget target_of(const rc::View& after) {
    return {.visible = after.explicit_visible_range,
            .comparison = after.comparison_range,
            .value = after.value};
}

// The command's change is marked with its sequence number plus one, wrapping at 256, so that
// listeners tell the assistant's changes from the user's (origin 0).
ChangeOrigin change_origin_of(const application::CursorCommand& command) {
    return static_cast<ChangeOrigin>(command.sequence + 1);
}

void apply_edit(CursorState& cursor, CursorContext& cx, const rc::Edit& edit, ChangeOrigin origin) {
    apply_target(cursor, cx, target_of(edit.after), target_kind(edit.field), origin);
}

std::uint64_t selection_revision(const kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    return revision ? revision->counter->load() : 0;
}

bool follows_live_outing(const kui::App& app) {
    const auto* live = app.try_global<LiveLapRoles>();
    return live != nullptr && !live->live_outings.empty();
}

// The checks of a cursor command against the live program, in order: the workspace published
// since it was prepared, the pages' layout moved meanwhile (also a move not yet published), live
// outings, then what moving the cursor must seek.
std::optional<ApplicationError> cursor_refusal(const application::CursorCommand& command,
                                               const kui::App& app) {
    const std::uint64_t live = workspace_revision_now(app);
    if (const std::uint64_t published = workspace_revision_published(app).value_or(live);
        published != command.workspace_revision)
        return ApplicationError::revision_conflict(command.workspace_revision, published);
    if (live != command.layout_revision)
        return ApplicationError::make(ErrorCode::conflict,
                                      "The workspace changed while preparing the cursor command.");
    if (follows_live_outing(app))
        return ApplicationError::make(
            ErrorCode::unavailable,
            "Assistant cursor changes with live outings require the pending live-control "
            "adapter.");
    // The bound of sixteen laps with clips and sixteen clips concerns the video panel, which
    // holds at most four clips: only running playback refuses here. Too many selected laps are
    // the lap check's to refuse, in its own words.
    if (playback_running(app))
        return ApplicationError::retry_later(ErrorCode::busy,
                                             "Assistant cursor changes require paused playback "
                                             "and at most sixteen selected laps and video clips.",
                                             application::ipc_retry_after_ms);
    // The laps the cursor is read against: at most eight, each with its data complete.
    auto laps = root::capture_channel_construction_inputs(app);
    if (!laps)
        return std::move(laps.error());
    if (auto completed = root::require_completed_sources(*laps, app); !completed)
        return std::move(completed.error());
    return std::nullopt;
}

UiCommitStep commit_cursor(const application::UiCommitRequest& request, kui::Window&,
                           kui::App& app) {
    auto command =
        request.prepared ? request.prepared->attached.as<application::CursorCommand>() : nullptr;
    if (!command) {
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::invalid_arguments, "Missing cursor preparation."));
    }
    const auto* cursor = app.try_global<CursorEntity>();
    if (cursor == nullptr) {
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::unavailable, "The workspace closed."));
    }
    if (auto refusal = cursor_refusal(*command, app)) {
        return UiCommitStep::failed(std::move(*refusal));
    }
    auto edit = application::read_value<application::Record<rc::Edit>>(Json(command->edit));
    if (!edit) {
        return UiCommitStep::failed(ApplicationError::make(ErrorCode::internal, edit.error()));
    }
    // The cursor still holds what the edit was prepared from, and the new value lies inside the
    // axis's extent as it stands now (the laps may have changed since).
    const CursorState& current = cursor->entity.read(app);
    if (auto target = application::apply_prepared_cursor(*edit, edited_view(current),
                                                         cursor_extent(current, app));
        !target) {
        return UiCommitStep::failed(std::move(target.error()));
    }
    // An edit to the value the part already holds writes nothing: no event, no end of following.
    const bool changed = changes(*edit);
    if (changed) {
        app.update(cursor->entity, [&](CursorState& state, CursorContext& cx) {
            apply_edit(state, cx, *edit, change_origin_of(*command));
        });
    }
    return UiCommitStep::committed(changed, selection_revision);
}

}  // namespace

void add_cursor_commit_adapter(kui::App& app) {
    if (app.has_global<CursorEntity>()) {
        add_ui_feature_adapter(app, "cursor", {.native = commit_cursor});
    }
}

}  // namespace kelvanor::desk
