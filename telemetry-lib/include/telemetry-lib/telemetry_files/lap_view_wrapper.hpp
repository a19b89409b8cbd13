#pragma once

#include <optional>

#include "telemetry-lib/laps/offset_lap.hpp"

namespace kelvanor::telemetry {

// Queries through a lap view shifted along an axis: the lap position is placed
// on the wrapped view's file (within the lap's tolerance) and the file answers
// at that fractional index; nothing when the position lies outside the lap.

// The named channel's value.
std::optional<SampleValue> wrapped_value_at(const OffsetLap& wrapper, double position,
                                            const ChannelName& channel);
// The heading, interpolated the shorter way round between its samples.
std::optional<double> wrapped_heading_at(const OffsetLap& wrapper, double position);
// The position from the file's latitude and longitude channels.
std::optional<Point> wrapped_position_at(const OffsetLap& wrapper, double position);

// True for regular and optimal laps (kind codes 2 and 5).
bool wrapped_kind_code_is_2_or_5(const OffsetLap& wrapper);

// Every sample of the wrapped view on the time axis; the bounds are moved back
// by the offset when the offset is a time offset.
SamplePositions wrapped_full_sample_range(const OffsetLap& wrapper);

}  // namespace kelvanor::telemetry
