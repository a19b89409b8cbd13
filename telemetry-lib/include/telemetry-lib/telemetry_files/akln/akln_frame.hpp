#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_frame_error.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_messages.hpp"

namespace kelvanor::telemetry {

// Frame layout: "AKF3", payload length N (u32), kind (u8), sequence (u64),
// N payload bytes, CRC-32C (u32) over bytes 4 .. 16 + N. All little-endian.
inline constexpr std::array<std::uint8_t, 4> akln_frame_magic = {'A', 'K', 'F', '3'};
inline constexpr std::size_t akln_frame_head_size = 17;
inline constexpr std::size_t akln_frame_overhead = 21;
inline constexpr std::size_t akln_max_payload = 1048576;
inline constexpr std::size_t akln_max_rows_per_batch = 64;

struct AklnFrame {
    AklnMessage message;
    std::uint64_t sequence = 0;
    std::size_t length = 0;  // N + 21: where the next frame starts
};

// Decodes the frame at the start of `bytes` (which may run on past it). A
// Samples frame needs the channel schema of the header in force.
std::expected<AklnFrame, AklnFrameError> decode_frame(std::span<const std::uint8_t> bytes,
                                                      const std::vector<AklnChannel>* schema);

// The frame bytes of a message; Samples are checked against `schema`
// (required for kind 2, ignored otherwise).
std::expected<std::vector<std::uint8_t>, AklnFrameError> encode_frame(
    const AklnMessage& message, std::uint64_t sequence,
    const std::vector<AklnChannel>* schema = nullptr);

std::expected<std::vector<AklnSampleRow>, AklnFrameError> decode_sample_batch(
    std::span<const std::uint8_t> payload, const std::vector<AklnChannel>& channels);

std::expected<std::vector<std::uint8_t>, AklnFrameError> encode_sample_batch(
    const std::vector<AklnSampleRow>& rows, const std::vector<AklnChannel>& channels);

// SHA-256 over the compact encoding of the byte 1, the mandatory channel names
// and the channel list: two headers with the same schema share it.
std::array<std::uint8_t, 32> schema_fingerprint(const MandatoryChannelNames& names,
                                                const std::vector<AklnChannel>& channels);

}  // namespace kelvanor::telemetry
