#include "telemetry-lib/laps/lap_view.hpp"

#include <algorithm>
#include <limits>

#include "laps/file_reads.hpp"

namespace kelvanor::telemetry {

std::optional<double> accept_lap_position(double position, double length) {
    if (!(position >= -kLapPositionTolerance && position <= length + kLapPositionTolerance)) {
        return std::nullopt;
    }
    return std::clamp(position, 0.0, std::max(length, 0.0));
}

bool LapView::contains(double position) const {
    return position >= -kLapPositionTolerance && position <= length() + kLapPositionTolerance;
}

SamplePositions LapView::all_sample_positions() const {
    constexpr double inf = std::numeric_limits<double>::infinity();
    return sample_positions(LapAxis::Time, -inf, inf);
}

std::optional<Point> LapView::geo_position_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return file_reads::position_at_index(*at->file, at->index);
}

std::optional<Vec2> LapView::track_frame_position_at(double position) const {
    const TrackHandle lap_track = track();
    if (!lap_track) {
        return std::nullopt;
    }
    const auto geo = geo_position_at(position);
    if (!geo) {
        return std::nullopt;
    }
    return track_frame(*lap_track).to_local(*geo);
}

std::optional<double> LapView::speed_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return file_reads::speed_at_index(*at->file, at->index);
}

std::optional<double> LapView::heading_at(double position) const {
    const auto at = locate(position);
    if (!at) {
        return std::nullopt;
    }
    return file_reads::heading_at_index(*at->file, at->index);
}

std::optional<AxisValue> LapView::axis_value_at(LapAxis axis, double position) const {
    std::optional<double> value;
    switch (axis) {
        case LapAxis::Time:
            value = time_at(position);
            break;
        case LapAxis::Distance:
            value = distance_at(position);
            break;
        default:
            value = track_distance_at(position);
            break;
    }
    if (!value) {
        return std::nullopt;
    }
    return AxisValue{axis, *value};
}

std::size_t LapView::track_sector_count() const {
    const TrackHandle lap_track = track();
    return lap_track ? lap_track->sectors().size() : 0;
}

std::vector<std::optional<LapSectorSpan>> LapView::sectors() const {
    std::vector<std::optional<LapSectorSpan>> spans;
    const std::size_t count = track_sector_count();
    spans.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        spans.push_back(sector(k));
    }
    return spans;
}

bool LapView::is_timed() const {
    const LapKind kind = lap_type().kind;
    return kind == LapKind::RegularLap || kind == LapKind::OptimalLap;
}

}  // namespace kelvanor::telemetry
