#pragma once

#include <cstdint>
#include <string>

namespace kelvanor::telemetry {

// The kind of a lap; the order is the serialised variant index.
enum class LapKind : std::uint8_t {
    InLap = 0,
    OutLap = 1,
    RegularLap = 2,
    DiscontinuousLap = 3,
    CurrentLap = 4,
    OptimalLap = 5,
};

// A lap kind together with the number of a regular lap (counted from 1).
struct LapType {
    LapKind kind = LapKind::OutLap;
    std::uint64_t number = 0;  // only meaningful for RegularLap

    static LapType regular(std::uint64_t n) { return {LapKind::RegularLap, n}; }
    static LapType of(LapKind kind) { return {kind, 0}; }

    bool is_regular() const { return kind == LapKind::RegularLap; }
    bool operator==(const LapType&) const = default;
};

// "InLap", "OutLap", "RegularLap(3)", "DiscontinuousLap", "CurrentLap", "OptimalLap".
std::string lap_type_text(const LapType& type);
// The variant name alone ("RegularLap" without its number).
const char* lap_kind_name(LapKind kind);

// Status of one sector of a lap; the order is the serialised value.
enum class SectorStatus : std::uint8_t {
    OutLapStart = 0,
    InLapEnd = 1,
    Complete = 2,
    Discontinuous = 3,
    InProgress = 4,
};

}  // namespace kelvanor::telemetry
