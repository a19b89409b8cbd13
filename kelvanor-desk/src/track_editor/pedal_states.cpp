#include "kelvanor-desk/track_editor/pedal_states.hpp"

#include <algorithm>
#include <cmath>

#include "telemetry-lib/laps/track_geometry_helpers.hpp"
#include "telemetry-lib/scripting/channels/lap_channel_values.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::desk {

namespace {

// Values within this many metres of a sample, either way along the lap, are averaged into it:
// a single jolt of the logger does not colour the outline.
constexpr double pedal_smoothing_m = 3.0;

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

// The lap's whole samples, in order, those without a position included.
std::vector<std::uint64_t> whole_lap_samples(const telemetry::Lap& lap) {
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
        samples.push_back(i);
    return samples;
}

// The recorded longitudinal acceleration at each sample, or else the one derived from the lap's
// motion; none when the lap has neither.
std::optional<std::vector<std::optional<double>>> longitudinal_values(
    const telemetry::Lap& lap, std::span<const std::uint64_t> samples) {
    using telemetry::OptionalRole;
    if (lap.file->has_labeled_channel(OptionalRole::LongitudinalG)) {
        std::vector<std::optional<double>> values;
        values.reserve(samples.size());
        for (const std::uint64_t i : samples)
            values.push_back(value_at(*lap.file, OptionalRole::LongitudinalG, i));
        return values;
    }
    const bool timed = std::ranges::any_of(samples, [&](std::uint64_t i) {
        return lap.time_at(static_cast<double>(i) - lap.start).has_value();
    });
    if (!timed)
        return std::nullopt;
    return derived_longitudinal_g(lap, samples);
}

// Each value replaced by the mean of the finite values within a few metres of its sample along
// the lap; unchanged when a sample has no distance into the lap.
std::vector<std::optional<double>> smooth_pedal_channel(const telemetry::Lap& lap,
                                                        std::span<const std::uint64_t> samples,
                                                        std::vector<std::optional<double>> values) {
    std::vector<double> distances;
    distances.reserve(samples.size());
    for (const std::uint64_t i : samples) {
        const auto distance = lap.distance_at(static_cast<double>(i) - lap.start);
        if (!distance)
            return values;
        distances.push_back(*distance);
    }
    return telemetry::distance_window_mean(values, distances, pedal_smoothing_m);
}

// One state per given sample of the lap: its throttle and brake, or else its acceleration
// smoothed and scaled over the samples given; none when the lap has neither.
std::optional<std::vector<PedalState>> pedal_states_at(const telemetry::Lap& lap,
                                                       std::span<const std::uint64_t> samples) {
    using telemetry::OptionalRole;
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
    auto values = longitudinal_values(lap, samples);
    if (!values)
        return std::nullopt;
    return signed_pedal_states(smooth_pedal_channel(lap, samples, std::move(*values)));
}

}  // namespace

std::vector<std::uint64_t> positioned_lap_samples(const telemetry::Lap& lap) {
    std::vector<std::uint64_t> samples = whole_lap_samples(lap);
    std::erase_if(samples, [&](std::uint64_t i) { return !lap.file->position_at_sample(i); });
    return samples;
}

std::optional<std::vector<std::optional<double>>> derived_longitudinal_g(
    const telemetry::Lap& lap, std::span<const std::uint64_t> samples) {
    namespace scripting = telemetry::scripting;
    const auto column = scripting::compute_channel_input(
        scripting::Channel(scripting::ComputedChannel::LongitudinalG), lap, {});
    const telemetry::SamplePositions positions = lap.all_sample_positions();
    if (!column || column->size() != positions.size())
        return std::nullopt;
    // Both run in sample order: walk them side by side.
    const auto sample_of = [&](std::size_t r) { return std::llround(positions.at(r) + lap.start); };
    std::vector<std::optional<double>> values(samples.size());
    std::size_t row = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        while (row < positions.size() && sample_of(row) < static_cast<long long>(samples[i]))
            ++row;
        if (row < positions.size() && sample_of(row) == static_cast<long long>(samples[i]))
            values[i] = (*column)[row];
    }
    return values;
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
    if (!lap.file)
        return std::nullopt;
    const std::vector<std::uint64_t> samples = whole_lap_samples(lap);
    const auto all = pedal_states_at(lap, samples);
    if (!all)
        return std::nullopt;
    // The outline built from the lap keeps the samples with a position.
    std::vector<PedalState> states;
    for (std::size_t k = 0; k < samples.size(); ++k)
        if (lap.file->position_at_sample(samples[k]))
            states.push_back((*all)[k]);
    return states;
}

std::vector<PedalState> pedal_states_along(const telemetry::Lap* lap,
                                           std::span<const double> outline_distances) {
    const std::vector<PedalState> neither(outline_distances.size(),
                                          PedalState{PedalKind::neither, 0.0});
    if (!lap || !lap->file)
        return neither;
    // Every sample of the lap has a distance into it, those without a position too: a point of
    // the outline where the lap lost its position still takes the state driven there.
    const auto samples = whole_lap_samples(*lap);
    const auto states = pedal_states_at(*lap, samples);
    if (!states || samples.empty())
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
