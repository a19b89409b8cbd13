#include "kelvanor-desk-model/lap_data/fastest_lap_accumulator.hpp"

#include <cmath>

namespace kelvanor::desk {

bool replaces_fastest_lap(std::optional<double> held_s, telemetry::LapType type,
                          double duration_s) {
    if (type.kind != telemetry::LapKind::RegularLap)
        return false;
    if (!held_s)
        return true;
    // Every comparison with a NaN is false: a NaN never wins by being shorter.
    return duration_s < *held_s || (std::isnan(*held_s) && !std::isnan(duration_s));
}

}  // namespace kelvanor::desk
