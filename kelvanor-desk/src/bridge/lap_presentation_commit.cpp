// The UI side of the assistant's lap presentation commands: a selected lap's colour and manual
// time or distance alignment change while the selection is still the one the command was
// prepared against and the lap still shows what the command started from.

#include "kelvanor-desk/bridge/lap_presentation_commit.hpp"

#include "kelvanor-application/features/lap_presentation_feature.hpp"
#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/root/lap_alignment_guard.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
namespace lp = application::records::lap_presentation;

// A presentation change re-lays out one window's plots; more selected laps than this are more
// than one commit re-draws.
constexpr std::size_t presentation_lap_limit = 16;
constexpr std::uint64_t presentation_retry_after_ms = 250;

ApplicationError presentation_moved() {
    return ApplicationError::make(
        ErrorCode::conflict, "The selected lap or its presentation changed during preparation.");
}

// The window and the selection as a presentation change needs them: the main window alone, and
// the lap still selected where the change found it.
std::optional<ApplicationError> presentation_scope_refusal(std::size_t position,
                                                           std::size_t selected,
                                                           const kui::App& app) {
    if (app.windows().size() != 1)
        return ApplicationError::retry_later(
            ErrorCode::busy,
            "Close secondary windows before changing lap presentation through an assistant.",
            presentation_retry_after_ms);
    if (selected > presentation_lap_limit)
        return ApplicationError::make(ErrorCode::limit_exceeded,
                                      "Presentation changes support at most 16 selected laps.");
    if (position >= selected)
        return ApplicationError::make(ErrorCode::conflict, "The lap is no longer selected.");
    return std::nullopt;
}

std::uint64_t selection_revision(const kui::App& app) {
    const auto* revision = app.try_global<SelectionRevision>();
    return revision ? revision->counter->load() : 0;
}

bool still_holds(const SelectedLapEntry& entry, const lp::Edit& edit) {
    const lp::Patch& patch = edit.patch;
    return (!patch.color_index || entry.color_index == edit.before.color_index) &&
           (!patch.time_offset_seconds ||
            entry.time_offset_seconds == edit.before.time_offset_seconds) &&
           (!patch.distance_offset_meters ||
            entry.distance_offset_meters == edit.before.distance_offset_meters);
}

UiCommitStep commit_presentation(const application::UiCommitRequest& request, kui::Window&,
                                 kui::App& app) {
    auto command = request.prepared
                       ? request.prepared->attached.as<application::LapPresentationCommand>()
                       : nullptr;
    if (!command) {
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::conflict, "Missing presentation preparation."));
    }
    const auto* laps = app.try_global<SelectedLapsEntity>();
    if (laps == nullptr) {
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::unavailable, "The workspace closed."));
    }
    auto edit = application::read_value<application::Record<lp::Edit>>(command->edit);
    if (!edit)
        return UiCommitStep::failed(ApplicationError::make(ErrorCode::internal, edit.error()));
    if (const auto current = selection_revision(app); current != command->selection_revision)
        return UiCommitStep::failed(
            ApplicationError::revision_conflict(command->selection_revision, current));
    if (auto guard = root::check_lap_alignment_guard(command->layout_revision, edit->patch, app);
        !guard)
        return UiCommitStep::failed(std::move(guard.error()));
    // The position and identity the selection was published with name the lap.
    const SelectionSnapshot published = capture_selection_snapshot(app);
    const auto& entries = laps->entity.read(app).entries;
    if (auto refusal = presentation_scope_refusal(command->position, entries.size(), app))
        return UiCommitStep::failed(std::move(*refusal));
    if (command->position >= published.selected.size())
        return UiCommitStep::failed(
            ApplicationError::make(ErrorCode::conflict, "Missing selected lap."));
    // The lap at that place now, built from the program's own laps, must still be the one the
    // assistant was shown there.
    if (published.selected[command->position].identity.id != edit->lap)
        return UiCommitStep::failed(ApplicationError::make(
            ErrorCode::conflict, "The native lap no longer matches the published identity."));
    if (!still_holds(entries[command->position], *edit))
        return UiCommitStep::failed(presentation_moved());
    const kui::EntityId lap = entries[command->position].lap.id();
    std::expected<bool, ApplicationError> changed = false;
    app.update(laps->entity, [&](SelectedLaps& state, SelectionContext& cx) {
        changed = apply_presentation(state, cx, lap, edit->patch);
    });
    if (!changed)
        return UiCommitStep::failed(std::move(changed.error()));
    return UiCommitStep::committed(*changed, selection_revision);
}

}  // namespace

void add_lap_presentation_commit_adapter(kui::App& app) {
    if (app.has_global<SelectedLapsEntity>() && app.has_global<SelectionRevision>())
        add_ui_feature_adapter(app, "lap_presentation", {.native = commit_presentation});
}

}  // namespace kelvanor::desk
