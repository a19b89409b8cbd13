#include "kelvanor-desk-model/state/track_selection_restore.hpp"

#include <array>

#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_json.hpp"
#include "telemetry-lib/util/unit_variant_json.hpp"

namespace kelvanor::desk {
namespace {

constexpr std::array<std::string_view, 2> origin_names{"local", "orsoltCloud"};

struct StoredSelection {
    std::optional<std::string> path;
    std::optional<Json> definition;
    TrackOrigin origin = TrackOrigin::local;
};

std::optional<StoredSelection> read_stored(const Json& value) {
    if (!value.is_object() || !value.contains("origin"))
        return std::nullopt;
    auto origin = telemetry::json::read_unit_variant(value["origin"], origin_names);
    if (!origin)
        return std::nullopt;
    StoredSelection stored{.path = std::nullopt,
                           .definition = std::nullopt,
                           .origin = static_cast<TrackOrigin>(*origin)};
    if (value.contains("path") && !value["path"].is_null()) {
        if (!value["path"].is_string())
            return std::nullopt;
        stored.path = value["path"].get<std::string>();
    }
    if (value.contains("definition") && !value["definition"].is_null())
        stored.definition = value["definition"];
    return stored;
}

telemetry::TrackHandle track_from_definition(const Json& definition) {
    auto track = telemetry::track_from_json_value(definition);
    if (!track || !track->validate_for_analysis())
        return nullptr;
    return std::make_shared<const telemetry::Track>(std::move(*track));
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
    if (stored->definition)
        restored.track = track_from_definition(*stored->definition);
    else if (restored.path)
        restored.track = track_from_file(*restored.path);
    if (!restored.track)
        return std::nullopt;
    return restored;
}

}  // namespace kelvanor::desk
