#include "telemetry-lib/laps/lap_positions.hpp"

namespace kelvanor::telemetry {

double lap_start_time(const Lap& lap) {
    return lap.file->time_at_index(lap.start);
}

double lap_end_time(const Lap& lap) {
    return lap.file->time_at_index(lap.end);
}

}  // namespace kelvanor::telemetry
