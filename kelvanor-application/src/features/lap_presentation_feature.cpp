/*
 * Changes the color and manual offsets of one selected lap, and replays such changes for undo and
 * redo. Both prepare_commit and recover find the lap in the published selection document, apply a
 * patch to its current state and pass the resulting edit to stage, which records the forward and
 * inverse edits beside the command to run. They differ in how they detect stale input: a new
 * change must name the current selection revision, while a recovery compares the source and the
 * values it touches. Nothing is altered here; the result is a staged change.
 */
#include "kelvanor-application/features/lap_presentation_feature.hpp"

#include "kelvanor-application/features/layout_feature.hpp"

#include "kelvanor-application/records/lap_presentation/lap_presentation_records.hpp"
#include "kelvanor-application/records/lap_presentation/patch_application.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"

namespace kelvanor::application {
namespace {

namespace lp = records::lap_presentation;

// The limit is inclusive, so 16 laps pass and 17 are refused. The refusal text repeats the number.
constexpr std::size_t presentation_lap_limit = 16;
// A fixed recovery charge: the change is a few numbers whatever its JSON says.
constexpr std::uint64_t presentation_recovery_bytes = 512;

ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, ipc_retry_after_ms);
}

// A missing key and a non-object both give null, so a caller can probe a half-published document
// and let the following type check fail.
Json member(const Json& object, const char* key) {
    return object.is_object() && object.contains(key) ? object[key] : Json(nullptr);
}

// Everything a change needs from one reading of the selection, so the revision, the color count
// and the lap state belong to the same publication.
struct SelectedLap {
    std::uint64_t revision = 0;
    std::uint64_t color_count = 0;
    std::size_t position = 0;
    std::optional<Uuid> source;
    lp::State state;
};

// Missing revision, colors or complete identities give a busy error that invites a retry, since
// the selection may still be on its way. Too many laps, or a lap that is not in the list, are
// final errors. The pending checks come first so that an unfinished list is not mistaken for one
// that lacks the lap.
std::expected<SelectedLap, ApplicationError> locate_selected_lap(const Json& selection,
                                                                 const Uuid& lap) {
    auto revision = read_u64(member(selection, "revision"));
    if (!revision) {
        return std::unexpected(busy("Selection publication is pending."));
    }
    auto colors = read_u64(member(selection, "color_count"));
    if (!colors) {
        return std::unexpected(busy("Selection color choices are pending."));
    }
    const Json selected = member(selection, "selected");
    if (!selected.is_array() || member(selection, "status") != "complete") {
        return std::unexpected(busy("Complete selection identities are required."));
    }
    if (selected.size() > presentation_lap_limit) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::limit_exceeded, "Presentation changes support at most 16 selected laps."));
    }
    for (std::size_t i = 0; i < selected.size(); ++i) {
        if (member(selected[i], "id") != lap.to_string()) {
            continue;
        }
        auto source = decode_operation_arguments<kinds::Optional<kinds::UuidText>>(
            Json(member(selected[i], "source")));
        // The entry is the lap's presentation beside its identity, whose keys it skips.
        auto current = decode_operation_arguments<Record<lp::State>>(Json(selected[i]));
        if (!source || !current) {
            return std::unexpected(!source ? source.error() : current.error());
        }
        // The index in the published array is kept as the position, which the staged command
        // carries together with the selection revision it was read at.
        return SelectedLap{*revision, *colors, i, *source, *current};
    }
    return std::unexpected(ApplicationError::make(ErrorCode::not_found,
                                                  "Choose an identified, currently selected lap."));
}

// Swaps the before and after states and fills the patch with old values for just the fields the
// edit set. If an edit moved the color from 2 to 5, the inverse expects 5 and sets 2, and leaves
// both offsets unset so that undo does not overwrite them.
lp::Edit inverse_of(const lp::Edit& edit) {
    lp::Patch patch;
    if (edit.patch.color_index) {
        patch.color_index = edit.before.color_index;
    }
    if (edit.patch.time_offset_seconds) {
        patch.time_offset_seconds = edit.before.time_offset_seconds;
    }
    if (edit.patch.distance_offset_meters) {
        patch.distance_offset_meters = edit.before.distance_offset_meters;
    }
    return lp::Edit{edit.lap, edit.source, edit.after, edit.before, patch};
}

StagedChange stage(const lp::Edit& edit, const SelectedLap& lap,
                   const PublishedSnapshot& snapshot) {
    auto command = std::make_shared<LapPresentationCommand>();
    command->edit = write_value<Record<lp::Edit>>(edit);
    command->position = lap.position;
    command->selection_revision = lap.revision;
    // The command records the layout revision as well as the selection revision, which is why
    // staging needs the whole snapshot and not just the selection document.
    command->layout_revision = published_layout_revision(snapshot);
    Json summary = Json::object();
    // The edit is copied into the summary while the command is still owned here; the pointer is
    // moved into the payload below.
    summary["forward"] = command->edit;
    summary["inverse"] = write_value<Record<lp::Edit>>(inverse_of(edit));
    summary["recovery_bytes"] = presentation_recovery_bytes;
    return StagedChange{
        std::move(summary),
        Payload::of(std::shared_ptr<const LapPresentationCommand>(std::move(command)))};
}

// Every field the patch sets still holds the value the change started from.
bool still_holds(const lp::State& current, const lp::Edit& edit) {
    // Fields the patch leaves unset are not compared, so a later change to the time offset does
    // not block undoing a color change.
    const auto& p = edit.patch;
    return (!p.color_index || current.color_index == edit.before.color_index) &&
           (!p.time_offset_seconds ||
            current.time_offset_seconds == edit.before.time_offset_seconds) &&
           (!p.distance_offset_meters ||
            current.distance_offset_meters == edit.before.distance_offset_meters);
}

}  // namespace

FeatureDescriptor LapPresentationFeature::descriptor() const {
    FeatureDescriptor feature;
    feature.id = "lap_presentation";
    feature.description = "Native lap colors and manual alignment";
    feature.version = 1;
    OperationDescriptor configure = register_typed_operation<Record<lp::Arguments>>(
        "configure",
        "Set a selected lap's color and/or manual time/distance alignment. Read lap IDs, revision, "
        "color_count "
        "and the indexed colors palette from selection.inspect. Offsets use seconds and meters, "
        "not displayed "
        "units; track-distance comparison ignores manual offsets. Omitted fields stay unchanged. "
        "Uses the native "
        "presentation controls, preserves selection/reference and channel caches, and supports "
        "scoped assistant "
        "undo/redo. Up to 16 selected laps and the bounded main-window workspace; pause playback "
        "before "
        "alignment changes, which currently support up to four loaded video clips.",
        ExecutionClass::bounded_ui_commit);
    configure.undoable = true;
    feature.operations.push_back(std::move(configure));
    return feature;
}

// Refused because this entry point receives a single document, while staging also reads the layout
// revision from another one; prepare_commit does the work.
ChangeOutcome LapPresentationFeature::mutate_publication(const Json&, MutationRequest) const {
    return std::unexpected(ApplicationError::make(
        ErrorCode::invalid_arguments, "Presentation requires published selection context."));
}

ChangeOutcome LapPresentationFeature::prepare_commit(const PublishedSnapshot& snapshot,
                                                     MutationRequest request) const {
    if (request.operation != "configure") {
        return std::unexpected(ApplicationError::make(ErrorCode::invalid_arguments,
                                                      "Unknown lap presentation command."));
    }
    auto arguments =
        decode_operation_arguments<Record<lp::Arguments>>(std::move(request.arguments));
    if (!arguments) {
        return std::unexpected(arguments.error());
    }
    auto lap = locate_selected_lap(snapshot.document("selection"), arguments->lap);
    if (!lap) {
        return std::unexpected(lap.error());
    }
    // The revision is compared before the patch is applied, so a stale caller learns of the
    // conflict rather than getting an error about values it chose from an older selection.
    if (arguments->expected_revision != lap->revision) {
        return std::unexpected(
            ApplicationError::revision_conflict(arguments->expected_revision, lap->revision));
    }
    auto after = lp::apply_patch(lap->state, arguments->patch, lap->color_count);
    if (!after) {
        return std::unexpected(after.error());
    }
    // The request may carry its own revision beside the one in the arguments, and both must match.
    // With the selection at 7, arguments at 7 and a request at 6, the call is refused with 6
    // reported as the stale number. A request without one falls back to the value already checked.
    const std::uint64_t call = request.expected_revision.value_or(arguments->expected_revision);
    if (call != lap->revision) {
        return std::unexpected(ApplicationError::revision_conflict(call, lap->revision));
    }
    return stage(lp::Edit{arguments->lap, lap->source, lap->state, *after, arguments->patch}, *lap,
                 snapshot);
}

// Replays a recorded edit, which may be a forward or an inverse one. No revision is compared,
// because unrelated selection changes should not block recovery; the lap must still be selected,
// have the same source and hold the edit's starting values.
ChangeOutcome LapPresentationFeature::recover(const PublishedSnapshot& snapshot,
                                              RecoveryRecord record) const {
    auto edit = decode_operation_arguments<Record<lp::Edit>>(std::move(record.recorded));
    if (!edit) {
        return std::unexpected(edit.error());
    }
    auto lap = locate_selected_lap(snapshot.document("selection"), edit->lap);
    if (!lap) {
        return std::unexpected(lap.error());
    }
    if (lap->source != edit->source || !still_holds(lap->state, *edit)) {
        return std::unexpected(ApplicationError::make(
            ErrorCode::conflict, "The affected lap presentation changed after this action."));
    }
    // The patch goes onto the present state, not the recorded one, so fields changed since then
    // keep their new values. The staged edit takes that state as its before, which gives the next
    // undo or redo a current starting point.
    auto after = lp::apply_patch(lap->state, edit->patch, lap->color_count);
    if (!after) {
        return std::unexpected(after.error());
    }
    return stage(lp::Edit{edit->lap, lap->source, lap->state, *after, edit->patch}, *lap, snapshot);
}

}  // namespace kelvanor::application
