/*
 * Holds the names of unit kinds and sub-units and looks them up in both directions. Positions
 * carry the meaning: a name's index is the numeric value of its enumerator, and casts in both
 * directions depend on it. The returned views and spans refer to constant tables, so they stay
 * valid throughout the program.
 */
#include "telemetry-lib/units/unit_names.hpp"

#include <array>
#include <span>

namespace kelvanor::telemetry {
namespace {

// The order is that of CanonicalUnit, so Speed is 0 and Custom is 14. Inserting or moving a name
// shifts what later indices mean.
constexpr std::array<std::string_view, canonical_unit_count> kind_names = {
    "Speed",        "Distance", "Time",       "Angle",    "AngularVelocity",
    "Acceleration", "Volume",   "Weight",     "Pressure", "Temperature",
    "Count",        "Rpm",      "Percentage", "None",     "Custom",
};

// Each list follows the order of its sub-unit enum, and its length must match the kind's sub-unit
// count: 4 here, with Knots at index 3.
constexpr std::string_view speed_names[] = {"MetersPerSecond", "KilometersPerHour", "MilesPerHour",
                                            "Knots"};
constexpr std::string_view distance_names[] = {"Millimeters", "Centimeters", "Meters",
                                               "Kilometers",  "Feet",        "Miles"};
constexpr std::string_view time_names[] = {"Microseconds", "Milliseconds", "Seconds", "Minutes"};
constexpr std::string_view angle_names[] = {"Degrees", "Radians"};
constexpr std::string_view angular_velocity_names[] = {"DegreesPerSecond", "RadiansPerSecond"};
constexpr std::string_view acceleration_names[] = {"MetersPerSecondSquared",
                                                   "KilometersPerHourPerSecond", "GForce"};
constexpr std::string_view volume_names[] = {"Milliliters", "Liters", "UsGallons"};
constexpr std::string_view weight_names[] = {"Grams", "Kilograms", "Pounds"};
constexpr std::string_view pressure_names[] = {"Millibar", "Bar", "Kilopascal", "Psi"};
constexpr std::string_view temperature_names[] = {"Celsius", "Fahrenheit", "Kelvin"};
constexpr std::string_view count_names[] = {"Count"};
constexpr std::string_view rpm_names[] = {"RevolutionsPerMinute"};
constexpr std::string_view percentage_names[] = {"UnitFraction", "Percent"};

// Sub-unit names of each kind, indexed by kind number; empty for None and Custom.
constexpr std::array<std::span<const std::string_view>, canonical_unit_count> sub_names = {
    speed_names,
    distance_names,
    time_names,
    angle_names,
    angular_velocity_names,
    acceleration_names,
    volume_names,
    weight_names,
    pressure_names,
    temperature_names,
    count_names,
    rpm_names,
    percentage_names,
    {},
    {},
};

// Linear search for an exact match, including case, so "speed" does not find "Speed".
std::optional<std::size_t> index_of(std::span<const std::string_view> names,
                                    std::string_view name) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name)
            return i;
    }
    return std::nullopt;
}

}  // namespace

std::span<const std::string_view> canonical_unit_names() {
    return kind_names;
}

// The span is empty for None and Custom. The kind itself is not range-checked.
std::span<const std::string_view> sub_unit_names(CanonicalUnit kind) {
    return sub_names[static_cast<std::size_t>(kind)];
}

std::string_view canonical_unit_name(CanonicalUnit kind) {
    return kind_names[static_cast<std::size_t>(kind)];
}

// An unknown name gives nullopt rather than the None kind, which has a name of its own.
std::optional<CanonicalUnit> canonical_unit_from_name(std::string_view name) {
    const auto index = index_of(kind_names, name);
    if (!index)
        return std::nullopt;
    return static_cast<CanonicalUnit>(*index);
}

std::string_view sub_unit_name(ConcreteUnit unit) {
    const auto names = sub_names[static_cast<std::size_t>(unit.kind())];
    // This covers None and Custom, whose list is empty, so even sub-unit 0 gives an empty name
    // there.
    if (unit.sub_unit() >= names.size())
        return {};
    return names[unit.sub_unit()];
}

std::string_view time_unit_name(TimeUnit unit) {
    // Reads the list that sub_names holds for Time, so both routes give the same name.
    return time_names[static_cast<std::size_t>(unit)];
}

}  // namespace kelvanor::telemetry
