/*
 * Turns the open workspace into a JSON document and applies such a document to the app. Capture
 * reads the settings, axis, cursor, track, outings and laps from the app's globals; laps point to
 * outings by their place in the saved list, so the outings are numbered first. Restore reads the
 * whole document into a ReadDocument before it changes anything, then applies the settings, axis,
 * layout and track, and starts the outing restore last. Layouts and loaded outings are reached
 * through WorkspaceHooks, which may be absent.
 */
#include "kelvanor-desk/state/workspace_document.hpp"

#include <array>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-desk/lap_data/selected_laps.hpp"
#include "kelvanor-desk/state/app_settings.hpp"
#include "kelvanor-desk/state/cursor.hpp"
#include "kelvanor-desk/state/script_settings_store.hpp"
#include "kelvanor-desk/state/track_state.hpp"
#include "kelvanor-desk/state/workspace_file_check.hpp"
#include "kelvanor-desk/state/workspace_restore.hpp"
#include "kelvanor-desk/state/workspace_settings.hpp"
#include "telemetry-lib/util/json_form.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace doc = application::records::workspace_document;
using application::Json;

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::workspaces::restore");
    return *logger;
}

// These spellings are part of the document format, and axis_named finds an axis by comparing with
// them. Changing one makes documents that were saved with the old spelling fail to read.
std::string axis_name(CursorAxis axis) {
    switch (axis) {
        case CursorAxis::time:
            return "laptime";
        case CursorAxis::distance:
            return "distance";
        case CursorAxis::track_distance:
            break;
    }
    return "track_distance";
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    if (path.empty())
        return path;
    std::error_code error;
    // A relative path is resolved against the current directory at capture time, so the saved path
    // does not depend on where a later run starts. If that fails, the path is kept as given.
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

Json settings_of(const kui::App& app) {
    const AppSettings& app_settings = read_app_settings(app);
    const auto script_settings = script_settings_snapshot(app);
    // Only the unit set and the satellite view come from the app settings, and read_document takes
    // back just these two. Without a script settings snapshot an empty object is saved.
    const WorkspaceSettings settings{
        .unit_set = app_settings.unit_set,
        .satellite_view = app_settings.satellite_view,
        .script_settings = {script_settings ? script_settings_json(*script_settings)
                                            : Json::object()},
        .script_argument_units = script_argument_units(app),
        .lap_details = lap_details_preferences(app)};
    return application::write_value<application::Record<WorkspaceSettings>>(settings);
}

// The current track with its definition, so that a track never saved to a file (one made from
// an outing) comes back with the workspace too.
std::optional<Json> track_of(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    // The global, its current track and the track object may each be missing, and then no track is
    // saved.
    if (global == nullptr || !global->track || !global->track->track)
        return std::nullopt;
    const telemetry::Track& track = *global->track->track;
    doc::WorkspaceTrack saved{.edited = track_state::is_prepared(app),
                              .definition = {.name = track.name(),
                                             .finish_point = track.finish_point(),
                                             .points = track.points(),
                                             .sectors = track.sectors()}};
    // A track with no source file is saved without a path; its definition is enough to rebuild it.
    if (global->track->source_path)
        saved.path = absolute_path(*global->track->source_path).string();
    return application::write_value<application::Record<doc::WorkspaceTrack>>(saved);
}

// Positions of the captured outings by entity.
using OutingPositions = std::vector<std::pair<kui::EntityId, std::uint64_t>>;

// Gives the outing's index in the saved list, or nothing for an outing that was not captured.
std::optional<std::uint64_t> position_of(const OutingPositions& positions, kui::EntityId outing) {
    for (const auto& [id, position] : positions)
        if (id == outing)
            return position;
    return std::nullopt;
}

// Describes a lap by its outing's position and its index within that outing, instead of by entity
// id. The third lap of the second captured outing becomes outing 1, index 2. The result is empty
// when the outing was not captured, has been released or no longer holds the lap.
std::optional<doc::LapRef> lap_reference(const kui::App& app, const LapHandle& lap,
                                         const OutingPositions& positions) {
    if (!lap.outing)
        return std::nullopt;  // the global optimal lap is computed again, not kept
    const auto position = position_of(positions, lap.outing->id());
    const auto outing = lap.outing->upgrade();
    if (!position || !outing)
        return std::nullopt;
    // An optimal lap has no index among the outing's laps, so NoData stands in its place.
    if (lap.kind == SelectedLapKind::optimal_lap)
        return doc::LapRef{.outing = *position, .lap = {application::NoData{}}};
    const auto& laps = outing->read(app).laps;
    for (std::size_t index = 0; index < laps.size(); ++index) {
        if (laps[index].id() != lap.id())
            continue;
        const auto& data = laps[index].read(app).lap;
        // A lap whose data is not there is still saved, with 0.0 as its start; both levels must
        // hold something before start is read.
        const double start = data && *data ? (*data)->start : 0.0;
        return doc::LapRef{.outing = *position,
                           .lap = {doc::RegularLap{.index = index, .start_file_index = start}}};
    }
    return std::nullopt;
}

doc::WorkspaceOuting outing_of(const kui::App& app, const kui::Entity<LoadedOuting>& outing,
                               const SelectedLaps& selection) {
    doc::WorkspaceOuting saved;
    const LoadedOuting& loaded = outing.read(app);
    saved.source.value = doc::LocalSource{absolute_path(loaded.path).string()};
    saved.enabled = loaded.enabled;
    saved.expanded = loaded.expanded;
    // An outing without an entry in outing_colors keeps the default color_index.
    for (const auto& [id, color] : selection.outing_colors)
        if (id == outing.id())
            saved.color_index = color;
    return saved;
}

// Needs positions to be complete, because a lap whose outing is not in it cannot be described.
void capture_laps(const kui::App& app, const OutingPositions& positions,
                  const SelectedLaps& selection, doc::WorkspaceLaps& laps) {
    // Laps are saved in the order of ordered_laps. One that cannot be referenced is left out and
    // does not fail the capture.
    for (const LapHandle& lap : ordered_laps(selection)) {
        const SelectedLapEntry* entry = selection.find(lap.id());
        auto reference = lap_reference(app, lap, positions);
        if (entry == nullptr || !reference)
            continue;
        laps.selected.push_back({.lap = *reference,
                                 .color_index = entry->color_index,
                                 .time_offset = entry->time_offset_seconds,
                                 .distance_offset = entry->distance_offset_meters});
    }
    // A reference or highlighted lap that cannot be described is saved as none.
    if (selection.reference)
        laps.reference = lap_reference(app, *selection.reference, positions);
    if (auto highlighted = highlighted_lap(selection))
        laps.highlighted = lap_reference(app, *highlighted, positions);
}

// Used only to list the choices in read_axis's error; the matching itself goes through axis_name.
// A new axis must be added here, in axis_name and in the loop of axis_named.
constexpr std::array<std::string_view, 3> axis_spellings = {"track_distance", "laptime",
                                                            "distance"};

// Reverses axis_name by trying each axis in turn, so "laptime" gives CursorAxis::time.
std::optional<CursorAxis> axis_named(std::string_view name) {
    for (CursorAxis axis : {CursorAxis::time, CursorAxis::distance, CursorAxis::track_distance})
        if (axis_name(axis) == name)
            return axis;
    return std::nullopt;
}

// The x axis as its spelling, or as an object whose single key is the spelling (value null).
std::expected<CursorAxis, std::string> read_axis(const Json& saved) {
    std::string spelling;
    if (saved.is_string())
        spelling = saved.get<std::string>();
    else if (saved.is_object() && saved.size() == 1 && saved.begin().value().is_null())
        spelling = saved.begin().key();
    else
        return std::unexpected(telemetry::json::invalid_type(saved, "string or map").message);
    if (auto axis = axis_named(spelling))
        return *axis;
    return std::unexpected(telemetry::json::unknown_variant(spelling, axis_spellings).message);
}

Json member_or(const Json& object, const char* key, Json fallback) {
    // The fallback covers a missing key or a value that is not an object. A key that is present
    // with null returns null, so callers that need an object or array still see the wrong type.
    return object.is_object() && object.contains(key) ? object[key] : std::move(fallback);
}

// The saved track, or nothing when the document has none or it does not read (logged).
std::optional<CurrentTrack> saved_track(const Json& document) {
    const Json saved = member_or(document, "track", nullptr);
    if (saved.is_null())
        return std::nullopt;
    auto read = application::read_value<application::Record<doc::WorkspaceTrack>>(saved);
    if (!read) {
        log().warn("The workspace's track is invalid: {}", read.error());
        return std::nullopt;
    }
    // The record reader accepts an empty sector list, so it is caught here, before a Track is
    // built from it.
    if (read->definition.sectors.empty()) {
        log().warn("The workspace's track is invalid: it has no sector");
        return std::nullopt;
    }
    const auto& definition = read->definition;
    CurrentTrack current{.track = std::make_shared<const telemetry::Track>(
                             definition.finish_point.lat, definition.finish_point.lon,
                             definition.points, definition.sectors, definition.name)};
    if (read->path)
        current.source_path = std::filesystem::path(*read->path);
    return current;
}

// The parts of a document, read before anything is applied.
struct ReadDocument {
    // Null when the document has no layout, and the current layout is then kept.
    Json layout;
    std::optional<AppSettings> settings;
    // Empty when the document's values did not parse; the app's script settings are then left
    // alone.
    std::optional<ScriptSettings> script_settings;
    ArgumentUnits argument_units;
    SavedLapDetailsPreferences lap_details;
    // Matches the axis that read_document assumes when x_axis is missing.
    CursorAxis axis = CursorAxis::track_distance;
    std::optional<double> cursor_value;
    std::optional<CurrentTrack> track;
    // Allocated with the struct, so read_document can fill it without a null check. The pointer is
    // later handed to start_outing_restore.
    std::shared_ptr<WorkspaceRestore> restore = std::make_shared<WorkspaceRestore>();
};

// The document's top level has been checked already.
std::expected<ReadDocument, std::string> read_document(const kui::App& app, const Json& document) {
    // Damaged settings, axis, outings or laps fail the whole read. A bad track or bad script
    // settings are only logged, and the rest of the document is still restored.
    ReadDocument read;
    read.layout = member_or(document, "layout", nullptr);
    auto settings = application::read_value<application::Record<WorkspaceSettings>>(
        with_wrapped_script_settings(member_or(document, "settings", Json::object())));
    if (!settings)
        return std::unexpected(WorkspaceFileError::damaged(settings.error()).message);
    // Starts from the app's own settings, so that fields a workspace does not save keep their
    // current values.
    read.settings = read_app_settings(app);
    read.settings->unit_set = settings->unit_set;
    read.settings->satellite_view = settings->satellite_view;
    if (auto values = parse_script_settings_document(settings->script_settings.values))
        read.script_settings = std::move(*values);
    else
        log().warn("The workspace's script settings are invalid: {}", values.error());
    read.argument_units = std::move(settings->script_argument_units);
    read.lap_details = std::move(settings->lap_details);
    auto axis = read_axis(member_or(document, "x_axis", "track_distance"));
    if (!axis)
        return std::unexpected(WorkspaceFileError::damaged(axis.error()).message);
    read.axis = *axis;
    const Json cursor = member_or(document, "cursor", Json::object());
    // A missing, null or non-numeric value leaves the cursor without a value and is not an error.
    if (cursor.is_object() && cursor.contains("value") && cursor["value"].is_number())
        read.cursor_value = cursor["value"].get<double>();
    const Json outings = member_or(document, "outings", Json::array());
    if (!outings.is_array())
        return std::unexpected(WorkspaceFileError::damaged(
                                   telemetry::json::invalid_type(outings, "a sequence").message)
                                   .message);
    for (const Json& outing : outings) {
        auto saved = application::read_value<application::Record<doc::WorkspaceOuting>>(outing);
        if (!saved)
            return std::unexpected(WorkspaceFileError::damaged(saved.error()).message);
        // The saved order must be kept, because the laps refer to outings by their position in
        // this list.
        read.restore->outings.push_back({.saved = std::move(*saved)});
    }
    auto laps = application::read_value<application::Record<doc::WorkspaceLaps>>(
        member_or(document, "laps", Json::object()));
    if (!laps)
        return std::unexpected(WorkspaceFileError::damaged(laps.error()).message);
    read.restore->laps = std::move(*laps);
    // The cursor value travels with the outing restore; restore_checked_workspace_document itself
    // sets only the axis.
    read.restore->cursor_value = read.cursor_value;
    read.track = saved_track(document);
    return read;
}

void apply_settings(kui::App& app, const AppSettings& saved) {
    app.update(app.global<AppSettingsEntity>().entity,
               [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                   set_unit_set(settings, cx, saved.unit_set);
               });
    // Refused satellite view settings are logged, and the unit set applied above stays in force.
    if (auto set = set_vehicle_geometry(app, saved.satellite_view); !set)
        log().warn("The workspace's satellite view settings are invalid: {}", set.error().message);
}

void apply_script_settings(kui::App& app, ScriptSettings values) {
    auto replaced =
        app.update(app.global<ScriptSettingsEntity>().entity,
                   [&](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                       return store.replace_values(std::move(values), cx);
                   });
    // A refusal by the store is logged and does not stop the restore.
    if (!replaced)
        log().warn("The workspace's script settings are invalid: {}", replaced.error());
}

// Leaves only laps of outings in the selection; they go with their outings.
void close_loaded_outings(kui::App& app, const WorkspaceHooks* hooks) {
    if (hooks && hooks->close_outings)
        hooks->close_outings(app);
    app.update(app.global<SelectedLapsEntity>().entity,
               [](SelectedLaps& laps, SelectionContext& cx) {
                   // A lap without an outing, such as the global optimal lap, would not leave with
                   // the closed outings, so it is deselected here.
                   for (const LapHandle& lap : ordered_laps(laps))
                       if (!lap.outing)
                           deselect_lap(laps, cx, lap.id(), 0);
               });
}

}  // namespace

bool workspace_restore_pending(const kui::App& app) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (state == nullptr || !state->current)
        return false;
    const auto& restore = *state->current;
    // Pending while a lap selection, reference or highlight is still waiting, or while an outing
    // has neither arrived nor failed. With no laps waiting, one arrived and one failed outing give
    // false; a third that is still on its way gives true.
    return !restore.laps.selected.empty() || restore.laps.reference || restore.laps.highlighted ||
           std::any_of(restore.outings.begin(), restore.outings.end(),
                       [](const PendingOuting& o) { return !o.failed && !o.arrived; });
}

std::expected<void, std::string> restore_workspace_document(kui::App& app, const Json& document) {
    // Checks the document's top level, which read_document relies on. A caller that has done this
    // check already can use restore_checked_workspace_document directly.
    if (auto checked = check_workspace_file(document); !checked)
        return std::unexpected(std::move(checked.error().message));
    return restore_checked_workspace_document(app, document);
}

std::expected<void, std::string> restore_checked_workspace_document(kui::App& app,
                                                                    const Json& document) {
    // The last point at which the restore can return an error. The open outings are closed only
    // after this read has succeeded, so a damaged document leaves the app as it was.
    auto read = read_document(app, document);
    if (!read)
        return std::unexpected(read.error());
    const auto* hooks = app.try_global<WorkspaceHooks>();
    close_loaded_outings(app, hooks);
    apply_settings(app, *read->settings);
    if (read->script_settings)
        apply_script_settings(app, std::move(*read->script_settings));
    replace_script_argument_units(app, std::move(read->argument_units));
    replace_lap_details_preferences(app, std::move(read->lap_details));
    app.update(app.global<CursorEntity>().entity,
               [&](CursorState& cursor, CursorContext& cx) { set_axis(cursor, cx, read->axis); });
    // Runs after the settings and the axis are in place, and is skipped when the document's layout
    // is null.
    if (hooks && hooks->restore_layout && !read->layout.is_null())
        hooks->restore_layout(app, read->layout);
    // Before the outings, whose laps are detected against it.
    if (read->track)
        track_state::set_track(std::move(read->track), true, false, app);
    start_outing_restore(app, read->restore);
    return {};
}

// Uses default workspace settings, not the app's current ones. Cursor, track and outings are left
// out, which read_document takes as no cursor value, no track and an empty outing list.
Json new_workspace_document(const kui::App& app, std::string name) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    Json document = Json::object();
    document["format"] = workspace_format;
    document["version"] = workspace_document_version;
    document["name"] = std::move(name);
    document["layout"] = hooks && hooks->new_layout ? hooks->new_layout(app) : Json(nullptr);
    document["settings"] =
        application::write_value<application::Record<WorkspaceSettings>>(WorkspaceSettings{});
    document["x_axis"] = axis_name(CursorAxis::track_distance);
    document["laps"] = Json::object();
    return document;
}

Json capture_workspace_document(const kui::App& app) {
    Json document = Json::object();
    document["format"] = workspace_format;
    document["version"] = workspace_document_version;
    document["name"] = default_workspace_name;
    const auto* hooks = app.try_global<WorkspaceHooks>();
    document["layout"] =
        hooks && hooks->capture_layout ? hooks->capture_layout(app) : Json(nullptr);
    document["settings"] = settings_of(app);
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    document["x_axis"] = axis_name(cursor.axis);
    document["cursor"] = Json{{"value", cursor.value}};
    if (auto track = track_of(app))
        document["track"] = std::move(*track);

    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    std::vector<doc::WorkspaceOuting> outings;
    OutingPositions positions;
    if (hooks && hooks->loaded_outings)
        for (const auto& outing : hooks->loaded_outings(app)) {
            // The size is taken before the push, so the first outing gets position 0 and each
            // position equals the index in outings.
            positions.emplace_back(outing.id(), outings.size());
            outings.push_back(outing_of(app, outing, selection));
        }
    doc::WorkspaceLaps laps;
    // Comes after the loop above, since it looks up each lap's outing in the finished positions.
    capture_laps(app, positions, selection, laps);
    // Placed before both lists are turned into JSON, so that what it changes in them reaches the
    // document.
    keep_pending_restore(app, outings, laps);

    // Left out when empty, as the document's writer does.
    if (!outings.empty()) {
        Json saved_outings = Json::array();
        for (const auto& outing : outings)
            saved_outings.push_back(
                application::write_value<application::Record<doc::WorkspaceOuting>>(outing));
        document["outings"] = std::move(saved_outings);
    }
    // Written even when no lap is selected, unlike the outings.
    document["laps"] = application::write_value<application::Record<doc::WorkspaceLaps>>(laps);
    return document;
}

}  // namespace kelvanor::desk
