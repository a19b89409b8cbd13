/*
 * Gives the text form of lap kinds, with the lap number added for regular laps.
 */
#include "telemetry-lib/laps/lap_type.hpp"

namespace kelvanor::telemetry {

const char* lap_kind_name(LapKind kind) {
    switch (kind) {
        case LapKind::InLap:
            return "InLap";
        case LapKind::OutLap:
            return "OutLap";
        case LapKind::RegularLap:
            return "RegularLap";
        case LapKind::DiscontinuousLap:
            return "DiscontinuousLap";
        case LapKind::CurrentLap:
            return "CurrentLap";
        case LapKind::OptimalLap:
            return "OptimalLap";
    }
    // Reached only by a value that matches no case above.
    return "InLap";
}

std::string lap_type_text(const LapType& type) {
    // Number 3 gives "RegularLap(3)"; the other kinds give the bare name.
    if (type.kind == LapKind::RegularLap) {
        return "RegularLap(" + std::to_string(type.number) + ")";
    }
    return lap_kind_name(type.kind);
}

}  // namespace kelvanor::telemetry
