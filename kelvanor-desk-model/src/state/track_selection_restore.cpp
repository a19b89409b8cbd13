/*
 * Rebuilds the last track selection from the values storage held at launch. A "track_selection"
 * record and a plain "track_path" string are both brought to one stored form, from which the track
 * is built out of its definition or loaded from its file. If no usable track comes out, nothing is
 * restored, not even the path or origin.
 */
#include "kelvanor-desk-model/state/track_selection_restore.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace doc = application::records::workspace_document;

spdlog::logger& log() {
    static const auto logger = telemetry::module_logger("kelvanor_desk::workspaces::restore");
    return *logger;
}

struct StoredSelection {
    std::optional<std::string> path;
    std::optional<application::records::tracks::TrackDefinition> definition;
    TrackOrigin origin = TrackOrigin::local;
};

// The kept selection read by its record: every member may be left out, and a value that does
// not read is logged and restores nothing.
std::optional<StoredSelection> read_stored(const Json& value) {
    auto read =
        application::read_value<application::Record<doc::PersistedTrackSelection>>(Json(value));
    if (!read) {
        log().warn("The kept track selection does not read: {}", read.error());
        return std::nullopt;
    }
    // An origin other than orsoltCloud is restored as local.
    return StoredSelection{.path = std::move(read->path),
                           .definition = std::move(read->definition),
                           .origin = read->origin == doc::TrackOrigin::orsoltCloud
                                         ? TrackOrigin::orsoltCloud
                                         : TrackOrigin::local};
}

telemetry::TrackHandle track_from_definition(
    const application::records::tracks::TrackDefinition& definition) {
    auto track = std::make_shared<const telemetry::Track>(
        definition.finish_point.lat, definition.finish_point.lon, definition.points,
        definition.sectors, definition.name);
    // The null returned here ends the restore; the caller does not then try the stored path.
    if (!track->validate_for_analysis())
        return nullptr;
    return track;
}

telemetry::TrackHandle track_from_file(const std::filesystem::path& path) {
    auto track = telemetry::load_track_file(path);
    if (!track)
        return nullptr;
    return std::make_shared<const telemetry::Track>(std::move(*track));
}

}  // namespace

std::optional<RestoredTrackSelection> restore_track_selection(const PersistentStorage& storage) {
    std::optional<StoredSelection> stored;
    // The key's presence picks the branch, not its content: a "track_selection" that fails to read
    // does not fall back to "track_path".
    if (const Json* selection = storage.launch_value("track_selection")) {
        stored = read_stored(*selection);
    } else if (const Json* path = storage.launch_value("track_path"); path && path->is_string()) {
        stored = StoredSelection{.path = path->get<std::string>(),
                                 .definition = std::nullopt,
                                 .origin = TrackOrigin::local};
    }
    if (!stored)
        return std::nullopt;
    RestoredTrackSelection restored{.path = std::nullopt,
                                    .origin = stored->origin,
                                    .track = nullptr,
                                    .from_definition = stored->definition.has_value()};
    if (stored->path)
        restored.path = std::filesystem::path(*stored->path);
    // The definition wins over the path. With both stored, the file is not opened and the path is
    // just carried along in the result, so a moved or deleted file does not prevent the restore.
    if (stored->definition)
        restored.track = track_from_definition(*stored->definition);
    else if (restored.path)
        restored.track = track_from_file(*restored.path);
    if (!restored.track)
        return std::nullopt;
    return restored;
}

}  // namespace kelvanor::desk
