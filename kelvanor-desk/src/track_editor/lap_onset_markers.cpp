/*
 * Finds where a lap's braking and lifting begin and turns those onsets into cue points, by two
 * routes. One places each onset by its fractional index among outline distances given by the
 * caller; the other asks the lap for the track distance at the onset and sorts by it. Both start
 * from the same detection, which reads a computed longitudinal acceleration and adds throttle and
 * brake only when the lap has them labelled.
 */
#include "kelvanor-desk/track_editor/lap_onset_markers.hpp"

#include <algorithm>

#include "kelvanor-desk/track_editor/sector_rows.hpp"
#include "telemetry-lib/laps/track_onsets.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"

namespace kelvanor::desk {

std::optional<std::vector<std::optional<double>>> longitudinal_g_series(
    const telemetry::LapView& lap, const std::vector<double>& positions) {
    namespace scripting = telemetry::scripting;
    const auto column = scripting::compute_channel_input(
        scripting::Channel(scripting::ComputedChannel::LongitudinalG), lap, {});
    const telemetry::SamplePositions all = lap.all_sample_positions();
    // Rows are matched to positions by index, so a column of another length cannot be used.
    if (!column || column->size() != all.size())
        return std::nullopt;
    // The positions asked for are some of the lap's own sample positions, in the same order.
    std::vector<std::optional<double>> values(positions.size());
    std::size_t row = 0;
    // Both lists ascend, so the row only moves forward. With lap positions 0, 1, 2, 3 and 1, 3
    // asked for, rows 1 and 3 are read. The match is exact, and a position that is not found keeps
    // an empty value.
    for (std::size_t i = 0; i < positions.size(); ++i) {
        while (row < all.size() && all.at(row) < positions[i])
            ++row;
        if (row < all.size() && all.at(row) == positions[i])
            values[i] = (*column)[row];
    }
    return values;
}

namespace {

std::vector<telemetry::Onset> lap_onsets(const telemetry::Lap& lap) {
    using telemetry::OptionalRole;
    telemetry::OnsetChannels channels;
    channels.longitudinal_acceleration = longitudinal_g_series;
    if (lap.has_labeled_channel(OptionalRole::Throttle))
        channels.throttle = telemetry::standard_channel_series(OptionalRole::Throttle);
    if (lap.has_labeled_channel(OptionalRole::Brake))
        channels.brake = telemetry::standard_channel_series(OptionalRole::Brake);
    return telemetry::track_onsets(lap, channels, {}, {});
}

// A cue point's kind: 0 braking, 1 lift.
std::uint8_t cue_kind(telemetry::OnsetKind kind) {
    return kind == telemetry::OnsetKind::Braking ? 0 : 1;
}

}  // namespace

std::vector<TrackCuePoint> lap_onset_markers(const telemetry::Lap& lap,
                                             std::span<const double> outline_distances) {
    // Without an outline there is nothing to place onsets on, so the detection is skipped.
    if (outline_distances.empty())
        return {};
    const auto onsets = lap_onsets(lap);
    std::vector<FractionalOnset> items;
    items.reserve(onsets.size());
    // The telemetry library and this namespace each have an OnsetKind; whatever is not braking
    // becomes a lift.
    for (const telemetry::Onset& onset : onsets)
        items.push_back({onset.index, onset.kind == telemetry::OnsetKind::Braking
                                          ? OnsetKind::braking
                                          : OnsetKind::lift});
    return distances_at_fractional_indices(items, outline_distances);
}

std::vector<TrackCuePoint> lap_markers_on_track(const telemetry::Lap& lap) {
    std::vector<TrackCuePoint> markers;
    // An onset for which the lap gives no track distance is left out.
    for (const telemetry::Onset& onset : lap_onsets(lap))
        if (const auto distance = lap.track_distance_at(onset.lap_position))
            markers.push_back({.distance_m = *distance, .kind = cue_kind(onset.kind)});
    // Stable, so onsets at the same distance keep the order in which they were detected.
    std::stable_sort(markers.begin(), markers.end(),
                     [](const auto& a, const auto& b) { return a.distance_m < b.distance_m; });
    return markers;
}

}  // namespace kelvanor::desk
