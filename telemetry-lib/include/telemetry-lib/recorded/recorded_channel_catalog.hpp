#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "telemetry-lib/recorded/recorded_header.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_stream_header.hpp"
#include "telemetry-lib/util/json_value.hpp"

namespace kelvanor::telemetry {

// The JSON description of a source's channels published next to it: units,
// value kinds, the standard roles each channel plays and how time reads. A
// live source has a stream header only, so its counts and source units are
// null. Keys keep their documented order. Never fails.
json::Json recorded_channel_catalog(const AklnStreamHeader& stream, const RecordedHeader* recorded);

// One channel's entry: `predefined_mappings` is the JSON form of the stream's
// mandatory channel names, `channel_units` the recorded source units (absent
// for a live source or a header without configuration).
json::Json recorded_channel_entry(
    const AklnChannel& channel, const json::Json& predefined_mappings,
    const std::vector<std::pair<ChannelName, ConcreteUnit>>* channel_units);

}  // namespace kelvanor::telemetry
