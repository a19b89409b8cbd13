#pragma once

// Items of a window gathered by their checked positions.

#include <cstdint>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::analysis {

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
