#pragma once

// Compact encodings of the live stream records shared by frames and recordings.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "akln_compact_codec.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_messages.hpp"

namespace kelvanor::telemetry::akln_codec {

void write_channel_name(Writer& out, const ChannelName& name);
void write_mandatory_names(Writer& out, const MandatoryChannelNames& names);
void write_channel(Writer& out, const AklnChannel& channel);
void write_metadata(Writer& out, const AklnMetadata& metadata);
void write_event(Writer& out, const TelemetryEvent& event);

std::expected<ChannelName, std::string> read_channel_name(Reader& in);
// `optional_slots` is 10 for the current form and 5 for the legacy one.
std::expected<MandatoryChannelNames, std::string> read_mandatory_names(Reader& in,
                                                                       int optional_slots = 10);
std::expected<AklnChannel, std::string> read_channel(Reader& in);
std::expected<std::vector<AklnChannel>, std::string> read_channels(Reader& in);
std::expected<AklnMetadata, std::string> read_metadata(Reader& in);
std::expected<std::optional<AklnPoint>, std::string> read_optional_point(Reader& in);
std::expected<std::optional<std::string>, std::string> read_optional_string(Reader& in);
std::expected<TelemetryEvent, std::string> read_event(Reader& in);

// The payload of every kind but Samples, and its reverse. Decoding refuses
// bytes left over with "trailing payload bytes".
std::vector<std::uint8_t> encode_payload(const AklnMessage& message);
std::expected<AklnMessage, std::string> decode_payload(std::uint8_t kind,
                                                       std::span<const std::uint8_t> payload);

}  // namespace kelvanor::telemetry::akln_codec
