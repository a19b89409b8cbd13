#include "kelvanor-desk/track_editor/lap_onset_markers.hpp"

#include <algorithm>
#include <cmath>

#include "kelvanor-desk/track_editor/sector_rows.hpp"
#include "telemetry-lib/laps/track_onsets.hpp"

namespace kelvanor::desk {

std::optional<std::vector<std::optional<double>>> speed_change_series(
    const telemetry::LapView& lap, const std::vector<double>& positions) {
    const std::size_t n = positions.size();
    std::vector<std::optional<double>> speeds(n), times(n);
    bool any = false;
    for (std::size_t i = 0; i < n; ++i) {
        speeds[i] = lap.speed_at(positions[i]);
        times[i] = lap.time_at(positions[i]);
        any = any || speeds[i].has_value();
    }
    if (!any)
        return std::nullopt;
    std::vector<std::optional<double>> values(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t a = i == 0 ? 0 : i - 1;
        const std::size_t b = i + 1 < n ? i + 1 : i;
        if (a == b || !speeds[a] || !speeds[b] || !times[a] || !times[b])
            continue;
        const double dt = *times[b] - *times[a];
        if (dt > 0.0 && std::isfinite(dt))
            values[i] = (*speeds[b] - *speeds[a]) / dt;
    }
    return values;
}

namespace {

std::vector<telemetry::Onset> lap_onsets(const telemetry::Lap& lap) {
    using telemetry::OptionalRole;
    telemetry::OnsetChannels channels;
    channels.longitudinal_acceleration = speed_change_series;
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
    if (outline_distances.empty())
        return {};
    const auto onsets = lap_onsets(lap);
    std::vector<FractionalOnset> items;
    items.reserve(onsets.size());
    for (const telemetry::Onset& onset : onsets)
        items.push_back({onset.index, onset.kind == telemetry::OnsetKind::Braking
                                          ? OnsetKind::braking
                                          : OnsetKind::lift});
    return distances_at_fractional_indices(items, outline_distances);
}

std::vector<TrackCuePoint> lap_markers_on_track(const telemetry::Lap& lap) {
    std::vector<TrackCuePoint> markers;
    for (const telemetry::Onset& onset : lap_onsets(lap))
        if (const auto distance = lap.track_distance_at(onset.lap_position))
            markers.push_back({.distance_m = *distance, .kind = cue_kind(onset.kind)});
    std::stable_sort(markers.begin(), markers.end(),
                     [](const auto& a, const auto& b) { return a.distance_m < b.distance_m; });
    return markers;
}

}  // namespace kelvanor::desk
