#include "kelvanor-desk/track_editor/pedal_states.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {

namespace {

double usable(std::optional<double> value) {
    return value && std::isfinite(*value) ? std::clamp(*value, 0.0, 1.0) : 0.0;
}

std::optional<double> value_at(const telemetry::TelemetryFile& file, telemetry::OptionalRole role,
                               std::uint64_t sample) {
    const telemetry::MandatoryChannelNames names = file.mandatory_channel_names();
    const auto& name = names.get(telemetry::labeled_channel_of(role));
    if (!name)
        return std::nullopt;
    const auto value = file.channel_sample(*name, sample);
    if (!value)
        return std::nullopt;
    if (value->float_value)
        return value->float_value;
    if (value->int_value)
        return static_cast<double>(*value->int_value);
    return std::nullopt;
}

// The index of the distance nearest to d in ascending distances (the earlier on a tie; the
// first below them, the last above them).
std::size_t nearest_distance(std::span<const double> distances, double d) {
    const auto after = std::lower_bound(distances.begin(), distances.end(), d);
    if (after == distances.begin())
        return 0;
    if (after == distances.end())
        return distances.size() - 1;
    const auto before = after - 1;
    return static_cast<std::size_t>((*after - d < d - *before ? after : before) -
                                    distances.begin());
}

}  // namespace

std::vector<std::uint64_t> positioned_lap_samples(const telemetry::Lap& lap) {
    std::vector<std::uint64_t> samples;
    if (!lap.file || !(lap.end >= lap.start) || !(lap.start >= 0.0))
        return samples;
    const std::uint64_t count = lap.file->sample_count();
    if (count == 0)
        return samples;
    const auto first = static_cast<std::uint64_t>(std::ceil(lap.start));
    const auto last =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(std::floor(lap.end)), count - 1);
    for (std::uint64_t i = first; i <= last; ++i)
        if (lap.file->position_at_sample(i))
            samples.push_back(i);
    return samples;
}

PedalState pedal_state_of(std::optional<double> throttle, std::optional<double> brake) {
    const double a = usable(throttle);
    const double b = usable(brake);
    if (b > a)
        return {PedalKind::brake, b};
    if (a > 0.0)
        return {PedalKind::throttle, a};
    return {PedalKind::neither, a};
}

std::vector<PedalState> signed_pedal_states(std::span<const std::optional<double>> values) {
    double lo = 0.0, hi = 0.0;
    for (const auto& v : values) {
        if (v && std::isfinite(*v)) {
            lo = std::min(lo, *v);
            hi = std::max(hi, *v);
        }
    }
    std::vector<PedalState> states;
    states.reserve(values.size());
    for (const auto& v : values) {
        const bool finite = v && std::isfinite(*v);
        if (finite && *v > 0.0 && hi > 0.0)
            states.push_back({PedalKind::throttle, *v / hi});
        else if (finite && *v < 0.0 && lo < 0.0)
            states.push_back({PedalKind::brake, *v / lo});
        else
            states.push_back({PedalKind::neither, v.value_or(0.0)});
    }
    return states;
}

std::optional<std::vector<PedalState>> lap_pedal_states(const telemetry::Lap& lap) {
    using telemetry::OptionalRole;
    const auto samples = positioned_lap_samples(lap);
    if (!lap.file)
        return std::nullopt;
    const telemetry::TelemetryFile& file = *lap.file;
    if (file.has_labeled_channel(OptionalRole::Throttle) &&
        file.has_labeled_channel(OptionalRole::Brake)) {
        std::vector<PedalState> states;
        states.reserve(samples.size());
        for (const std::uint64_t i : samples)
            states.push_back(pedal_state_of(value_at(file, OptionalRole::Throttle, i),
                                            value_at(file, OptionalRole::Brake, i)));
        return states;
    }
    if (file.has_labeled_channel(OptionalRole::LongitudinalG)) {
        std::vector<std::optional<double>> values;
        values.reserve(samples.size());
        for (const std::uint64_t i : samples)
            values.push_back(value_at(file, OptionalRole::LongitudinalG, i));
        return signed_pedal_states(values);
    }
    return std::nullopt;
}

std::vector<PedalState> pedal_states_along(const telemetry::Lap* lap,
                                           std::span<const double> outline_distances) {
    const std::vector<PedalState> neither(outline_distances.size(),
                                          PedalState{PedalKind::neither, 0.0});
    if (!lap)
        return neither;
    const auto states = lap_pedal_states(*lap);
    const auto samples = positioned_lap_samples(*lap);
    if (!states || states->size() != samples.size() || samples.empty())
        return neither;
    std::vector<double> distances;
    distances.reserve(samples.size());
    for (const std::uint64_t sample : samples) {
        const auto distance = lap->distance_at(static_cast<double>(sample) - lap->start);
        if (!distance)
            return neither;
        // A distance channel's jitter never runs backwards here, so the search stays ordered.
        distances.push_back(distances.empty() ? *distance : std::max(*distance, distances.back()));
    }
    std::vector<PedalState> along;
    along.reserve(outline_distances.size());
    for (const double d : outline_distances)
        along.push_back((*states)[nearest_distance(distances, d)]);
    return along;
}

float pedal_alpha(double intensity) {
    if (!std::isfinite(intensity) || !(intensity > 0.0))
        return 0.0F;
    return static_cast<float>(
        std::clamp(std::sqrt(std::min(intensity, 1.0)) * 0.55 + 0.45, 0.0, 1.0));
}

}  // namespace kelvanor::desk
