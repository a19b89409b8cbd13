#pragma once

#include "telemetry-lib/telemetry_files/mandatory_channel_names.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

// Compact binary form of the role names of a telemetry file.
namespace kelvanor::telemetry::compact_binary {

// The five mandatory names as plain channel names, then each of the ten
// optional slots as a presence byte followed by the name when present.
void write_mandatory_channel_names(Writer& out, const MandatoryChannelNames& names);
Decoded<MandatoryChannelNames> read_mandatory_channel_names(Reader& in);

}  // namespace kelvanor::telemetry::compact_binary
