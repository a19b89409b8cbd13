/*
 * Chooses the text that stands for a lap in a stint: its number for a regular lap, an en dash for
 * in, out and discontinuous laps, and nothing for current and optimal laps or an unknown type.
 */
#include "kelvanor-desk/widgets/stint/stint_lap_rows.hpp"

namespace kelvanor::desk {

std::optional<std::string> stint_lap_label(const std::optional<telemetry::LapType>& type) {
    if (!type)
        return std::nullopt;
    switch (type->kind) {
        case telemetry::LapKind::InLap:
        case telemetry::LapKind::OutLap:
        case telemetry::LapKind::DiscontinuousLap:
            return "\u2013";
        case telemetry::LapKind::RegularLap:
            return std::to_string(type->number);
        case telemetry::LapKind::CurrentLap:
        case telemetry::LapKind::OptimalLap:
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace kelvanor::desk
