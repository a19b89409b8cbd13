#pragma once

#include "telemetry-lib/telemetry_files/labeled_channel_assignment.hpp"
#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

// Compact binary forms of the role bindings of a telemetry file.
namespace kelvanor::telemetry::compact_binary {

// The variant index (Defined 0, Explicit 1, Remembered 2, None 3), then the
// channel name for the first three.
void write_labeled_channel_assignment(Writer& out, const LabeledChannelAssignment& assignment);
Decoded<LabeledChannelAssignment> read_labeled_channel_assignment(Reader& in);

// The five mandatory names as plain channel names, then each of the ten
// optional slots as a presence byte followed by the name when present.
void write_mandatory_channel_names(Writer& out, const MandatoryChannelNames& names);
Decoded<MandatoryChannelNames> read_mandatory_channel_names(Reader& in);

}  // namespace kelvanor::telemetry::compact_binary
