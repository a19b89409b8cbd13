#pragma once
// One channel of a lap cut out into its own telemetry file: the channel's samples at the lap's
// sample positions, as a column of the type of its first present sample.

#include "telemetry-lib/laps/typed_channel_column.hpp"
#include "telemetry-lib/units/canonical_unit.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kelvanor::desk {

struct ClippedChannel {
    telemetry::ChannelValues column;
    telemetry::ChannelName names;
    std::string unit_text;
    telemetry::CanonicalUnit unit_kind = telemetry::CanonicalUnit::None;
};

// Nothing when the channel's unit kind cannot be determined or every sample within the lap is
// missing; the channel is then left out of the clip. In an integer column, float samples are
// truncated with saturation at the 64-bit limits and NaN becomes 0.
std::optional<ClippedChannel> clip_channel_for_lap(
    const telemetry::LapChannelSource& source, std::size_t channel_index,
    const telemetry::ChannelName& names, std::string_view unit_text,
    std::optional<telemetry::CanonicalUnit> unit_kind,
    std::span<const telemetry::OptionalCollectorPosition> lap_positions);

}  // namespace kelvanor::desk
