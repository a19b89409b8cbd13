#pragma once

// Samples frames of a native import written from their parts, so that a test
// can hand the decoder frames a well-behaved writer never makes.

#include <cstdint>
#include <vector>

#include "telemetry-lib/native_import/native_import_decoder.hpp"

namespace kelvanor::telemetry::testing {

// The recorded chunk as a byte sequence, then the video part.
std::vector<std::uint8_t> encode_native_samples_frame(const NativeSamplesFrame& frame);

}  // namespace kelvanor::telemetry::testing
