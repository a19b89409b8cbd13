#include "kelvanor-desk-model/state/workspace_document.hpp"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document_record.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_restore.hpp"
#include "kelvanor-desk-model/state/workspace_settings.hpp"
#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace doc = application::records::workspace_document;
namespace tracks = application::records::tracks;
using application::Json;

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::workspaces::restore");
    return *logger;
}

XAxis x_axis_of(CursorAxis axis) {
    switch (axis) {
        case CursorAxis::time:
            return XAxis::laptime;
        case CursorAxis::distance:
            return XAxis::distance;
        case CursorAxis::track_distance:
            break;
    }
    return XAxis::track_distance;
}

CursorAxis cursor_axis_of(XAxis axis) {
    switch (axis) {
        case XAxis::laptime:
            return CursorAxis::time;
        case XAxis::distance:
            return CursorAxis::distance;
        case XAxis::track_distance:
            break;
    }
    return CursorAxis::track_distance;
}

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    if (path.empty())
        return path;
    std::error_code error;
    auto absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute;
}

// A metric's trace radius is written within the range a trace draws with; preferences whose
// radii all are stay the record the entity holds.
SharedLapDetailsPreferences saved_lap_details(const SharedLapDetailsPreferences& preferences) {
    const auto in_range = [](const auto& metric) {
        return metric.channel.point_radius ==
               traces::clamp_point_radius(metric.channel.point_radius);
    };
    if (std::ranges::all_of(preferences->metrics, in_range))
        return preferences;
    SavedLapDetailsPreferences clamped = *preferences;
    for (auto& metric : clamped.metrics)
        metric.channel.point_radius = traces::clamp_point_radius(metric.channel.point_radius);
    return std::make_shared<const SavedLapDetailsPreferences>(std::move(clamped));
}

WorkspaceSettings settings_of(const kui::App& app) {
    const AppSettings& app_settings = read_app_settings(app);
    const WorkspaceSettings settings{
        .unit_set = app_settings.unit_set,
        .satellite_view = app_settings.satellite_view,
        .script_settings = script_settings_snapshot(app),
        .script_argument_units = script_argument_units(app),
        .lap_details = saved_lap_details(lap_details_preferences(app))};
    return settings;
}

// A track's record as a capture takes it: its definition held apart, the record holding an empty
// one in its place.
struct CapturedTrack {
    doc::WorkspaceTrack record;
    HeldTrackDefinition definition;
};

// The record a restore read the current track from, while the restore's track is still the
// current one: a file moved since, or a cloud copy, is saved as the workspace named it.
std::optional<CapturedTrack> restored_track_record(const kui::App& app,
                                                   const telemetry::TrackHandle& current) {
    const auto* state = app.try_global<WorkspaceRestoreState>();
    if (state == nullptr || !state->current || !state->current->track ||
        state->current->track->track != current)
        return std::nullopt;
    CapturedTrack captured{.record = state->current->track->saved, .definition = {}};
    captured.definition = std::exchange(captured.record.definition,
                                        std::make_shared<const tracks::TrackDefinition>());
    return captured;
}

// The current track with its definition, so that a track never saved to a file (one made from
// an outing) comes back with the workspace too; the track itself is the definition, shared, not
// copied. A track picked from a list whose file is a cloud download keeps its cloud resource, so
// that it comes back from that resource's copy.
std::optional<CapturedTrack> track_of(const kui::App& app) {
    const auto* global = app.try_global<GlobalTrack>();
    if (global == nullptr || !global->track || !global->track->track)
        return std::nullopt;
    if (auto restored = restored_track_record(app, global->track->track))
        return restored;
    CapturedTrack captured{.record = {.edited = track_state::is_prepared(app)},
                           .definition = global->track->track};
    doc::WorkspaceTrack& saved = captured.record;
    if (global->track->source_path)
        saved.path = absolute_path(*global->track->source_path).string();
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (global->picked_from_list && saved.path && hooks && hooks->cloud_ref_of_copy)
        saved.cloud = hooks->cloud_ref_of_copy(app, std::filesystem::path(*saved.path));
    return captured;
}

// Positions of the captured outings by entity: every captured lap looks its outing up here.
using OutingPositions = std::unordered_map<kui::EntityId, std::uint64_t>;

std::optional<std::uint64_t> position_of(const OutingPositions& positions, kui::EntityId outing) {
    const auto found = positions.find(outing);
    return found != positions.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<doc::LapRef> lap_reference(const kui::App& app, const LapHandle& lap,
                                         const OutingPositions& positions) {
    if (!lap.outing) {
        // The global optimal lap is the one lap of no outing.
        if (lap.kind != SelectedLapKind::optimal_lap)
            return std::nullopt;
        return doc::LapRef{.outing = std::nullopt, .lap = {application::NoData{}}};
    }
    const auto position = position_of(positions, lap.outing->id());
    const auto outing = lap.outing->upgrade();
    if (!position || !outing)
        return std::nullopt;
    if (lap.kind == SelectedLapKind::optimal_lap)
        return doc::LapRef{.outing = *position, .lap = {application::NoData{}}};
    const auto& laps = outing->read(app).laps;
    for (std::size_t index = 0; index < laps.size(); ++index) {
        if (laps[index].id() != lap.id())
            continue;
        const auto& data = laps[index].read(app).lap;
        const double start = data && *data ? (*data)->start : 0.0;
        return doc::LapRef{.outing = *position,
                           .lap = {doc::RegularLap{.index = index, .start_file_index = start}}};
    }
    return std::nullopt;
}

// Where a file comes back from: the cloud resource of a file that came from the cloud, while
// it is that resource's recorded download (so that a deleted copy can be fetched again), else
// the file itself.
doc::OutingSource source_of(const kui::App& app, const std::filesystem::path& file,
                            bool from_cloud) {
    const std::filesystem::path path = absolute_path(file);
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (from_cloud && hooks && hooks->cloud_ref_of_copy)
        if (auto cloud = hooks->cloud_ref_of_copy(app, path))
            return {.value = std::move(*cloud)};
    return {.value = doc::LocalSource{path.string()}};
}

doc::WorkspaceOuting outing_of(const kui::App& app, const kui::Entity<LoadedOuting>& outing,
                               const SelectedLaps& selection) {
    doc::WorkspaceOuting saved;
    const LoadedOuting& loaded = outing.read(app);
    saved.source = source_of(app, loaded.path, loaded.cloud_outing);
    // An appended file keeps no mark of how it was opened; a recorded download counts as from
    // the cloud (a restore appends a saved cloud resource by its copy's path).
    for (const std::filesystem::path& appended : loaded.extended_by)
        saved.extended_by.push_back(source_of(app, appended, true));
    if (loaded.telemetry && saves_channel_configuration(loaded.telemetry->source()))
        saved.channels =
            saved_channel_configuration(telemetry::Configuration::of_file(*loaded.telemetry));
    saved.enabled = loaded.enabled;
    saved.expanded = loaded.expanded;
    for (const auto& [id, color] : selection.outing_colors)
        if (id == outing.id())
            saved.color_index = color;
    return saved;
}

void capture_laps(const kui::App& app, const OutingPositions& positions,
                  const SelectedLaps& selection, doc::WorkspaceLaps& laps) {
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
    if (selection.reference)
        laps.reference = lap_reference(app, *selection.reference, positions);
    if (auto highlighted = highlighted_lap(selection))
        laps.highlighted = lap_reference(app, *highlighted, positions);
}

std::optional<CurrentTrack> track_from_file(const std::filesystem::path& path) {
    auto loaded = telemetry::load_track_file(path);
    if (!loaded)
        return std::nullopt;
    return CurrentTrack{.track = std::make_shared<const telemetry::Track>(std::move(*loaded)),
                        .source_path = path};
}

// A track as the restore sets it: with the caller flag of where it came from (a cloud copy or a
// track of the cloud counts as picked from a list).
struct SavedTrack {
    CurrentTrack current;
    bool picked_from_list = false;
};

// The saved track's file, when one still reads: the downloaded copy of its cloud resource, else
// the file it names. A file carries what the document's definition cannot, the display rotation
// and the sections of later versions.
std::optional<SavedTrack> saved_track_file(const kui::App& app, const doc::WorkspaceTrack& read) {
    if (read.edited)
        return std::nullopt;
    const auto* hooks = app.try_global<WorkspaceHooks>();
    if (read.cloud && hooks && hooks->find_cloud_copy)
        if (auto copy = hooks->find_cloud_copy(app, *read.cloud))
            if (auto track = track_from_file(*copy))
                return SavedTrack{.current = std::move(*track), .picked_from_list = true};
    if (!read.path)
        return std::nullopt;
    if (auto track = track_from_file(std::filesystem::path(*read.path)))
        return SavedTrack{.current = std::move(*track), .picked_from_list = false};
    return std::nullopt;
}

// The saved track, or nothing when the document has none or it has no sector. A track
// edited since it was read comes from its definition; any other from its file while that reads,
// else from the definition, which then names no file.
std::optional<SavedTrack> saved_track(const kui::App& app,
                                      const std::optional<doc::WorkspaceTrack>& read) {
    if (!read)
        return std::nullopt;
    if (auto from_file = saved_track_file(app, *read))
        return from_file;
    const auto& definition = *read->definition;
    if (definition.sectors.empty())
        return std::nullopt;
    SavedTrack saved{.current = {.track = std::make_shared<const telemetry::Track>(
                                     definition.finish_point.lat, definition.finish_point.lon,
                                     definition.points, definition.sectors, definition.name)},
                     .picked_from_list = read->cloud.has_value()};
    if (read->path && read->edited)
        saved.current.source_path = std::filesystem::path(*read->path);
    return saved;
}

// The parts of a document, read before anything is applied.
struct ReadDocument {
    Json layout;
    std::optional<AppSettings> settings;
    std::optional<ScriptSettings> script_settings;
    ArgumentUnits argument_units;
    SharedLapDetailsPreferences lap_details;
    CursorAxis axis = CursorAxis::track_distance;
    std::optional<SavedTrack> track;
    std::optional<doc::WorkspaceTrack> saved_track;
    std::shared_ptr<WorkspaceRestore> restore = std::make_shared<WorkspaceRestore>();
};

std::expected<ReadDocument, std::string> read_document(const kui::App& app, const Json& document) {
    auto saved = read_workspace_document_record(document);
    if (!saved)
        return std::unexpected(WorkspaceFileError::damaged(saved.error()).message);
    ReadDocument read;
    read.layout = std::move(saved->layout);
    // A document without pages starts with the built-in ones, as a new workspace does.
    if (const auto* hooks = app.try_global<WorkspaceHooks>();
        hooks && hooks->new_layout && document.is_object() && !document.contains("layout"))
        read.layout = hooks->new_layout(app);
    WorkspaceSettings& settings = saved->settings;
    read.settings = read_app_settings(app);
    read.settings->unit_set = settings.unit_set;
    read.settings->satellite_view = settings.satellite_view;
    if (auto refused = validate_script_settings(*settings.script_settings))
        log().warn("The workspace's script settings are invalid: {}", *refused);
    else
        read.script_settings = *settings.script_settings;
    read.argument_units = std::move(settings.script_argument_units);
    read.lap_details = std::move(settings.lap_details);
    read.axis = cursor_axis_of(saved->x_axis);
    for (auto& outing : saved->outings)
        read.restore->outings.push_back({.saved = std::move(outing)});
    read.restore->laps = std::move(saved->laps);
    read.track = saved_track(app, saved->track);
    read.saved_track = std::move(saved->track);
    return read;
}

void apply_settings(kui::App& app, const AppSettings& saved) {
    app.update(app.global<AppSettingsEntity>().entity,
               [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                   set_unit_set(settings, cx, saved.unit_set);
               });
    if (auto set = set_vehicle_geometry(app, saved.satellite_view); !set)
        log().warn("The workspace's satellite view settings are invalid: {}", set.error().message);
}

void apply_script_settings(kui::App& app, ScriptSettings values) {
    auto replaced =
        app.update(app.global<ScriptSettingsEntity>().entity,
                   [&](ScriptSettingsStore& store, kui::Context<ScriptSettingsStore>& cx) {
                       return store.replace_values(std::move(values), cx);
                   });
    if (!replaced)
        log().warn("The workspace's script settings are invalid: {}", replaced.error());
}

// Leaves only laps of outings in the selection; they go with their outings.
void close_loaded_outings(kui::App& app, const WorkspaceHooks* hooks) {
    if (hooks && hooks->close_outings)
        hooks->close_outings(app);
    app.update(app.global<SelectedLapsEntity>().entity,
               [](SelectedLaps& laps, SelectionContext& cx) {
                   for (const LapHandle& lap : ordered_laps(laps))
                       if (!lap.outing)
                           deselect_lap(laps, cx, lap.id(), 0);
               });
}

}  // namespace

bool saves_channel_configuration(telemetry::TelemetrySource source) {
    return source == telemetry::TelemetrySource::Vbo || source == telemetry::TelemetrySource::Pi ||
           source == telemetry::TelemetrySource::Csv;
}

doc::Configuration saved_channel_configuration(const telemetry::Configuration& configuration) {
    return {.assignments = configuration.assignments,
            .source_units = configuration.source_units,
            .time_unit = configuration.time_unit,
            .requires_source_units = configuration.requires_source_units};
}

telemetry::Configuration channel_configuration_of(const doc::Configuration& saved) {
    return {.assignments = saved.assignments,
            .source_units = saved.source_units,
            .time_unit = saved.time_unit,
            .requires_source_units = saved.requires_source_units};
}

std::expected<void, std::string> restore_checked_workspace_document(kui::App& app,
                                                                    const Json& document) {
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
    // The track comes before the pages and the outings, whose laps are detected against it. A
    // document without a (usable) track clears the current one: the track of the workspace left
    // must not follow.
    if (read->track) {
        read->restore->track =
            RestoredTrack{.track = read->track->current.track, .saved = *read->saved_track};
        track_state::set_track(std::move(read->track->current), read->track->picked_from_list,
                               false, app);
    } else if (app.global<GlobalTrack>().track) {
        track_state::set_track(std::nullopt, false, false, app);
    }
    if (hooks && hooks->restore_layout) {
        // A document without pages opens the built-in page, as a new workspace does: the pages
        // of the workspace open before never stay, to be saved later as this one's.
        const bool default_layout = read->layout.is_null() && hooks->new_layout;
        Json layout = default_layout ? hooks->new_layout(app) : std::move(read->layout);
        if (!layout.is_null())
            hooks->restore_layout(app, layout);
    }
    start_outing_restore(app, read->restore);
    return {};
}

WorkspaceStartValues workspace_start_values(const Json& document) {
    auto saved = read_workspace_document_record(document);
    if (!saved)
        return {};
    WorkspaceSettings& settings = saved->settings;
    WorkspaceStartValues values{.argument_units = std::move(settings.script_argument_units),
                                .lap_details = std::move(settings.lap_details),
                                .axis = cursor_axis_of(saved->x_axis)};
    if (!validate_script_settings(*settings.script_settings))
        values.script_settings = *settings.script_settings;
    return values;
}

Json new_workspace_document(const kui::App& app, std::string name) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    return application::write_value<application::Record<WorkspaceDocumentRecord>>(
        {.format = std::string(workspace_format),
         .version = workspace_document_version,
         .name = std::move(name),
         .layout = hooks && hooks->new_layout ? hooks->new_layout(app) : Json(nullptr)});
}

CapturedWorkspace capture_workspace(const kui::App& app) {
    const auto* hooks = app.try_global<WorkspaceHooks>();
    const CursorState& cursor = app.global<CursorEntity>().entity.read(app);
    // The track's outline is written on the writer's thread, as the pages are: the record
    // holds an empty definition in its place.
    std::optional<CapturedTrack> track = track_of(app);
    WorkspaceDocumentRecord saved{
        .format = std::string(workspace_format),
        .version = workspace_document_version,
        .name = std::string(default_workspace_name),
        .settings = settings_of(app),
        .x_axis = x_axis_of(cursor.axis),
        .track = track ? std::optional(std::move(track->record)) : std::nullopt};
    const SelectedLaps& selection = app.global<SelectedLapsEntity>().entity.read(app);
    OutingPositions positions;
    if (hooks && hooks->loaded_outings)
        for (const auto& outing : hooks->loaded_outings(app)) {
            // An outing without a file (a live one) cannot be opened again: neither it nor its
            // laps are kept, and a restore does not look for a file of no name.
            if (outing.read(app).path.empty())
                continue;
            positions.emplace(outing.id(), saved.outings.size());
            saved.outings.push_back(outing_of(app, outing, selection));
        }
    capture_laps(app, positions, selection, saved.laps);
    keep_pending_restore(app, saved.outings, saved.laps);
    // The pages are the largest part, on the UI thread: they are held apart, as their views keep
    // them, or else moved into their place unread and uncopied. Without a window there are none:
    // the document then leaves `layout` out, to read back with the built-in layout.
    CapturedLayout layout{.layout = nullptr, .pages = {}};
    if (hooks && hooks->capture_layout_parts)
        layout = hooks->capture_layout_parts(app);
    else if (hooks && hooks->capture_layout)
        layout.layout = hooks->capture_layout(app);
    if (!layout.layout.is_null())
        saved.layout = Json::object();  // holds the key's place until the layout moves in
    CapturedWorkspace captured{
        .document = application::write_value<application::Record<WorkspaceDocumentRecord>>(saved),
        .pages = std::nullopt,
        .track_definition = track ? std::move(track->definition) : HeldTrackDefinition{}};
    if (!layout.layout.is_null()) {
        captured.document["layout"] = std::move(layout.layout);
        if (hooks->capture_layout_parts)
            captured.pages = std::move(layout.pages);
    }
    return captured;
}

Json capture_workspace_document(const kui::App& app) {
    CapturedWorkspace captured = capture_workspace(app);
    if (captured.pages)
        put_pages_in_layout(captured.document, *captured.pages);
    put_track_definition(captured.document, captured.track_definition);
    return std::move(captured.document);
}

SharedWorkspaceDocument share_captured(CapturedWorkspace captured) {
    return std::make_shared<const WorkspaceDocument>(std::move(captured.document),
                                                     std::move(captured.pages),
                                                     std::move(captured.track_definition));
}

}  // namespace kelvanor::desk
