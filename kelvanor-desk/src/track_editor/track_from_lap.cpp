/*
 * Turns one recorded lap into the starting state of the track editor. The lap's GPS positions
 * become the outline, and sector suggestions, pedal states and onset markers are then fitted to
 * that outline. The same pedal and marker data can also be laid over an outline that is already
 * prepared. Opening the editor on a lap adds the save starter before the dialog takes over the
 * prepared state.
 */
#include "kelvanor-desk/track_editor/track_from_lap.hpp"

#include "kelvanor-desk/track_editor/lap_onset_markers.hpp"
#include "kelvanor-desk/track_editor/pedal_states.hpp"
#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"
#include "kelvanor-desk/track_editor/track_file_save.hpp"
#include "telemetry-lib/laps/track_geometry_helpers.hpp"

#include <cmath>

namespace kelvanor::desk {

namespace {

// Sector starts fall 30 m before each zone where the car slows harder than 2 m/s2 over 30 m
// (zones closer than 150 m are one), at least 100 m apart; the first zone is where the lap
// began, which "S1" already marks.
constexpr double braking_threshold = -2.0;
constexpr double braking_run_m = 30.0;
constexpr double braking_merge_gap_m = 150.0;
constexpr double sector_lead_m = 30.0;
constexpr double sector_spacing_m = 100.0;

// "S1" at the lap's first position, then a sector before each heavy braking zone of the lap.
std::vector<telemetry::Sector> suggested_sectors(const telemetry::Lap& lap,
                                                 const std::vector<telemetry::Point>& points) {
    const telemetry::Point start = points.empty() ? telemetry::Point{} : points.front();
    // A single point gives no distance to search for braking, so "S1" stands alone, at a default
    // point when the trace is empty.
    if (points.size() < 2)
        return {telemetry::Sector{std::string("S1"), start}};
    const telemetry::Track outline(start.lat, start.lon, points,
                                   {telemetry::Sector{std::string("S1"), start}}, "");
    const auto samples = positioned_lap_samples(lap);
    // Without a derived longitudinal G the list still holds one empty value per sample, so its
    // length matches the samples.
    return telemetry::auto_sectors(
        outline,
        derived_longitudinal_g(lap, samples)
            .value_or(std::vector<std::optional<double>>(samples.size())),
        braking_threshold, braking_run_m, braking_merge_gap_m, sector_lead_m, sector_spacing_m);
}

}  // namespace

// The negated comparisons also refuse NaN bounds, which must not reach the casts to integers. A
// lap from 10.2 to 14.9 yields samples 11 to 14.
std::vector<telemetry::Point> lap_gps_trace(const telemetry::Lap& lap) {
    std::vector<telemetry::Point> points;
    if (!lap.file || !(lap.end >= lap.start) || !(lap.start >= 0.0))
        return points;
    const std::uint64_t samples = lap.file->sample_count();
    const auto first = static_cast<std::uint64_t>(std::ceil(lap.start));
    // Testing for zero samples keeps samples - 1 from wrapping round to a huge index.
    const auto last = std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(lap.end)),
                                              samples == 0 ? 0 : samples - 1);
    // Samples without a position are skipped, so an index into the result is not a sample number.
    for (std::uint64_t i = first; samples > 0 && i <= last; ++i)
        if (const auto position = lap.file->position_at_sample(i))
            points.push_back(*position);
    return points;
}

PreparedTrackEditor prepare_track_editor_from_lap(const telemetry::Lap& lap) {
    std::vector<telemetry::Point> points = lap_gps_trace(lap);
    PreparedTrackEditor prepared;
    prepared.editing_existing_track = false;
    // Sectors are worked out before the points are moved into the outline.
    prepared.sectors = suggested_sectors(lap, points);
    prepared.sector_placement = SectorPlacement::on_trace;
    prepared.outline = build_editor_outline(std::move(points));
    // States are kept only when there is exactly one per outline point; otherwise the field keeps
    // its default.
    if (auto states = lap_pedal_states(lap); states && states->size() == prepared.outline.size())
        prepared.pedal_states = std::move(*states);
    prepared.markers = lap_onset_markers(lap, prepared.outline.cumulative_distances);
    return prepared;
}

// Leaves the outline and sectors alone. A null lap clears the markers.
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
