/*
 * Derives the unit text of a derivative or an integral from the value's unit and the axis, which
 * is metres for distance and seconds for time. A few known units are simplified, and others are
 * joined with the axis unit as text.
 */
#include "telemetry-lib/scripting/calculus/calculus_unit.hpp"

namespace kelvanor::telemetry::scripting::calculus {
namespace {

std::string derivative_unit(std::string_view unit, bool distance_axis, std::string_view axis) {
    if (unit.empty())
        return "1/" + std::string(axis);
    if (!distance_axis) {
        if (unit == "m")
            return "m/s";
        if (unit == "s")
            return "";
        if (unit == "m/s")
            return "m/s^2";
    } else if (unit == "m") {
        // Metres per metre cancel out, so the result has no unit.
        return "";
    }
    // No further simplification: "km/h" over time becomes "km/h/s".
    return std::string(unit) + "/" + std::string(axis);
}

std::string integral_unit(std::string_view unit, bool distance_axis, std::string_view axis) {
    if (unit.empty())
        return std::string(axis);
    if (!distance_axis) {
        if (unit == "m/s")
            return "m";
        // Both spellings of the square are accepted, while derivative_unit writes only the "^2"
        // form.
        if (unit == "m/s\u00b2" || unit == "m/s^2")
            return "m/s";
    }
    return std::string(unit) + " " + std::string(axis);
}

}  // namespace

std::string calculus_unit(std::string_view unit, bool distance_axis, bool integral) {
    std::string_view axis = distance_axis ? "m" : "s";
    return integral ? integral_unit(unit, distance_axis, axis)
                    : derivative_unit(unit, distance_axis, axis);
}

}  // namespace kelvanor::telemetry::scripting::calculus
