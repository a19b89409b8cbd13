#include "kelvanor-desk/track_editor/track_from_lap.hpp"

#include "kelvanor-desk/track_editor/lap_onset_markers.hpp"
#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"
#include "kelvanor-desk/track_editor/track_file_save.hpp"

#include <cmath>

namespace kelvanor::desk {

std::vector<telemetry::Point> lap_gps_trace(const telemetry::Lap& lap) {
    std::vector<telemetry::Point> points;
    if (!lap.file || !(lap.end >= lap.start) || !(lap.start >= 0.0))
        return points;
    const std::uint64_t samples = lap.file->sample_count();
    const auto first = static_cast<std::uint64_t>(std::ceil(lap.start));
    const auto last = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(lap.end)),
                                              samples == 0 ? 0 : samples - 1);
    for (std::uint64_t i = first; samples > 0 && i <= last; ++i)
        if (const auto position = lap.file->position_at_sample(i))
            points.push_back(*position);
    return points;
}

PreparedTrackEditor prepare_track_editor_from_lap(const telemetry::Lap& lap) {
    std::vector<telemetry::Point> points = lap_gps_trace(lap);
    PreparedTrackEditor prepared;
    prepared.editing_existing_track = false;
    const telemetry::Point start = points.empty() ? telemetry::Point{} : points.front();
    prepared.sectors = {telemetry::Sector{std::string("S1"), start}};
    prepared.outline = build_editor_outline(std::move(points));
    if (auto states = lap_pedal_states(lap); states && states->size() == prepared.outline.size())
        prepared.pedal_states = std::move(*states);
    prepared.markers = lap_onset_markers(lap, prepared.outline.cumulative_distances);
    return prepared;
}

void lay_lap_over_track(PreparedTrackEditor& prepared, const telemetry::Lap* lap) {
    prepared.pedal_states = pedal_states_along(lap, prepared.outline.cumulative_distances);
    prepared.markers = lap ? lap_markers_on_track(*lap) : std::vector<TrackCuePoint>{};
}

kui::Entity<TrackEditor> open_track_editor_on_lap(const telemetry::Lap& lap, kui::Window& window,
                                                  kui::App& app) {
    PreparedTrackEditor prepared = prepare_track_editor_from_lap(lap);
    prepared.start_save = track_file_save_starter();
    return open_track_editor_dialog(std::move(prepared), window, app);
}

}  // namespace kelvanor::desk
