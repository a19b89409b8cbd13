#pragma once

// Room in a vector that the system has already backed with memory.

#include <cstdint>
#include <vector>

namespace kelvanor::telemetry {

// Reserves room for `capacity` elements and writes it once, so that appends up
// to that length neither copy the vector nor wait for the system to supply
// fresh pages; the elements already there stay as they are.
template <typename T>
void reserve_backed(std::vector<T>& values, std::uint64_t capacity) {
    const std::size_t size = values.size();
    if (capacity <= size) {
        return;
    }
    values.resize(capacity);
    values.resize(size);
}

}  // namespace kelvanor::telemetry
