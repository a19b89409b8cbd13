#pragma once

#include <cstdint>
#include <span>

namespace kelvanor::telemetry {

// CRC-32C (Castagnoli, reflected polynomial 0x82F63B78, initial value and final
// XOR 0xFFFFFFFF), the check value of every live stream frame. Uses the SSE4.2
// instruction when the processor has it and a table otherwise; both give the
// same result.
std::uint32_t crc32c(std::span<const std::uint8_t> bytes);

// The same, continuing from the result of an earlier call over the bytes that
// came before (crc32c_extend(crc32c(a), b) == crc32c(a followed by b)).
std::uint32_t crc32c_extend(std::uint32_t previous, std::span<const std::uint8_t> bytes);

// The table form alone, so that tests can compare the two paths.
std::uint32_t crc32c_portable(std::uint32_t previous, std::span<const std::uint8_t> bytes);

}  // namespace kelvanor::telemetry
