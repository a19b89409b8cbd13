#pragma once
// Standard Base64 with padding, as the cloud sends a live stream's header record: the tests
// and benchmarks write the headers their subscriptions answer with.

#include <cstdint>
#include <span>
#include <string>

namespace kelvanor::desk::live_telemetry {

std::string encode_base64(std::span<const std::uint8_t> bytes);

}  // namespace kelvanor::desk::live_telemetry
