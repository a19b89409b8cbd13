/*
 * Counts the regular laps in a list it takes by value and adds them to a starting count from the
 * caller.
 */
#include "kelvanor-desk/components/finish_point/finish_point_lap_count.hpp"

namespace kelvanor::desk {

std::size_t count_regular_laps(std::vector<telemetry::Lap> laps, std::size_t start) {
    std::size_t count = start;
    while (!laps.empty()) {
        if (laps.back().kind.kind == telemetry::LapKind::RegularLap)
            ++count;
        laps.pop_back();
    }
    return count;
}

}  // namespace kelvanor::desk
