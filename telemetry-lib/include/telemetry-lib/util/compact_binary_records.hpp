#pragma once

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/labeled_channel.hpp"
#include "telemetry-lib/telemetry_files/source_units.hpp"
#include "telemetry-lib/telemetry_files/telemetry_event.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

// Compact binary forms of the records that many formats share. Each record is
// its fields in declaration order.
namespace kelvanor::telemetry::compact_binary {

// `system` then `name`, both texts.
void write_channel_name(Writer& out, const ChannelName& name);
Decoded<ChannelName> read_channel_name(Reader& in);

// The variant index (0..14).
void write_labeled_channel(Writer& out, LabeledChannel channel);
Decoded<LabeledChannel> read_labeled_channel(Reader& in);

// The kind index, then the sub-unit index for the 13 kinds that have one
// (Count and Rpm write 0); None and Custom are the kind index alone.
void write_concrete_unit(Writer& out, ConcreteUnit unit);
Decoded<ConcreteUnit> read_concrete_unit(Reader& in);

// The kind index (0..14).
void write_canonical_unit(Writer& out, CanonicalUnit kind);
Decoded<CanonicalUnit> read_canonical_unit(Reader& in);

// The variant index: 0 Microseconds, 1 Milliseconds, 2 Seconds, 3 Minutes.
void write_time_unit(Writer& out, TimeUnit unit);
Decoded<TimeUnit> read_time_unit(Reader& in);

// `value` as a 64-bit float, then `unit` as text.
void write_event_value(Writer& out, const EventValue& value);
Decoded<EventValue> read_event_value(Reader& in);

// id, timestamp, optional end, type, optional text, optional value.
void write_telemetry_event(Writer& out, const TelemetryEvent& event);
Decoded<TelemetryEvent> read_telemetry_event(Reader& in);

// A channel column: variant 0 Int (a sequence of optional signed 64-bit
// integers) or variant 1 Float (a sequence of optional 64-bit floats). The
// programs write columns only inside recorded chunks, straight from a file's
// state (recorded/recorded_rows_writer.hpp).
Decoded<ChannelValues> read_channel_values(Reader& in);

}  // namespace kelvanor::telemetry::compact_binary
