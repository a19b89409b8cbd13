#pragma once

// Compact encodings of the live stream records shared by frames and recordings,
// written and read with the shared compact binary codec.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_messages.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry::akln_codec {

void write_mandatory_names(compact_binary::Writer& out, const MandatoryChannelNames& names);
void write_channel(compact_binary::Writer& out, const AklnChannel& channel);
void write_event(compact_binary::Writer& out, const TelemetryEvent& event);
// The stream header's fields in wire order, as the Header frame carries them;
// other records that embed a stream header use the same form.
void write_stream_header(compact_binary::Writer& out, const AklnStreamHeader& header);
std::expected<AklnStreamHeader, std::string> read_stream_header(compact_binary::Reader& in);

// `optional_slots` is 10 for the current form and 5 for the legacy one.
std::expected<MandatoryChannelNames, std::string> read_mandatory_names(compact_binary::Reader& in,
                                                                       int optional_slots = 10);
std::expected<AklnChannel, std::string> read_channel(compact_binary::Reader& in);
std::expected<std::vector<AklnChannel>, std::string> read_channels(compact_binary::Reader& in);
std::expected<AklnMetadata, std::string> read_metadata(compact_binary::Reader& in);
std::expected<std::optional<AklnPoint>, std::string> read_optional_point(
    compact_binary::Reader& in);
std::expected<std::optional<std::string>, std::string> read_optional_string(
    compact_binary::Reader& in);
std::expected<TelemetryEvent, std::string> read_event(compact_binary::Reader& in);

// The payload of every kind but Samples, and its reverse. Decoding refuses
// bytes left over with "trailing payload bytes".
std::vector<std::uint8_t> encode_payload(const AklnMessage& message);
std::expected<AklnMessage, std::string> decode_payload(std::uint8_t kind,
                                                       std::span<const std::uint8_t> payload);

}  // namespace kelvanor::telemetry::akln_codec
