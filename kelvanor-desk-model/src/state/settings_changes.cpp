/*
 * Prepares and commits two kinds of settings change, the display units and the vehicle geometry.
 * Preparation reads a published snapshot and yields the values before and after, plus the settings
 * and workspace revisions they were judged against. A commit runs later on the live app, checks
 * those revisions and the old values again, and writes only if they still hold. A change that took
 * effect is counted at once, so the next revision check sees it. Recovery turns a recorded edit
 * into the same kind of preparation, so an undo is staged like a fresh change.
 */
#include "kelvanor-desk-model/state/settings_changes.hpp"

#include <array>
#include <string>
#include <string_view>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/registry/record_reader.hpp"
#include "kelvanor-application/registry/typed_operation.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings_feature.hpp"
#include "kelvanor-desk-model/state/context_capacity.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/page_facts.hpp"
#include "kelvanor-desk-model/state/page_list_revision.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;

constexpr std::uint64_t retry_after_ms = 250;
// The bounds in this text are words only. commit_geometry_change enforces
// geometry_map_widget_limit and geometry_lap_limit, so the two must be kept in step by hand.
constexpr const char* configure_description =
    "Set car width and GPS sensor offsets in meters, using app_settings.inspect's revision. Width "
    "0 uses the default line width. Positive X is right; positive Y is forward. Uses the native "
    "vehicle-geometry validator; preserves source coordinates and all other preferences. Initial "
    "bounds: one window, eight maps/eight completed selected laps and no registered live "
    "outings. Supports assistant recovery. Rendering the changed geometry follows the same path "
    "as a native settings edit.";

// The geometry's members, in the order a missing one is named.
constexpr std::array<std::string_view, 3> geometry_members = {
    "car_width_m", "gps_sensor_offset_x_m", "gps_sensor_offset_y_m"};

// Without the counter the revision reads as 0, so a preparation made against any other revision
// ends in a conflict.
std::uint64_t settings_revision_now(const kui::App& app) {
    const auto* revision = app.try_global<AppSettingsRevision>();
    return revision ? revision->counter->load() : 0;
}

// Every lap the new outline is drawn on must be ready for it: the selected laps in selection
// order, then the reference.
std::expected<void, ApplicationError> prepare_selected_laps(const SelectedLaps& selection,
                                                            const kui::App& app) {
    // Stops at the first lap that is not ready and returns its error; later laps and the reference
    // are then not asked.
    for (const SelectedLapEntry& entry : selection.entries)
        if (auto ready = prepare_context_lap(entry.lap, app); !ready)
            return ready;
    // The reference need not be among the selected entries, so it is checked on its own. If it is
    // also selected, it is asked twice.
    if (selection.reference)
        return prepare_context_lap(*selection.reference, app);
    return {};
}

ApplicationError conflict(const char* message) {
    return ApplicationError::make(ErrorCode::conflict, message);
}

// Writes an edit in its record form. Geometry recovery decodes that same form, so the names and
// types of the record must stay readable for recorded edits.
template <class Edit>
Json edit_json(const Edit& edit) {
    return application::write_value<application::Record<Edit>>(edit);
}

// The staging checked the workspace publication of the same snapshot, so it is read again here.
application::ChangeOutcome staged_unit(
    std::expected<settings_units::StagedUnitChange, ApplicationError> change,
    const application::PublishedSnapshot& snapshot) {
    if (!change)
        return std::unexpected(std::move(change.error()));
    auto workspace = published_workspace_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    // The expected revision comes from the prepared request, the workspace revision from the
    // snapshot. check_unit_preparation later compares both with the live app.
    UnitChangePreparation preparation{.expected_revision = change->request.revision,
                                      .workspace_revision = *workspace,
                                      .before = change->forward.before,
                                      .after = change->forward.after};
    // The summary holds the edit in both directions as JSON; the attached payload holds the typed
    // preparation with its revisions, which the summary lacks.
    return application::StagedChange{
        .summary = {{"forward", edit_json(change->forward)},
                    {"inverse", edit_json(change->reverse)}},
        .attached =
            application::Payload::of(std::make_shared<const UnitChangePreparation>(preparation))};
}

// The comparison is exact, with no tolerance: 1.9 and 1.9000001 differ. Recorded numbers therefore
// have to survive storage unchanged for an undo to match.
bool same_geometry(const SatelliteViewSettings& a, const SatelliteViewSettings& b) {
    // Compared as numbers: a value that is not a number never equals.
    return a.car_width_m == b.car_width_m && a.gps_sensor_offset_x_m == b.gps_sensor_offset_x_m &&
           a.gps_sensor_offset_y_m == b.gps_sensor_offset_y_m;
}

application::ChangeOutcome staged_geometry(
    std::expected<GeometryChangePreparation, ApplicationError> change) {
    if (!change)
        return std::unexpected(std::move(change.error()));
    const VehicleGeometryEdit forward{.before = change->before, .after = change->after};
    // The inverse swaps the two values: a change of width from 0 to 1.9 is undone by an edit from
    // 1.9 to 0.
    const VehicleGeometryEdit inverse{.before = change->after, .after = change->before};
    // The preparation is moved into the payload here, which is why both edits above take their own
    // copies first.
    return application::StagedChange{
        .summary = {{"forward", edit_json(forward)}, {"inverse", edit_json(inverse)}},
        .attached = application::Payload::of(
            std::make_shared<const GeometryChangePreparation>(std::move(*change)))};
}

}  // namespace

std::optional<std::uint64_t> layout_revision_now(kui::Window& window, kui::App& app) {
    const auto* page_list = app.try_global<PageListRevision>();
    const std::optional<std::uint64_t> own =
        page_list ? page_list->of(window.handle(), app) : std::nullopt;
    // A window without a page list entry has no layout revision, even if a workspace is published.
    // The callers compare the empty result with a number, which never matches, so the commit ends
    // in a conflict.
    if (!own)
        return std::nullopt;
    // A change was prepared against the published workspace's revision, which counts every
    // change of its content (rows as well as pages); the page list's own count is only what a
    // workspace that is not published carries.
    if (const std::uint64_t published = page_workspace_revision(app); published != 0)
        return published;
    return own;
}

// Returns the revision a change is tied to, or the reason it cannot be staged now. The capacity
// error takes priority over a workspace that is still pending.
std::expected<std::uint64_t, ApplicationError> published_workspace_revision(
    const application::PublishedSnapshot& snapshot) {
    // A change of the context lays out every published page again: only within its bound.
    if (auto capacity = check_context_capacity(snapshot); !capacity)
        return std::unexpected(std::move(capacity.error()));
    const Json& workspace = snapshot.document("workspace");
    // Signed and unsigned integers are both accepted, and reading the number as signed first lets
    // a negative one be refused before the unsigned read below. So 12 passes, while -1, 3.5 and
    // "12" are answered as busy.
    if (!workspace.contains("revision") || !workspace["revision"].is_number_integer() ||
        workspace["revision"].get<std::int64_t>() < 0)
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, workspace_pending_message, context_capacity_retry_after_ms));
    return workspace["revision"].get<std::uint64_t>();
}

// ---- units ----

std::expected<settings_units::AppSettingsView, ApplicationError>
AppUnitStaging::describe_app_settings_publication(
    const application::PublishedSnapshot& states) const {
    // A document that is not there yet is a matter of waiting, so it gives busy with a delay. One
    // that is there but cannot be read gives the reader's own error.
    const Json& published = states.document(app_settings_area);
    if (published.is_null())
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, app_settings_pending_message, retry_after_ms));
    auto current = read_published_app_settings(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    return settings_units::AppSettingsView{.revision = current->first,
                                           .unit_set = current->second.unit_set};
}

std::expected<settings_units::StagedUnitChange, ApplicationError> AppUnitStaging::stage(
    const application::PublishedSnapshot& states, settings_units::PreparationRequest request,
    settings_units::Edit forward, settings_units::Edit reverse) const {
    // The revision is dropped here: the call serves only to refuse a change while the workspace is
    // pending or over capacity. staged_unit reads the number again for the preparation.
    if (auto workspace = published_workspace_revision(states); !workspace)
        return std::unexpected(std::move(workspace.error()));
    return settings_units::StagedUnitChange{
        .request = std::move(request), .forward = forward, .reverse = reverse};
}

application::ChangeOutcome stage_unit_change(const application::PublishedSnapshot& snapshot,
                                             application::MutationRequest request) {
    const AppUnitStaging staging;
    // The arguments' revision, however the number was written (a signed integer reads too).
    std::uint64_t revision = request.expected_revision.value_or(0);
    // The request's own revision wins; the arguments are consulted only when it is missing. With
    // no request revision and an argument of 7 the result is 7, and a number that cannot be read
    // leaves 0.
    if (!request.expected_revision && request.arguments.is_object())
        revision = application::read_u64(request.arguments.value("expected_revision", Json()))
                       .value_or(revision);
    // The arguments are moved away here, so the revision has to be read from them beforehand.
    settings_units::PreparationRequest preparation{.feature = std::move(request.feature),
                                                   .operation = std::move(request.operation),
                                                   .arguments = std::move(request.arguments),
                                                   .revision = revision};
    return staged_unit(
        settings_units::UnitSystemFeature{}.prepare(snapshot, staging, std::move(preparation)),
        snapshot);
}

application::ChangeOutcome stage_unit_recovery(const application::PublishedSnapshot& snapshot,
                                               application::RecoveryRecord record) {
    const AppUnitStaging staging;
    // A recovery has no caller's revision or arguments, so those start as 0 and empty. What to
    // restore comes from the recorded edit.
    settings_units::RecoveryRequest recovery{
        .request = {.feature = record.feature, .operation = "set", .arguments = {}, .revision = 0},
        .recorded_edit = std::move(record.recorded)};
    return staged_unit(settings_units::UnitSystemFeature{}.prepare_recovery(snapshot, staging,
                                                                            std::move(recovery)),
                       snapshot);
}

// Checks the live app against the preparation without changing anything. The revision comes first
// because its error can tell the caller both numbers.
std::expected<bool, ApplicationError> check_unit_preparation(
    const UnitChangePreparation& preparation, kui::Window& window, kui::App& app) {
    const std::uint64_t now = settings_revision_now(app);
    if (now != preparation.expected_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(preparation.expected_revision, now));
    // The value is compared as well as the revision, since the edit and its count are separate
    // steps and an equal count alone does not prove equal units.
    if (read_app_settings(app).unit_set != preparation.before)
        return std::unexpected(conflict(display_units_changed_message));
    // The layout revision may be empty, and an empty one equals no number, so a window without a
    // layout is refused too.
    if (layout_revision_now(window, app) != preparation.workspace_revision)
        return std::unexpected(conflict(unit_workspace_changed_message));
    // Success always carries true; a refusal travels as the error, so callers test the result
    // itself and not this value.
    return true;
}

// A blocked context is expected to pass, so this asks for a retry after a delay, where the failed
// checks of check_unit_preparation report conflicts.
std::expected<void, ApplicationError> check_unit_change_guard(const kui::App& app) {
    if (assistant_context_blocked(app))
        return std::unexpected(
            ApplicationError::retry_later(ErrorCode::busy, units_blocked_message, retry_after_ms));
    return {};
}

std::expected<bool, ApplicationError> commit_unit_change(const UnitChangePreparation& preparation,
                                                         kui::Window& window, kui::App& app) {
    // The preparation was made from a published snapshot, which the live app may have moved past,
    // so its checks run again right before the write.
    if (auto checked = check_unit_preparation(preparation, window, app); !checked)
        return std::unexpected(std::move(checked.error()));
    if (auto free = check_unit_change_guard(app); !free)
        return std::unexpected(std::move(free.error()));
    // The plots and widgets rebuild their values on the settings' unit change event.
    const bool changed = app.update(app.global<AppSettingsEntity>().entity,
                                    [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                                        return set_unit_set(settings, cx, preparation.after);
                                    });
    // Counted at once: the entity's observers run only when the commit's update ends.
    if (changed)
        note_app_settings_changed(app);
    return changed;
}

// ---- vehicle geometry ----

// A geometry member left out would silently become 0: each must be given (null passes here
// and is refused by the reader).
std::expected<void, ApplicationError> require_geometry_members(const Json& arguments) {
    // Arguments come in two shapes: an object with a "settings" key, or an array whose second
    // element is the settings. For any other shape the pointer stays null, and the loop then
    // reports the first member as missing.
    const Json* settings = nullptr;
    if (arguments.is_object() && arguments.contains("settings"))
        settings = &arguments["settings"];
    else if (arguments.is_array() && arguments.size() > 1)
        settings = &arguments[1];
    // The first missing name in the array's order is reported. Given only car_width_m, the error
    // names settings.gps_sensor_offset_x_m.
    for (std::string_view name : geometry_members) {
        if (settings == nullptr || !settings->is_object() || !settings->contains(name))
            return std::unexpected(ApplicationError::invalid_arguments(
                "settings." + std::string(name) + " is required."));
    }
    return {};
}

std::expected<GeometryChangePreparation, ApplicationError> prepare_geometry_change(
    const application::PublishedSnapshot& snapshot, Json arguments,
    std::optional<std::uint64_t> request_revision) {
    // Has to look at the raw JSON before decoding. Once decoded, a member left out has its default
    // and can no longer be told from a given 0.
    if (auto given = require_geometry_members(arguments); !given)
        return std::unexpected(std::move(given.error()));
    auto decoded =
        application::decode_operation_arguments<application::Record<VehicleGeometryArguments>>(
            std::move(arguments));
    if (!decoded)
        return std::unexpected(std::move(decoded.error()));
    const Json& published = snapshot.document(app_settings_area);
    if (published.is_null())
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, app_settings_pending_message, retry_after_ms));
    auto current = read_published_app_settings(published);
    if (!current)
        return std::unexpected(std::move(current.error()));
    // The revision can arrive twice, in the arguments and with the request; without the second,
    // the first stands in for it.
    const std::uint64_t expected = request_revision.value_or(decoded->expected_revision);
    // Both must equal the published revision, and the arguments' number is the one reported if it
    // is wrong. With 8 published, arguments 8 and request 7 report 7; arguments 6 and request 7
    // report 6.
    if (decoded->expected_revision != current->first || expected != current->first)
        return std::unexpected(ApplicationError::revision_conflict(
            decoded->expected_revision != current->first ? decoded->expected_revision : expected,
            current->first));
    if (!vehicle_geometry_in_range(decoded->settings))
        return std::unexpected(ApplicationError::invalid_arguments(vehicle_geometry_range_message));
    // Staging looks at the workspace last: a stale or out of range request is answered as such
    // whatever the layout holds.
    auto workspace = published_workspace_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    // The old values come from the published settings, not from the caller, so the inverse edit
    // restores what was really in force at that revision.
    return GeometryChangePreparation{.before = current->second.satellite_view,
                                     .after = decoded->settings,
                                     .expected_revision = current->first,
                                     .workspace_revision = *workspace};
}

std::expected<GeometryChangePreparation, ApplicationError> prepare_geometry_recovery(
    const application::PublishedSnapshot& snapshot, Json recorded) {
    auto current = read_published_app_settings(snapshot.document(app_settings_area));
    if (!current)
        return std::unexpected(std::move(current.error()));
    auto edit = application::decode_operation_arguments<application::Record<VehicleGeometryEdit>>(
        std::move(recorded));
    if (!edit)
        return std::unexpected(std::move(edit.error()));
    // An undo is tied to the values, not to the revision of the original change. After 0 to 1.9,
    // the inverse applies while the width is still 1.9, even if other settings were edited since;
    // any other width is a conflict.
    if (!same_geometry(edit->before, current->second.satellite_view))
        return std::unexpected(conflict(vehicle_geometry_changed_message));
    // Recorded values are checked for range again, just like new ones.
    if (!vehicle_geometry_in_range(edit->after))
        return std::unexpected(ApplicationError::invalid_arguments(vehicle_geometry_range_message));
    auto workspace = published_workspace_revision(snapshot);
    if (!workspace)
        return std::unexpected(std::move(workspace.error()));
    // The revision is the current published one, so the commit guards against changes made from
    // now on, not since the edit was recorded.
    return GeometryChangePreparation{.before = edit->before,
                                     .after = edit->after,
                                     .expected_revision = current->first,
                                     .workspace_revision = *workspace};
}

// Returns the settings revision after the commit and whether anything changed. The tests that can
// refuse come before set_vehicle_geometry, so a refusal by them leaves the settings as they were.
std::expected<std::pair<std::uint64_t, bool>, ApplicationError> commit_geometry_change(
    const GeometryChangePreparation& preparation, kui::Window& window, kui::App& app) {
    const std::uint64_t now = settings_revision_now(app);
    if (now != preparation.expected_revision)
        return std::unexpected(
            ApplicationError::revision_conflict(preparation.expected_revision, now));
    if (layout_revision_now(window, app) != preparation.workspace_revision)
        return std::unexpected(conflict(geometry_layout_changed_message));
    // Compares the live values with those the change was prepared on, which catches an edit that
    // the count does not show yet.
    if (!same_geometry(read_app_settings(app).satellite_view, preparation.before))
        return std::unexpected(conflict(geometry_changed_during_message));
    if (assistant_context_blocked(app))
        return std::unexpected(ApplicationError::retry_later(
            ErrorCode::busy, geometry_blocked_message, retry_after_ms));
    // Every open track map redraws the car's outline; they are counted by identity.
    if (open_track_map_count(app) > geometry_map_widget_limit)
        return std::unexpected(
            ApplicationError::make(ErrorCode::limit_exceeded, geometry_map_limit_message));
    // Without a selection there are no laps to prepare, and the lap checks are skipped instead of
    // failing.
    if (const auto* selection = app.try_global<SelectedLapsEntity>()) {
        const SelectedLaps& laps = selection->entity.read(app);
        // The number is tested before any lap is prepared, so an oversized selection costs no
        // preparation work. Exactly the limit is allowed, and the reference is not counted.
        if (laps.entries.size() > geometry_lap_limit)
            return std::unexpected(
                ApplicationError::make(ErrorCode::limit_exceeded, geometry_lap_limit_message));
        if (auto ready = prepare_selected_laps(laps, app); !ready)
            return std::unexpected(std::move(ready.error()));
    }
    // The setter can still refuse, and its error is passed on; a value of false means it accepted
    // the request but changed nothing.
    auto changed = set_vehicle_geometry(app, preparation.after);
    if (!changed)
        return std::unexpected(std::move(changed.error()));
    // Counted at once: the entity's observers run only when the commit's update ends.
    if (*changed)
        note_app_settings_changed(app);
    // The revision is read again after counting, because the number read at the top is out of date
    // once the change is noted. When nothing changed, no new count was noted here.
    return std::pair{settings_revision_now(app), *changed};
}

application::FeatureDescriptor VehicleGeometryFeature::descriptor() const {
    application::FeatureDescriptor feature;
    feature.id = vehicle_geometry_feature_id;
    feature.description = "Vehicle width and GPS position correction";
    feature.version = 1;
    auto configure =
        application::register_typed_operation<application::Record<VehicleGeometryArguments>>(
            "configure", configure_description, application::ExecutionClass::bounded_ui_commit);
    // Undo relies on the inverse edit that staged_geometry places in the summary and that recover
    // decodes.
    configure.undoable = true;
    // The settings record fills a member left out with its default; the assistant must give
    // all three, so that a forgotten offset never becomes 0 unseen.
    Json required = Json::array();
    for (std::string_view name : geometry_members)
        required.push_back(name);
    // The path must match the record's name in the schema. Indexing creates missing keys, so after
    // a rename this would fill a new entry and leave the real one without its required list.
    // require_geometry_members enforces the same rule when a call arrives.
    configure.input_schema["$defs"]["SatelliteViewSettings"]["required"] = std::move(required);
    feature.operations.push_back(std::move(configure));
    feature.capture = false;
    return feature;
}

// Hands the document back unchanged and ignores the arguments.
application::Outcome VehicleGeometryFeature::read(const Json& document, Json) const {
    return document;
}

// This route receives the whole snapshot, so settings and workspace revisions come from one
// publication. The work is split: prepare_geometry_change decides, staged_geometry packs the
// result or passes on the error.
application::ChangeOutcome VehicleGeometryFeature::prepare_commit(
    const application::PublishedSnapshot& snapshot, application::MutationRequest request) const {
    return staged_geometry(
        prepare_geometry_change(snapshot, std::move(request.arguments), request.expected_revision));
}

// A change is prepared only against the published settings and layout together.
application::ChangeOutcome VehicleGeometryFeature::mutate(const application::PublishedSnapshot&,
                                                          application::MutationRequest) const {
    return std::unexpected(ApplicationError::retry_later(
        ErrorCode::busy, "Coherent settings and layout publication is required.", retry_after_ms));
}

application::ChangeOutcome VehicleGeometryFeature::recover(
    const application::PublishedSnapshot& snapshot, application::RecoveryRecord record) const {
    // Goes through the same packing as a new change, so an undo carries its own inverse and is
    // committed under the same checks.
    return staged_geometry(prepare_geometry_recovery(snapshot, std::move(record.recorded)));
}

}  // namespace kelvanor::desk
