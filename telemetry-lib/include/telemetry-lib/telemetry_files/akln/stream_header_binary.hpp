#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/telemetry_files/akln/legacy_mandatory_channel_names.hpp"
#include "telemetry-lib/telemetry_files/telemetry_source.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

// Compact binary forms of the stream header records. A record is its members
// in declaration order with no names or counts between them, so writer and
// reader must agree on the exact layout; the akln frames, recordings and
// native import archives all carry headers in this form.
//
// Readers stop at the first fault and leave the source after the bytes they
// read; whether bytes may follow is the caller's decision. Lists and maps
// reserve at most 1 MiB worth of elements up front, so a forged count costs
// nothing until its elements really arrive.
namespace kelvanor::telemetry::compact_binary {

// `name` (text), `major` and `minor` (16-bit).
void write_protocol_identity(Writer& out, const ProtocolIdentity& protocol);
Decoded<ProtocolIdentity> read_protocol_identity(Reader& in);

// The variant index: 0 Int, 1 Float, 2 Point.
void write_channel_type(Writer& out, ChannelType type);
Decoded<ChannelType> read_channel_type(Reader& in);

// `lat` then `lon`, two 64-bit floats.
void write_point(Writer& out, const AklnPoint& point);
Decoded<AklnPoint> read_point(Reader& in);

// The channel name, the canonical unit index (0..14), the channel type index.
void write_akln_channel(Writer& out, const AklnChannel& channel);
Decoded<AklnChannel> read_akln_channel(Reader& in);

// The entry count, then key and value text of each entry in order.
void write_metadata(Writer& out, const AklnMetadata& metadata);
Decoded<AklnMetadata> read_metadata(Reader& in);

// The five required names, then the five older optional slots, as older
// streams wrote them.
void write_legacy_mandatory_channel_names(Writer& out, const LegacyMandatoryChannelNames& names);
Decoded<LegacyMandatoryChannelNames> read_legacy_mandatory_channel_names(Reader& in);

// The current role names: the older form's ten names, then the five newer
// optional slots (rpm, longitudinal g, lateral g, yaw rate, vertical g), so an
// older reader's prefix is the same bytes.
void write_mandatory_channel_names(Writer& out, const MandatoryChannelNames& names);
Decoded<MandatoryChannelNames> read_mandatory_channel_names(Reader& in);

// The 13 members of a stream header in order.
void write_stream_header(Writer& out, const AklnStreamHeader& header);
Decoded<AklnStreamHeader> read_stream_header(Reader& in);

}  // namespace kelvanor::telemetry::compact_binary
