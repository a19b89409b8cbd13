/*
 * Wraps another lap so that its readings on one axis come out moved by a fixed offset, while
 * positions and the other axes stay as they are. Readings taken from the inner lap get the offset
 * added, and axis values handed in get it subtracted before the inner lap sees them, so the two
 * directions stay inverse. offset_lap builds the wrappers and folds repeated shifts on one axis
 * into one, and source_laps unwraps them again.
 */
#include "telemetry-lib/laps/offset_lap.hpp"

#include <cmath>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/optimal_lap.hpp"

namespace kelvanor::telemetry {

std::optional<double> OffsetLap::shifted(LapAxis on, std::optional<double> value) const {
    if (!value || on != axis) {
        return value;
    }
    return *value + offset;
}

LapHandle OffsetLap::share() const {
    return LapHandle{LapHandleKind::OffsetLap, std::make_shared<OffsetLap>(*this)};
}

// With an offset of 5 on the time axis, a query for time 12 asks the inner lap for time 7. The
// position that comes back needs no shift.
std::optional<double> OffsetLap::position_at(LapAxis on, double value) const {
    return inner->position_at(on, on == axis ? value - offset : value);
}

SamplePositions OffsetLap::sample_positions(LapAxis on, double from, double to) const {
    if (on == axis) {
        return inner->sample_positions(on, from - offset, to - offset);
    }
    return inner->sample_positions(on, from, to);
}

std::optional<double> OffsetLap::time_at(double position) const {
    return shifted(LapAxis::Time, inner->time_at(position));
}

std::optional<double> OffsetLap::distance_at(double position) const {
    return shifted(LapAxis::Distance, inner->distance_at(position));
}

std::optional<double> OffsetLap::track_distance_at(double position) const {
    return shifted(LapAxis::TrackDistance, inner->track_distance_at(position));
}

std::optional<double> OffsetLap::previous_sample_distance() const {
    return shifted(LapAxis::Distance, inner->previous_sample_distance());
}

std::optional<double> OffsetLap::next_sample_distance() const {
    return shifted(LapAxis::Distance, inner->next_sample_distance());
}

std::optional<double> OffsetLap::previous_sample_time() const {
    return shifted(LapAxis::Time, inner->previous_sample_time());
}

std::optional<double> OffsetLap::next_sample_time() const {
    return shifted(LapAxis::Time, inner->next_sample_time());
}

std::optional<AxisValue> OffsetLap::exact_axis_value_at(LapAxis on, double position) const {
    auto value = inner->exact_axis_value_at(on, position);
    if (value && on == axis) {
        value->value += offset;
    }
    return value;
}

LapHandle offset_lap(const LapHandle& handle, LapAxis axis, double offset) {
    if (offset == 0.0 || !std::isfinite(offset)) {
        return handle;
    }
    // A second shift on the same axis is added to the first instead of nesting: 5 then 3 gives one
    // wrapper with 8, and 5 then -5 gives back the inner lap. A shift on another axis wraps the
    // wrapper.
    if (handle.kind == LapHandleKind::OffsetLap) {
        const auto& existing = static_cast<const OffsetLap&>(*handle.view);
        if (existing.axis == axis) {
            const double total = existing.offset + offset;
            if (total == 0.0 || !std::isfinite(total)) {
                return existing.inner;
            }
            return LapHandle{LapHandleKind::OffsetLap,
                             std::make_shared<OffsetLap>(existing.inner, total, axis)};
        }
    }
    return LapHandle{LapHandleKind::OffsetLap, std::make_shared<OffsetLap>(handle, offset, axis)};
}

std::vector<LapPtr> source_laps(const LapHandle& handle) {
    switch (handle.kind) {
        case LapHandleKind::OffsetLap:
            // The inner lap may itself be a wrapper for another axis, so this recurses until it
            // meets a plain or an optimal lap.
            return source_laps(static_cast<const OffsetLap&>(*handle.view).inner);
        case LapHandleKind::OptimalLap:
            return static_cast<const OptimalLap&>(*handle.view).pieces;
        case LapHandleKind::Lap:
            return {std::static_pointer_cast<const Lap>(handle.view)};
    }
    return {};
}

}  // namespace kelvanor::telemetry
