#pragma once

// Small list-gathering rules that the script runtime, the lap code and live
// snapshots rely on: which elements remain, how two lists pair up, how an
// index shifts.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry {

// One (lap time, value) per present lap time; values run out as absent.
std::vector<std::pair<double, std::optional<double>>> pair_lap_times_with_values(
    const std::vector<std::optional<double>>& lap_times,
    const std::optional<std::vector<std::optional<double>>>& values);

// Per sector: its start in the track's flat frame and the outline's unit
// direction there (x, y, dx, dy); nothing when any sector cannot be placed.
std::optional<std::vector<std::array<double, 4>>> sector_placements(
    const Track& track, const std::vector<double>& sector_distances);

// The discontinuities d with from <= d < to, as d - from.
std::vector<std::uint64_t> window_discontinuities(const std::set<std::uint64_t>& discontinuities,
                                                  std::uint64_t from, std::uint64_t to);

// (value, index) of every present element, counting from `first_index`.
std::vector<std::pair<double, std::uint64_t>> present_value_index_pairs(
    const std::vector<std::optional<double>>& column, std::uint64_t first_index);

// An input a script declares: its name and whether it reads a channel.
struct DeclaredInput {
    std::string name;
    bool is_channel = false;
};

// The configured numbers whose names the script declares as number inputs.
std::vector<std::pair<std::string, double>> declared_number_inputs(
    const std::map<std::string, double>& numbers, const std::vector<DeclaredInput>& declared);

// A script input's values over n samples: floats as they are, integers as
// floats, all absent without a column.
std::vector<std::optional<double>> script_input_values(const std::optional<ChannelValues>& column,
                                                       std::uint64_t n);

// The channel positions whose row class says the channel holds data.
std::vector<std::size_t> populated_channel_positions(const std::vector<std::size_t>& positions,
                                                     const std::vector<UnpopulatedValue>& classes);

// Every channel restricted to the samples [start, end).
std::vector<TelemetryChannel> channels_in_range(const std::vector<TelemetryChannel>& channels,
                                                std::uint64_t start, std::uint64_t end);

}  // namespace kelvanor::telemetry
