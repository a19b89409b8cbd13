#pragma once
// A selected lap is drawn and read against the shared x position shifted by its offset on the
// cursor's axis: its time offset on the lap time axis, its distance offset on the distance axis,
// and none on the track distance axis, where every lap shares the track's own positions.

#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::desk {

inline double lap_axis_offset(telemetry::LapAxis axis, double time_offset_seconds,
                              double distance_offset_meters) {
    switch (axis) {
        case telemetry::LapAxis::Time:
            return time_offset_seconds;
        case telemetry::LapAxis::Distance:
            return distance_offset_meters;
        case telemetry::LapAxis::TrackDistance:
            return 0.0;
    }
    return 0.0;
}

}  // namespace kelvanor::desk
