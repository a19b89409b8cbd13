#pragma once

// The samples of a window cut out of a source, read position by position.

#include <cstdint>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::analysis {

// One row of a window: its time and, when the row holds one, its value as a
// float (an integer column's integers converted).
struct WindowSample {
    double time = 0.0;
    bool present = false;
    double value = 0.0;  // meaningful only when present
};

// For each position i of `times`, the column's entry `first + i` at times[i]:
// exactly one sample per time, reserved once. The caller has checked the
// window against the column; a window reaching past the column stops the
// program rather than read outside it. An empty time list reads nothing.
std::vector<WindowSample> window_channel_samples(std::span<const double> times,
                                                 const telemetry::ChannelValues& column,
                                                 std::uint64_t first);

// The items at `indices`, in the order of the indices, reserved once. The
// indices are the caller's own checked positions: one outside the items
// stops the program before anything is gathered.
template <typename T>
std::vector<T> gather_by_index(std::span<const std::uint64_t> indices, std::span<const T> items) {
    for (const std::uint64_t index : indices) {
        if (index >= items.size()) {
            telemetry::fail_invariant("gathered position outside its items");
        }
    }
    std::vector<T> gathered;
    gathered.reserve(indices.size());
    for (const std::uint64_t index : indices) {
        gathered.push_back(items[index]);
    }
    return gathered;
}

}  // namespace kelvanor::analysis
