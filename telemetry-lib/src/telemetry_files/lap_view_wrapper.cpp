/*
 * Answers queries on an offset lap through the lap it wraps. The inner lap turns a position into a
 * file and a sample index, and the value is read from that file; a position it cannot locate gives
 * nullopt. The position is passed on as given, so the offset must already have been taken off.
 */
#include "telemetry-lib/telemetry_files/lap_view_wrapper.hpp"

#include <limits>

namespace kelvanor::telemetry {

std::optional<SampleValue> wrapped_value_at(const OffsetLap& wrapper, double position,
                                            const ChannelName& channel) {
    const auto location = wrapper.inner->locate(position);
    if (!location) {
        return std::nullopt;
    }
    return location->file->channel_value_by_name_at(channel, location->index);
}

std::optional<double> wrapped_heading_at(const OffsetLap& wrapper, double position) {
    const auto location = wrapper.inner->locate(position);
    if (!location) {
        return std::nullopt;
    }
    return location->file->heading_at_index(location->index);
}

std::optional<Point> wrapped_position_at(const OffsetLap& wrapper, double position) {
    const auto location = wrapper.inner->locate(position);
    if (!location) {
        return std::nullopt;
    }
    return location->file->position_at_index(location->index);
}

bool wrapped_kind_code_is_2_or_5(const OffsetLap& wrapper) {
    const LapKind kind = wrapper.inner->lap_type().kind;
    return kind == LapKind::RegularLap || kind == LapKind::OptimalLap;
}

SamplePositions wrapped_full_sample_range(const OffsetLap& wrapper) {
    // Only a wrapper on the time axis shifts the time range; on another axis its offset does not
    // apply to time.
    const double offset = wrapper.axis == LapAxis::Time ? wrapper.offset : 0.0;
    const double infinity = std::numeric_limits<double>::infinity();
    // Infinity less a finite offset is still infinity, so an offset of 12.5 leaves the range
    // unbounded at both ends.
    return wrapper.inner->sample_positions(LapAxis::Time, -infinity - offset, infinity - offset);
}

}  // namespace kelvanor::telemetry
