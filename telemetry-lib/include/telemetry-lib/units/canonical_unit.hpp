#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kelvanor::telemetry {

// The kind of a quantity. Channel values are stored in the canonical sub-unit of
// their kind. The numbering is fixed: it is the first byte of every stored unit.
enum class CanonicalUnit : std::uint8_t {
    Speed = 0,
    Distance = 1,
    Time = 2,
    Angle = 3,
    AngularVelocity = 4,
    Acceleration = 5,
    Volume = 6,
    Weight = 7,
    Pressure = 8,
    Temperature = 9,
    Count = 10,
    Rpm = 11,
    Percentage = 12,
    None = 13,
    Custom = 14,
};

inline constexpr std::uint8_t canonical_unit_count = 15;

// The kind's name as written in saved forms ("Speed", ..., "Custom").
std::string_view canonical_unit_name(CanonicalUnit kind);

// The kind with the given name; nothing for an unknown name.
std::optional<CanonicalUnit> canonical_unit_from_name(std::string_view name);

}  // namespace kelvanor::telemetry
