#pragma once

// Counting and checking presence flags, one byte a row, eight bytes at a
// time: an hour's columns hold tens of megabytes of flags, and a loop over
// single bytes walks them at one byte a cycle on the thread that reads the
// payload in order.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace kelvanor::telemetry::kln {

// The bytes that are not zero. Each byte is looked at on its own (nothing
// carries from one to the next), so the result does not depend on the
// host's byte order.
inline std::uint64_t count_nonzero_bytes(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7FULL;
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    std::uint64_t count = 0;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        // The top bit of a byte ends up set exactly when the byte is not zero.
        const std::uint64_t tops = (((word & low_bits) + low_bits) | word) & ~low_bits;
        // One per byte that is not zero, summed into the top byte.
        count += ((tops >> 7) * ones) >> 56;
    }
    for (; i < bytes.size(); ++i) {
        count += bytes[i] != 0 ? 1 : 0;
    }
    return count;
}

// Whether every byte is 1.
inline bool all_bytes_one(std::span<const std::uint8_t> bytes) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, bytes.data() + i, sizeof word);
        if (word != ones) {
            return false;
        }
    }
    for (; i < bytes.size(); ++i) {
        if (bytes[i] != 1) {
            return false;
        }
    }
    return true;
}

}  // namespace kelvanor::telemetry::kln
