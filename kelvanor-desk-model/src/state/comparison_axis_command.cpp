/*
 * Moves the comparison cursor to another axis on the assistant's behalf, and undoes or redoes such
 * a move. On the app side, a capture takes the cursor, the focused lap, its offsets and the extent
 * of each axis; planning then works from the published snapshot alone and converts the coordinates
 * through that lap. Direct and replayed plans end in the same check, which also builds the forward
 * and inverse edits. The commit compares the plan with the live app again before applying it.
 */
#include "kelvanor-desk-model/state/comparison_axis_command.hpp"

#include <cmath>

#include "kelvanor-application/records/command_edits/command_edit_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "telemetry-lib/laps/lap_resourcing.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

// The assistant's own origin for changes it commits.
constexpr ChangeOrigin assistant_origin = 1;

// Indexes the offsets and extents of a capture, so those arrays must be in the numeric order of
// CursorAxis.
std::size_t axis_index(CursorAxis axis) {
    return static_cast<std::size_t>(axis);
}

ApplicationError busy(const char* message) {
    return ApplicationError::retry_later(ErrorCode::busy, message, selection_retry_after_ms);
}

// What a plan needs from one snapshot. The published pointer borrows the snapshot's document, so
// this must not be used after the snapshot is gone; the capture is shared and keeps itself alive.
struct AxisSelection {
    std::uint64_t revision = 0;
    std::shared_ptr<const NavigationCapture> capture;
    const Json* published = nullptr;
};

// An incomplete selection or a missing revision is answered with a retryable busy error, while a
// missing capture payload is reported as unavailable. Past this point callers can use the capture
// and the document without checking for null.
std::expected<AxisSelection, ApplicationError> read_axis_selection(
    const application::PublishedSnapshot& snapshot) {
    const Json& selection = snapshot.document(selection_area);
    if (!selection.is_object() || selection.value("status", "") != "complete")
        return std::unexpected(busy(selection_incomplete_message));
    if (!selection.contains("revision") || !selection["revision"].is_number_unsigned())
        return std::unexpected(busy(selection_pending_message));
    std::shared_ptr<const NavigationCapture> capture;
    if (auto it = snapshot.payloads.find(selection_area); it != snapshot.payloads.end())
        capture = it->second.as<NavigationCapture>();
    if (!capture)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, navigation_capture_missing_message));
    return AxisSelection{.revision = selection["revision"].get<std::uint64_t>(),
                         .capture = std::move(capture),
                         .published = &selection};
}

// Takes off the source axis offset to get a place in the lap, looks up the lap's value there on
// the target axis, and adds the target offset. With offsets of 2 s and 5 m, a cursor at 12 s means
// 10 s into the lap; if the lap is at 400 m there, the result is 405 m.
std::optional<double> convert_one(const NavigationCapture& capture, double x, CursorAxis from,
                                  CursorAxis to) {
    const auto position =
        capture.lap->position_at(lap_axis_of(from), x - capture.offsets[axis_index(from)]);
    if (!position)
        return std::nullopt;
    const auto value = lap_value_on(*capture.lap, to, *position);
    if (!value)
        return std::nullopt;
    const double converted = *value + capture.offsets[axis_index(to)];
    // Infinite and NaN results are dropped here, so the clamping in convert_coordinates works on
    // ordinary numbers.
    return std::isfinite(converted) ? std::optional(converted) : std::nullopt;
}

// A range survives only if both ends convert; half a range would have no meaning on the new axis.
std::optional<AxisRange> convert_range(const NavigationCapture& capture,
                                       const std::optional<AxisRange>& range, CursorAxis from,
                                       CursorAxis to) {
    if (!range)
        return std::nullopt;
    const auto start = convert_one(capture, range->first, from, to);
    const auto end = convert_one(capture, range->second, from, to);
    if (!start || !end)
        return std::nullopt;
    return AxisRange{*start, *end};
}

// Drops a range whose end lies before its start, so (8, 5) becomes nullopt while (5, 5) is kept.
std::optional<AxisRange> ordered(std::optional<AxisRange> range) {
    if (range && range->second < range->first)
        return std::nullopt;
    return range;
}

Coordinates coordinates_of(const application::records::command_edits::Coordinates& recorded) {
    return {.axis = recorded.axis,
            .value = recorded.value,
            .visible = recorded.visible,
            .zoom = recorded.zoom,
            .comparison = recorded.comparison};
}

// Called with the ends swapped to get the inverse. The context is the same in both directions,
// because changing the axis does not change which laps are selected.
Json edit_json(const Coordinates& before, const Coordinates& after, const Json& context) {
    Json edit = Json::object();
    edit["before"] = application::write_value<application::Record<Coordinates>>(before);
    edit["after"] = application::write_value<application::Record<Coordinates>>(after);
    edit["context"] = context;
    return edit;
}

std::optional<std::uint64_t> workspace_revision_of(const application::PublishedSnapshot& snapshot) {
    auto revision = published_workspace_revision(snapshot);
    return revision ? std::optional(*revision) : std::nullopt;
}

// The check every plan ends in, a direct plan and a replayed record alike.
std::expected<AxisPreparation, ApplicationError> check_plan(
    const application::PublishedSnapshot& snapshot, std::uint64_t revision,
    const Coordinates& before, const Coordinates& after, const Json& context, bool replay) {
    auto current = read_axis_selection(snapshot);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // A stale request is told so before anything about the workspace.
    if (current->revision != revision)
        return std::unexpected(ApplicationError::revision_conflict(revision, current->revision));
    // In a replay, before and context come from the record, so this is where an undo or redo is
    // refused once the cursor or the selected laps have changed. A direct plan takes both from
    // this same snapshot.
    if (current->capture->coordinates != before || selected_context(*current->published) != context)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, axis_context_changed_message));
    // The axis change lays out every published page again: only within a context change's bound.
    if (auto workspace = published_workspace_revision(snapshot); !workspace)
        return std::unexpected(std::move(workspace.error()));
    return AxisPreparation{.revision = revision,
                           .before = before,
                           .after = after,
                           .context = context,
                           .edit = edit_json(before, after, context),
                           .inverse = edit_json(after, before, context),
                           .replay = replay,
                           .workspace_revision = workspace_revision_of(snapshot)};
}

}  // namespace

const application::RecordSpec<AxisArguments>& AxisArguments::spec() {
    static const auto spec = application::declare_record<AxisArguments>(
        {.name = "Arguments", .identity = "kelvanor_desk::globals::cursor::axis::Arguments"},
        {application::field<&AxisArguments::expected_revision, application::kinds::U64>(
             "expected_revision"),
         application::field<&AxisArguments::axis, application::UnitEnum<CursorAxis>>("axis")});
    return spec;
}

// Returns nullopt when there is nothing to convert with: too many selected laps, no focused lap,
// or a focused lap that is not among the entries, has no data or is not usable.
// read_axis_selection reports a snapshot without a capture as unavailable.
std::optional<NavigationCapture> capture_navigation(const kui::App& app) {
    const auto& laps = app.global<SelectedLapsEntity>().entity.read(app);
    if (laps.entries.size() > published_selection_limit)
        return std::nullopt;
    const auto navigation = focus_lap(laps, app);
    if (!navigation)
        return std::nullopt;
    const auto* entry = laps.find(navigation->id());
    const auto lap = lap_data(app, *navigation);
    if (entry == nullptr || !lap || !is_usable(app, *navigation))
        return std::nullopt;
    // Conversions run off the UI thread: they read copies of the lap's files taken now, so a
    // file that changes meanwhile cannot move the answers.
    const telemetry::LapHandle handle = lap->share();
    const auto captured =
        telemetry::resource_onto_captured(handle, telemetry::capture_lap_sources(handle));
    const auto& cursor = app.global<CursorEntity>().entity.read(app);
    // The offsets follow axis_index: time, distance, then track distance, which has none and gets
    // 0.
    NavigationCapture capture{
        .coordinates = cursor.coordinates(),
        .extents = {},
        .lap = captured.view,
        .offsets = {entry->time_offset_seconds, entry->distance_offset_meters, 0.0}};
    // The extent depends on the axis the cursor is on, so a copy of the cursor is set to each axis
    // in turn. The live cursor is not touched. An axis without an extent stays empty, and
    // convert_coordinates refuses it as a target.
    for (const auto axis : {CursorAxis::time, CursorAxis::distance, CursorAxis::track_distance}) {
        CursorState on_axis = cursor;
        on_axis.axis = axis;
        capture.extents[axis_index(axis)] = cursor_extent(on_axis, app);
    }
    return capture;
}

// Converts the position and the three optional ranges. A missing target extent is the one failure;
// a range that does not convert is left out, and the position falls back to a value inside the
// extent.
std::expected<Coordinates, ApplicationError> convert_coordinates(const NavigationCapture& capture,
                                                                 CursorAxis target) {
    const auto& extent = capture.extents[axis_index(target)];
    if (!extent)
        return std::unexpected(
            ApplicationError::make(ErrorCode::unavailable, axis_not_provided_message));
    const auto& from = capture.coordinates;
    Coordinates converted{.axis = target,
                          .value = 0,
                          .visible = std::nullopt,
                          .zoom = std::nullopt,
                          .comparison = std::nullopt};
    const double value = convert_one(capture, from.value, from.axis, target).value_or(0.0);
    // A position that cannot be converted starts as 0 and is then clamped. With an extent from 10
    // to 90 it becomes 10, and a converted 95 becomes 90.
    converted.value = std::min(extent->second, std::max(extent->first, value));
    // The visible range goes through move_into, while zoom and comparison have their ends clamped.
    // All three are checked for order afterwards.
    if (auto visible = convert_range(capture, from.visible, from.axis, target))
        converted.visible = ordered(move_into(*visible, *extent));
    if (auto zoom = convert_range(capture, from.zoom, from.axis, target))
        converted.zoom = ordered(clamp_ends(*zoom, *extent));
    if (auto comparison = convert_range(capture, from.comparison, from.axis, target))
        converted.comparison = ordered(clamp_ends(*comparison, *extent));
    return converted;
}

// Reduces the published selection to what decides whether an edit still fits: four fields per lap
// and the reference. Missing fields become null, so two contexts compare equal by plain JSON
// equality. Other published fields have no influence, but the order of the laps does.
Json selected_context(const Json& published_selection) {
    Json selected = Json::array();
    if (published_selection.contains("selected") && published_selection["selected"].is_array())
        for (const auto& lap : published_selection["selected"]) {
            Json kept = Json::object();
            for (const char* key :
                 {"id", "source", "time_offset_seconds", "distance_offset_meters"})
                kept[key] = lap.is_object() && lap.contains(key) ? lap[key] : Json(nullptr);
            selected.push_back(std::move(kept));
        }
    Json context = Json::object();
    context["selected"] = std::move(selected);
    context["reference"] = published_selection.contains("reference")
                               ? published_selection["reference"]
                               : Json(nullptr);
    return context;
}

// Checks the arguments' revision against the snapshot before converting anything, so a stale
// request is told about the conflict and not about a conversion problem.
std::expected<AxisPreparation, ApplicationError> plan_axis_change(
    Json arguments, const application::PublishedSnapshot& snapshot) {
    auto decoded = application::decode_operation_arguments<application::Record<AxisArguments>>(
        std::move(arguments));
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    auto selection = read_axis_selection(snapshot);
    if (!selection)
        return std::unexpected(std::move(selection.error()));
    if (decoded->expected_revision != selection->revision)
        return std::unexpected(
            ApplicationError::revision_conflict(decoded->expected_revision, selection->revision));
    const Coordinates before = selection->capture->coordinates;
    Coordinates after = before;
    // Asking for the axis already in use skips the conversion, so the coordinates stay exactly as
    // they are. It still yields a plan, with equal before and after.
    if (decoded->axis != before.axis) {
        auto converted = convert_coordinates(*selection->capture, decoded->axis);
        if (!converted)
            return std::unexpected(std::move(converted.error()));
        after = *converted;
    }
    return check_plan(snapshot, selection->revision, before, after,
                      selected_context(*selection->published), false);
}

// The record holds coordinates and context but no revision, so the snapshot's current one is used.
// The recorded coordinates are applied as they stand and not converted again, which brings an undo
// back to the exact earlier values.
std::expected<AxisPreparation, ApplicationError> replay_axis(
    Json record, const application::PublishedSnapshot& snapshot) {
    auto selection = read_axis_selection(snapshot);
    if (!selection)
        return std::unexpected(std::move(selection.error()));
    auto edit = application::decode_operation_arguments<
        application::Record<application::records::command_edits::CursorAxisEdit>>(
        std::move(record));
    if (!edit)
        return std::unexpected(std::move(edit.error()));
    return check_plan(snapshot, selection->revision, coordinates_of(edit->before),
                      coordinates_of(edit->after), edit->context, true);
}

// Compares the plan with the live app, which may have moved on since the snapshot was published.
// The revision covers the selection; the coordinates are compared separately, so a cursor that
// differs from the plan is refused even when the revision matches.
std::expected<void, ApplicationError> validate_axis_change(const AxisPreparation& preparation,
                                                           const kui::App& app) {
    const auto live = app.global<SelectionRevision>().counter->load();
    if (live != preparation.revision)
        return std::unexpected(ApplicationError::revision_conflict(preparation.revision, live));
    if (app.global<CursorEntity>().entity.read(app).coordinates() != preparation.before)
        return std::unexpected(
            ApplicationError::make(ErrorCode::conflict, coordinates_changed_message));
    return {};
}

// Checks conditions that do not depend on the plan. Running playback and blocking windows are
// passing states and give a retryable busy error, while too many selected laps gives
// limit_exceeded without a retry hint.
std::expected<void, ApplicationError> check_axis_change_guard(const kui::App& app) {
    if (playback_running(app))
        return std::unexpected(busy(axis_playback_message));
    if (app.global<SelectedLapsEntity>().entity.read(app).entries.size() >
        published_selection_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, axis_limit_message));
    if (assistant_context_blocked(app))
        return std::unexpected(busy(axis_windows_message));
    return {};
}

// Both checks run before the update, so a refusal leaves the cursor alone. Success is always true,
// even when the plan's before and after are equal.
std::expected<bool, ApplicationError> commit_axis_change(const AxisPreparation& preparation,
                                                         kui::App& app) {
    if (auto valid = validate_axis_change(preparation, app); !valid)
        return std::unexpected(std::move(valid.error()));
    if (auto free = check_axis_change_guard(app); !free)
        return std::unexpected(std::move(free.error()));
    app.update(app.global<CursorEntity>().entity, [&](CursorState& cursor, CursorContext& cx) {
        apply_coordinates(cursor, cx, preparation.after, assistant_origin);
    });
    // Noted after the coordinates are in place, so whoever reacts to the change finds the new axis
    // already set.
    note_selection_change(app);
    return true;
}

}  // namespace kelvanor::desk
