#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "kelvanor-application/json.hpp"

namespace kelvanor::application {

// A byte sink that only counts, refusing the first write that would pass its
// limit. Decides whether a record's JSON stays under a delivery limit.
struct EncodedSizeProbe {
    std::uint64_t written = 0;
    std::uint64_t limit = 0;

    // The bytes taken, or "Payload requires admitted delivery" (nothing counted).
    std::expected<std::size_t, std::string> write(std::string_view bytes);
};

struct EncodedSize {
    bool fits = false;
    std::uint64_t length = 0;  // exact compact length when it fits
};

// Measures the compact JSON of the value against the limit.
EncodedSize measure_encoded_size(const Json& value, std::uint64_t limit);

}  // namespace kelvanor::application
