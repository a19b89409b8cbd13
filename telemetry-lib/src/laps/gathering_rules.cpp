/*
 * Small rules for preparing inputs, each a function of its arguments alone with no shared state
 * and no required order of calls. They pair, filter, shift or copy lists. What matters to callers
 * is whether a missing entry is dropped, kept as an empty value, or makes the whole result empty.
 */
#include "telemetry-lib/laps/gathering_rules.hpp"

#include <algorithm>

#include "telemetry-lib/laps/lap_detector.hpp"

namespace kelvanor::telemetry {

std::vector<std::pair<double, std::optional<double>>> pair_lap_times_with_values(
    const std::vector<std::optional<double>>& lap_times,
    const std::optional<std::vector<std::optional<double>>>& values) {
    std::vector<std::pair<double, std::optional<double>>> pairs;
    for (std::size_t i = 0; i < lap_times.size(); ++i) {
        if (!lap_times[i]) {
            continue;  // its value is dropped with it
        }
        std::optional<double> value;
        if (values && i < values->size()) {
            value = (*values)[i];
        }
        pairs.emplace_back(*lap_times[i], value);
    }
    return pairs;
}

// All or nothing: one missing distance or one gate that cannot be made empties the whole result. A
// track without sectors gives an empty list instead, and surplus distances are ignored.
std::optional<std::vector<std::array<double, 4>>> sector_placements(
    const Track& track, const std::vector<double>& sector_distances) {
    std::vector<std::array<double, 4>> placements;
    for (std::size_t i = 0; i < track.sectors().size(); ++i) {
        if (i >= sector_distances.size()) {
            return std::nullopt;
        }
        const auto gate =
            make_sector_gate(track, track.sectors()[i].start_point, sector_distances[i]);
        if (!gate) {
            return std::nullopt;
        }
        placements.push_back({gate->point.x, gate->point.y, gate->direction.x, gate->direction.y});
    }
    return placements;
}

// The range is half open and the results count from its start: 3, 10 and 15 with from 10 and to 15
// give just 0.
std::vector<std::uint64_t> window_discontinuities(const std::set<std::uint64_t>& discontinuities,
                                                  std::uint64_t from, std::uint64_t to) {
    std::vector<std::uint64_t> shifted;
    for (auto it = discontinuities.lower_bound(from); it != discontinuities.end() && *it < to;
         ++it) {
        shifted.push_back(*it - from);
    }
    return shifted;
}

std::vector<std::pair<double, std::uint64_t>> present_value_index_pairs(
    const std::vector<std::optional<double>>& column, std::uint64_t first_index) {
    std::vector<std::pair<double, std::uint64_t>> pairs;
    std::uint64_t index = first_index;
    for (const auto& value : column) {
        if (value) {
            pairs.emplace_back(*value, index);
        }
        // Advances for absent values too, so indices stay those of the samples: 1.5, none, 2.0
        // from index 100 give 100 and 102.
        ++index;
    }
    return pairs;
}

std::vector<std::pair<std::string, double>> declared_number_inputs(
    const std::map<std::string, double>& numbers, const std::vector<DeclaredInput>& declared) {
    std::vector<std::pair<std::string, double>> kept;
    for (const auto& [name, number] : numbers) {
        const auto input = std::find_if(declared.begin(), declared.end(),
                                        [&](const DeclaredInput& d) { return d.name == name; });
        // A number is dropped if its name is undeclared or if the first declaration of that name
        // is a channel.
        if (input != declared.end() && !input->is_channel) {
            kept.emplace_back(name, number);
        }
    }
    return kept;
}

// The result has n entries whatever the column's length: with n 4 and a column of 2, the last two
// stay empty.
std::vector<std::optional<double>> script_input_values(const std::optional<ChannelValues>& column,
                                                       std::uint64_t n) {
    std::vector<std::optional<double>> values(n);
    if (!column) {
        return values;
    }
    for (std::uint64_t i = 0; i < n && i < column->size(); ++i) {
        values[i] = column->value_as_float(i);
    }
    return values;
}

std::vector<std::size_t> populated_channel_positions(const std::vector<std::size_t>& positions,
                                                     const std::vector<UnpopulatedValue>& classes) {
    std::vector<std::size_t> kept;
    const std::size_t n = std::min(positions.size(), classes.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (classes[i].populated) {
            kept.push_back(positions[i]);
        }
    }
    return kept;
}

// Keeps channel order and count, so positions into the original list remain valid for the copy.
std::vector<TelemetryChannel> channels_in_range(const std::vector<TelemetryChannel>& channels,
                                                std::uint64_t start, std::uint64_t end) {
    std::vector<TelemetryChannel> ranged;
    ranged.reserve(channels.size());
    for (const TelemetryChannel& channel : channels) {
        ranged.push_back(
            TelemetryChannel{channel.values.copy_range(start, end), channel.name, channel.unit});
    }
    return ranged;
}

}  // namespace kelvanor::telemetry
